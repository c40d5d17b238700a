#include "platform/gizformat.h"

#include "platform/own.h"
#include "platform/uniquefd.h"

#include <algorithm>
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

namespace {

// Bytes of a package in memory.
class MemorySource {
 public:
  MemorySource(const char* data, size_t size) : data_(data), size_(size) {}
  uint64_t size() const { return size_; }
  // n bytes at pos; the caller has checked that they lie inside.
  const char* Get(uint64_t pos, size_t) { return data_ + pos; }

 private:
  const char* data_;
  size_t size_;
};

// Bytes of a package file, read through a small window so that reading
// the index costs few calls and little memory whatever the file's size.
class FileSource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  uint64_t size() const { return size_; }
  // n bytes at pos (pos + n within the size), or null when they cannot be
  // read (the file shrank).
  const char* Get(uint64_t pos, size_t n) {
    if (pos >= start_ && pos + n <= start_ + have_) return buf_.data() + (pos - start_);
    const size_t want = static_cast<size_t>(std::min<uint64_t>(std::max<size_t>(n, kWindow), size_ - pos));
    buf_.resize(std::max(buf_.size(), want));
    size_t got = 0;
    while (got < want) {
      const ssize_t r = ::pread(fd_, buf_.data() + got, want - got, static_cast<off_t>(pos + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    start_ = pos;
    have_ = got;
    return got >= n ? buf_.data() : nullptr;
  }

 private:
  static constexpr size_t kWindow = 64 * 1024;
  int fd_;
  uint64_t size_;
  std::vector<char> buf_;
  uint64_t start_ = 0;
  uint64_t have_ = 0;
};

// Reads a little-endian number of `bytes` at pos, only when it lies
// wholly before end.
template <class Source>
bool GetU(Source& src, uint64_t end, uint64_t& pos, int bytes, uint64_t* out) {
  if (pos > end || end - pos < static_cast<uint64_t>(bytes)) return false;
  const char* p = src.Get(pos, static_cast<size_t>(bytes));
  if (!p) return false;
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  pos += bytes;
  *out = v;
  return true;
}

// Reads the index of a package: every entry's path, mode and where its
// bytes lie. Every field is checked against the real size before it is
// used; anything inconsistent or unsafe refuses the whole package.
template <class Source>
bool ParseIndex(Source& src, std::vector<IndexEntry>* index, std::string* error) {
  index->clear();
  auto refuse = [&](const char* why) {
    index->clear();
    if (error) *error = why;
    return false;
  };
  const uint64_t size = src.size();
  const char* magic = size < kTrailer ? nullptr : src.Get(size - 8, 8);
  if (!magic || std::memcmp(magic, kMagic, 8) != 0) return refuse("not a package");
  const uint64_t end = size - kTrailer;
  uint64_t pos = end;
  uint64_t offset = 0, count = 0;
  if (!GetU(src, size, pos, 8, &offset) || !GetU(src, size, pos, 8, &count)) return refuse("not a package");
  if (offset > end) return refuse("damaged package: payload outside the file");
  // Every entry takes at least its three fields and one path byte, so the
  // count can never claim more entries than the payload could hold.
  constexpr uint64_t kMinEntry = 4 + 1 + 4 + 8;
  if (count > kMaxEntries || count > (end - offset) / kMinEntry) return refuse("damaged package: entry count");
  index->reserve(static_cast<size_t>(count));
  pos = offset;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t len = 0, mode = 0, bytes = 0;
    if (!GetU(src, end, pos, 4, &len) || len == 0 || len > kMaxPathBytes || len > end - pos)
      return refuse("damaged package: entry name");
    IndexEntry e;
    const char* name = src.Get(pos, static_cast<size_t>(len));
    if (!name) return refuse("damaged package: entry name");
    e.path.assign(name, static_cast<size_t>(len));
    pos += len;
    if (!IsSafeEntryPath(e.path)) return refuse("refused entry outside the target folder");
    if (!GetU(src, end, pos, 4, &mode) || !GetU(src, end, pos, 8, &bytes) || bytes > end - pos)
      return refuse("damaged package: entry size");
    e.mode = static_cast<uint32_t>(mode) & 0777;
    e.offset = pos;
    e.size = bytes;
    pos += bytes;
    index->push_back(std::move(e));
  }
  if (pos != end) return refuse("damaged package: bytes left over");
  return true;
}

// The size of the package open at fd: a regular file of at most
// kMaxPackageBytes.
bool PackageSize(int fd, uint64_t* size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxPackageBytes)
    return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

using Fd = UniqueFd;

// Reads the whole index of the package open at fd.
bool ReadIndexOf(int fd, std::vector<IndexEntry>* index, std::string* error) {
  index->clear();
  uint64_t size = 0;
  if (!PackageSize(fd, &size)) {
    if (error) *error = "cannot read package";
    return false;
  }
  FileSource src(fd, size);
  return ParseIndex(src, index, error);
}

// Opens the package and reads its whole index. The descriptor stays open
// for the entries' bytes; it is closed (-1) when the package cannot be read.
Fd OpenAndReadIndex(const std::string& path, std::vector<IndexEntry>* index, std::string* error) {
  index->clear();
  Fd package(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (package.fd < 0) {
    if (error) *error = "cannot read package";
    return package;
  }
  if (!ReadIndexOf(package.fd, index, error)) return Fd();
  return package;
}

// Reads n bytes at pos of fd into out.
bool ReadExactly(int fd, uint64_t pos, char* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, out + got, n - got, static_cast<off_t>(pos + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

bool ParsePackage(const char* data, size_t size, std::vector<Entry>* entries, std::string* error) {
  entries->clear();
  MemorySource src(data, size);
  std::vector<IndexEntry> index;
  if (!ParseIndex(src, &index, error)) return false;
  entries->reserve(index.size());
  for (IndexEntry& i : index) {
    Entry e;
    e.path = std::move(i.path);
    e.mode = i.mode;
    e.data.assign(data + i.offset, static_cast<size_t>(i.size));
    entries->push_back(std::move(e));
  }
  return true;
}

bool ReadPackageIndex(const std::string& packagePath, std::vector<IndexEntry>* index, std::string* error) {
  return OpenAndReadIndex(packagePath, index, error).fd >= 0;
}

bool ReadPackageIndexFd(int fd, std::vector<IndexEntry>* index, std::string* error) {
  return ReadIndexOf(fd, index, error);
}

bool ReadPackage(const std::string& packagePath, std::vector<Entry>* entries, std::string* error) {
  entries->clear();
  std::vector<IndexEntry> index;
  const Fd package = OpenAndReadIndex(packagePath, &index, error);
  bool ok = package.fd >= 0;
  for (size_t i = 0; ok && i < index.size(); ++i) {
    Entry e;
    e.path = std::move(index[i].path);
    e.mode = index[i].mode;
    e.data.resize(static_cast<size_t>(index[i].size));
    ok = ReadExactly(package.fd, index[i].offset, e.data.data(), e.data.size());
    if (ok) entries->push_back(std::move(e));
  }
  if (!ok && entries->size() < index.size()) {
    entries->clear();
    if (error && error->empty()) *error = "cannot read package";
  }
  return ok;
}

namespace {

// Opens (creating it when missing) the folder name inside dir, never
// through a link.
Fd OpenChildFolder(int dir, const std::string& name) {
  if (::mkdirat(dir, name.c_str(), 0755) != 0 && errno != EEXIST) return Fd();
  return Fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Copies size bytes at offset of the package into out, in the kernel where
// it can, else through a bounded buffer; memory use does not grow with the
// entry's size.
bool CopyRange(int in, uint64_t offset, uint64_t size, int out) {
  uint64_t done = 0;
  bool kernelCopy = true;
  while (kernelCopy && done < size) {
    loff_t from = static_cast<loff_t>(offset + done);
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(size - done, 1u << 30));
    const ssize_t n = ::copy_file_range(in, &from, out, nullptr, chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM)) {
      kernelCopy = false;
      break;
    }
    // Nothing copied: some file systems cannot; the plain copy below
    // tells a package that shrank from those.
    if (n == 0) break;
    if (n < 0) return false;
    done += static_cast<uint64_t>(n);
  }
  if (done == size) return true;
  constexpr size_t kBlock = 1 << 20;
  std::vector<char> buf(static_cast<size_t>(std::min<uint64_t>(size - done, kBlock)));
  while (done < size) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size - done, buf.size()));
    if (!ReadExactly(in, offset + done, buf.data(), n)) return false;
    for (size_t w = 0; w < n;) {
      const ssize_t r = ::write(out, buf.data() + w, n - w);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      w += static_cast<size_t>(r);
    }
    done += n;
  }
  return true;
}

// Writes one entry below root; false (and nothing written outside root)
// when a link or anything else is in the way.
// The folder of the entry written last: entries of one folder follow each
// other, and its descriptor (opened without following links) serves them
// all.
struct LastFolder {
  std::string path;  // relative, "" for the target itself
  Fd fd;
};

bool ExtractEntry(int root, int package, const IndexEntry& e, LastFolder* last, std::string* why, int* err) {
  const size_t cut = e.path.rfind('/');
  const std::string folder = cut == std::string::npos ? std::string() : e.path.substr(0, cut);
  if (last->fd.fd < 0 || last->path != folder) {
    last->fd = Fd();
    Fd dir(::dup(root));
    for (size_t start = 0; start < folder.size() && dir.fd >= 0;) {
      size_t slash = folder.find('/', start);
      if (slash == std::string::npos) slash = folder.size();
      dir = OpenChildFolder(dir.fd, folder.substr(start, slash - start));
      start = slash + 1;
    }
    if (dir.fd < 0) {
      *err = errno;
      *why = "folder is a link or cannot be made";
      return false;
    }
    last->path = folder;
    last->fd = std::move(dir);
  }
  const Fd& dir = last->fd;
  const std::string name = cut == std::string::npos ? e.path : e.path.substr(cut + 1);
  const std::string tmp = name + ".giztmp";
  // A temporary file left by an interrupted run of ours may go; anything
  // else there (a link above all) fails the entry.
  struct stat st {};
  if (::fstatat(dir.fd, tmp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (OwnOffence(st, OwnKind::File)) {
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
    *err = errno;
    *why = "cannot create the temporary file";
    return false;
  }
  // Never writable by the group or others, never set-id.
  const mode_t mode = (e.mode ? e.mode : 0644) & 0755;
  if (!CopyRange(package, e.offset, e.size, out.fd) || ::fchmod(out.fd, mode) != 0 || ::close(std::exchange(out.fd, -1)) != 0 ||
      ::renameat(dir.fd, tmp.c_str(), dir.fd, name.c_str()) != 0) {
    *err = errno;
    ::unlinkat(dir.fd, tmp.c_str(), 0);
    *why = "cannot write: " + std::string(std::strerror(*err));
    return false;
  }
  return true;
}

}  // namespace

namespace {
bool ExtractFrom(int package, const std::vector<IndexEntry>& index, const std::string& targetDir, std::string* error,
                 bool* noSpace) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string target = targetDir;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  fs::create_directories(target, ec);
  Fd root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.fd < 0) {
    if (error) *error = "cannot open " + targetDir;
    if (noSpace) *noSpace = ec.value() == ENOSPC || ec.value() == EDQUOT;
    return false;
  }
  LastFolder last;
  for (const IndexEntry& e : index) {
    std::string why;
    int err = 0;
    if (!ExtractEntry(root.fd, package, e, &last, &why, &err)) {
      if (error) *error = "cannot write " + e.path + ": " + why;
      if (noSpace) *noSpace = err == ENOSPC || err == EDQUOT || err == EFBIG;
      return false;
    }
  }
  return true;
}
}  // namespace

bool ExtractPackage(const std::string& packagePath, const std::string& targetDir, std::string* error, bool* noSpace) {
  if (noSpace) *noSpace = false;
  // The index first (the whole package is checked before anything is
  // written), then each entry streams from the package to its file.
  std::vector<IndexEntry> index;
  const Fd package = OpenAndReadIndex(packagePath, &index, error);
  return package.fd >= 0 && ExtractFrom(package.fd, index, targetDir, error, noSpace);
}

bool ExtractPackageFd(int fd, const std::string& targetDir, std::string* error, bool* noSpace) {
  if (noSpace) *noSpace = false;
  std::vector<IndexEntry> index;
  return ReadIndexOf(fd, &index, error) && ExtractFrom(fd, index, targetDir, error, noSpace);
}

}  // namespace giz
