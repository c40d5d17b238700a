#include "platform/gizformat.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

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
bool GetU(const std::string& s, size_t& pos, int bytes, uint64_t* out) {
  if (pos + bytes > s.size()) return false;
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(s[pos + i])) << (8 * i);
  pos += bytes;
  *out = v;
  return true;
}
bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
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
  if (!ReadFile(stubPath, &out)) {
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

bool ReadPackage(const std::string& packagePath, std::vector<Entry>* entries, std::string* error) {
  std::string all;
  if (!ReadFile(packagePath, &all) || all.size() < kTrailer) {
    if (error) *error = "cannot read package";
    return false;
  }
  if (std::memcmp(all.data() + all.size() - 8, kMagic, 8) != 0) {
    if (error) *error = "not a package";
    return false;
  }
  size_t pos = all.size() - kTrailer;
  uint64_t offset = 0, count = 0;
  GetU(all, pos, 8, &offset);
  GetU(all, pos, 8, &count);
  const size_t end = all.size() - kTrailer;
  pos = offset;
  entries->clear();
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t len = 0, mode = 0, size = 0;
    if (!GetU(all, pos, 4, &len) || pos + len > end) goto bad;
    {
      Entry e;
      e.path = all.substr(pos, len);
      pos += len;
      if (!GetU(all, pos, 4, &mode) || !GetU(all, pos, 8, &size) || pos + size > end) goto bad;
      e.mode = static_cast<uint32_t>(mode) & 0777;
      e.data = all.substr(pos, size);
      pos += size;
      entries->push_back(std::move(e));
    }
  }
  return true;
bad:
  if (error) *error = "damaged package";
  return false;
}

bool ExtractPackage(const std::string& packagePath, const std::string& targetDir, std::string* error) {
  std::vector<Entry> entries;
  if (!ReadPackage(packagePath, &entries, error)) return false;
  for (const Entry& e : entries) {
    if (!IsSafeEntryPath(e.path)) {
      if (error) *error = "refused entry outside the target folder: " + e.path;
      return false;
    }
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path root(targetDir);
  fs::create_directories(root, ec);
  if (!fs::is_directory(root)) {
    if (error) *error = "cannot create " + targetDir;
    return false;
  }
  for (const Entry& e : entries) {
    fs::path dest = root / fs::path(e.path);
    fs::create_directories(dest.parent_path(), ec);
    // Never write through a link planted in the target folder.
    if (fs::is_symlink(dest)) fs::remove(dest, ec);
    fs::path tmp = dest;
    tmp += ".giztmp";
    {
      std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
      if (!f.write(e.data.data(), static_cast<std::streamsize>(e.data.size()))) {
        if (error) *error = "cannot write " + dest.string();
        return false;
      }
    }
    ::chmod(tmp.c_str(), e.mode ? e.mode : 0644);
    fs::rename(tmp, dest, ec);
    if (ec) {
      if (error) *error = "cannot write " + dest.string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace giz
