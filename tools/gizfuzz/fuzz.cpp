// Fuzz target for the package reader: any bytes must be read or refused
// without reading outside them, crashing or allocating without bound.
// Inputs it once crashed on are kept as cases of the reader's table test.
#include "platform/gizformat.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<giz::Entry> entries;
  std::string error;
  giz::ParsePackage(reinterpret_cast<const char*>(data), size, &entries, &error);
  return 0;
}
