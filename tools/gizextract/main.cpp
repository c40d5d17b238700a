// The program's own package extractor: reads a course package as data and
// unpacks its payload into the folder given as "-d<folder>/". The package
// itself is never run. A package with any entry that would land outside
// the folder is refused whole. Exit 0 only when every file was written.
//
//   lexorin-extract <package> -d<target folder>/
#include "platform/gizformat.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  std::string package, target;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("-d", 0) == 0)
      target = a.substr(2);
    else if (package.empty())
      package = a;
  }
  if (package.empty() || target.empty()) {
    std::fprintf(stderr, "usage: %s <package> -d<target folder>/\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!giz::ExtractPackage(package, target, &error)) {
    std::fprintf(stderr, "extract failed: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
