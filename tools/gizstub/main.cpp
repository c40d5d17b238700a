// The extractor at the front of every .giz package: unpacks the payload
// appended to its own file into the folder given as "-d<folder>/".
// Exit 0 only when every file was written.
#include "platform/gizformat.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
  std::string target;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("-d", 0) == 0) target = a.substr(2);
  }
  if (target.empty()) {
    std::fprintf(stderr, "usage: %s -d<target folder>/\n", argv[0]);
    return 2;
  }
  // Its own file opened through the kernel's link, not by the name that
  // link shows: the package may have been started from a descriptor whose
  // name is gone.
  const int self = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (self < 0) return 3;
  std::string error;
  if (!giz::ExtractPackageFd(self, target, &error)) {
    std::fprintf(stderr, "extract failed: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
