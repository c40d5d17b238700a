#pragma once
// Self-extracting package format (.giz): an extractor executable with a
// payload appended, then a trailer. Pure standard C++ so the extractor stub
// stays tiny.
//
//   payload entry: u32 pathLen, path (UTF-8, "/"-separated, relative),
//                  u32 mode, u64 size, size bytes
//   trailer:       u64 payloadOffset, u64 entryCount, 8-byte magic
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

// Reads the entries of a package file.
bool ReadPackage(const std::string& packagePath, std::vector<Entry>* entries, std::string* error);

// Extracts every entry below targetDir. Refuses the whole package (writes
// nothing) when any entry path is unsafe. Returns true only when every file
// was written.
bool ExtractPackage(const std::string& packagePath, const std::string& targetDir, std::string* error);

}  // namespace giz
