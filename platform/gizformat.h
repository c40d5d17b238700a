#pragma once
// Self-extracting package format (.giz): an extractor executable with a
// payload appended, then a trailer. Pure standard C++ so the extractor stub
// stays tiny.
//
//   payload entry: u32 pathLen, path (UTF-8, "/"-separated, relative),
//                  u32 mode, u64 size, size bytes
//   trailer:       u64 payloadOffset, u64 entryCount, 8-byte magic
//
// Packages come from outside (course downloads), so the reader trusts no
// field: every offset and size is checked against the real size without
// overflow, and any inconsistency refuses the whole package.
#include <cstdint>
#include <string>
#include <vector>

namespace giz {

struct Entry {
  std::string path;  // relative, "/"-separated
  uint32_t mode = 0644;
  std::string data;
};

// True when path is a safe relative path: not empty, not absolute, no
// backslash, no "." or ".." component, no empty component.
bool IsSafeEntryPath(const std::string& path);

// Appends entries to a copy of stubPath, writing outPath (made executable).
bool WritePackage(const std::string& stubPath, const std::string& outPath, const std::vector<Entry>& entries,
                  std::string* error);

// Limits that no real package comes near.
constexpr uint64_t kMaxPackageBytes = 2ull << 30;  // 2 GiB
constexpr uint64_t kMaxEntries = 100000;
constexpr uint64_t kMaxPathBytes = 1024;

// Reads the entries of package bytes held in memory: the whole file, the
// extractor stub included. Refuses anything inconsistent or unsafe: a
// trailer or offset outside the data, a size past the end, too many
// entries, bytes left over, an unsafe entry path.
bool ParsePackage(const char* data, size_t size, std::vector<Entry>* entries, std::string* error);

// Where one entry's bytes lie in its package.
struct IndexEntry {
  std::string path;
  uint32_t mode = 0644;
  uint64_t offset = 0;
  uint64_t size = 0;
};

// Reads only the index of a package file (at most kMaxPackageBytes), with
// every check of ParsePackage; memory stays small whatever the file's
// size.
bool ReadPackageIndex(const std::string& packagePath, std::vector<IndexEntry>* index, std::string* error);

// The same for a package already open at fd (a regular file): what is
// checked is what the descriptor reaches, whatever happens to any name.
bool ReadPackageIndexFd(int fd, std::vector<IndexEntry>* index, std::string* error);

// Reads the entries of a package file (at most kMaxPackageBytes), their
// bytes included.
bool ReadPackage(const std::string& packagePath, std::vector<Entry>* entries, std::string* error);

// Extracts every entry below targetDir. Refuses the whole package (writes
// nothing) when its index cannot be read or any entry path is unsafe. The
// entries are streamed from the file, so memory use does not grow with
// the package. Each folder
// is walked without following links, each file is written to a new
// temporary file and renamed into place; a link met anywhere below
// targetDir (or targetDir itself being one) fails that entry, and nothing
// is ever written outside targetDir. Returns true only when every file
// was written. *noSpace (when given) tells whether a write failed for want
// of space.
bool ExtractPackage(const std::string& packagePath, const std::string& targetDir, std::string* error,
                    bool* noSpace = nullptr);
// The same from a package already open at fd, read through it alone.
bool ExtractPackageFd(int fd, const std::string& targetDir, std::string* error, bool* noSpace = nullptr);

}  // namespace giz
