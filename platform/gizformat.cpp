#include "platform/gizformat.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace giz {
namespace {
constexpr char kMagic[8] = {'L', 'X', 'G', 'I', 'Z', '0', '1', '\n'};
constexpr size_t kTrailer = 8 + 8 + 8;

void PutU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU64(std::string& s, uint64_t v) {
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Reads a little-endian number of `bytes` at pos, only when it lies
// wholly before end.
bool GetU(const char* data, size_t end, size_t& pos, int bytes, uint64_t* out) {
  if (pos > end || end - pos < static_cast<size_t>(bytes)) return false;
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(data[pos + i])) << (8 * i);
  pos += bytes;
  *out = v;
  return true;
}
bool ReadFile(const std::string& path, std::string* out, uint64_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > limit) return false;
  in.seekg(0, std::ios::beg);
  out->resize(static_cast<size_t>(size));
  return size == 0 || static_cast<bool>(in.read(out->data(), size));
}
}  // namespace

bool IsSafeEntryPath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
  if (path.find('\0') != std::string::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

bool WritePackage(const std::string& stubPath, const std::string& outPath, const std::vector<Entry>& entries,
                  std::string* error) {
  std::string out;
  if (!ReadFile(stubPath, &out, kMaxPackageBytes)) {
    if (error) *error = "cannot read stub " + stubPath;
    return false;
  }
  const uint64_t offset = out.size();
  for (const Entry& e : entries) {
    PutU32(out, static_cast<uint32_t>(e.path.size()));
    out += e.path;
    PutU32(out, e.mode);
    PutU64(out, e.data.size());
    out += e.data;
  }
  PutU64(out, offset);
  PutU64(out, entries.size());
  out.append(kMagic, sizeof kMagic);
  std::string tmp = outPath + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f.write(out.data(), static_cast<std::streamsize>(out.size()))) {
      if (error) *error = "cannot write " + tmp;
      return false;
    }
  }
  ::chmod(tmp.c_str(), 0755);
  std::error_code ec;
  std::filesystem::rename(tmp, outPath, ec);
  if (ec && error) *error = ec.message();
  return !ec;
}

bool ParsePackage(const char* data, size_t size, std::vector<Entry>* entries, std::string* error) {
  entries->clear();
  auto refuse = [&](const char* why) {
    entries->clear();
    if (error) *error = why;
    return false;
  };
  if (size < kTrailer || std::memcmp(data + size - 8, kMagic, 8) != 0) return refuse("not a package");
  const size_t end = size - kTrailer;
  size_t pos = end;
  uint64_t offset = 0, count = 0;
  GetU(data, size, pos, 8, &offset);
  GetU(data, size, pos, 8, &count);
  if (offset > end) return refuse("damaged package: payload outside the file");
  // Every entry takes at least its three fields and one path byte, so the
  // count can never claim more entries than the payload could hold.
  constexpr uint64_t kMinEntry = 4 + 1 + 4 + 8;
  if (count > kMaxEntries || count > (end - offset) / kMinEntry) return refuse("damaged package: entry count");
  entries->reserve(static_cast<size_t>(count));
  pos = static_cast<size_t>(offset);
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t len = 0, mode = 0, bytes = 0;
    if (!GetU(data, end, pos, 4, &len) || len == 0 || len > kMaxPathBytes || len > end - pos)
      return refuse("damaged package: entry name");
    Entry e;
    e.path.assign(data + pos, static_cast<size_t>(len));
    pos += static_cast<size_t>(len);
    if (!IsSafeEntryPath(e.path)) return refuse("refused entry outside the target folder");
    if (!GetU(data, end, pos, 4, &mode) || !GetU(data, end, pos, 8, &bytes) || bytes > end - pos)
      return refuse("damaged package: entry size");
    e.mode = static_cast<uint32_t>(mode) & 0777;
    e.data.assign(data + pos, static_cast<size_t>(bytes));
    pos += static_cast<size_t>(bytes);
    entries->push_back(std::move(e));
  }
  if (pos != end) return refuse("damaged package: bytes left over");
  return true;
}

bool ReadPackage(const std::string& packagePath, std::vector<Entry>* entries, std::string* error) {
  std::string all;
  if (!ReadFile(packagePath, &all, kMaxPackageBytes)) {
    if (error) *error = "cannot read package";
    return false;
  }
  return ParsePackage(all.data(), all.size(), entries, error);
}

namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fd >= 0) ::close(fd);
      fd = std::exchange(o.fd, -1);
    }
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens (creating it when missing) the folder name inside dir, never
// through a link.
Fd OpenChildFolder(int dir, const std::string& name) {
  if (::mkdirat(dir, name.c_str(), 0755) != 0 && errno != EEXIST) return Fd();
  return Fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes one entry below root; false (and nothing written outside root)
// when a link or anything else is in the way.
bool ExtractEntry(int root, const Entry& e, std::string* why) {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t slash = e.path.find('/', start);
    parts.push_back(e.path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  Fd dir(::dup(root));
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    dir = OpenChildFolder(dir.fd, parts[i]);
    if (dir.fd < 0) {
      *why = "folder is a link or cannot be made";
      return false;
    }
  }
  const std::string name = parts.back();
  const std::string tmp = name + ".giztmp";
  // A temporary file left by an interrupted run of ours may go; anything
  // else there (a link above all) fails the entry.
  struct stat st {};
  if (::fstatat(dir.fd, tmp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
      *why = "temporary name is taken";
      return false;
    }
    ::unlinkat(dir.fd, tmp.c_str(), 0);
  }
  if (::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
    *why = "destination is a link or not a file";
    return false;
  }
  Fd out(::openat(dir.fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.fd < 0) {
    *why = "cannot create the temporary file";
    return false;
  }
  // Never writable by the group or others, never set-id.
  const mode_t mode = (e.mode ? e.mode : 0644) & 0755;
  if (!WriteAll(out.fd, e.data) || ::fchmod(out.fd, mode) != 0 || ::close(std::exchange(out.fd, -1)) != 0 ||
      ::renameat(dir.fd, tmp.c_str(), dir.fd, name.c_str()) != 0) {
    ::unlinkat(dir.fd, tmp.c_str(), 0);
    *why = "cannot write";
    return false;
  }
  return true;
}

}  // namespace

bool ExtractPackage(const std::string& packagePath, const std::string& targetDir, std::string* error) {
  std::vector<Entry> entries;
  if (!ReadPackage(packagePath, &entries, error)) return false;
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string target = targetDir;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  fs::create_directories(target, ec);
  Fd root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.fd < 0) {
    if (error) *error = "cannot open " + targetDir;
    return false;
  }
  for (const Entry& e : entries) {
    std::string why;
    if (!ExtractEntry(root.fd, e, &why)) {
      if (error) *error = "cannot write " + e.path + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace giz
