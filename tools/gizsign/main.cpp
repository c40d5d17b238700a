// Signs an update package or installer with the maker's private key:
//   gizsign <private key file> <product> <updater|installer> <version> <in> [<out>]
// appends the signature block (platform/signature.h) to a copy of <in> at
// <out>, or to <in> itself. The packer never signs: signing is this step.
#include "platform/signature.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 6 || argc > 7) {
    std::fprintf(stderr, "usage: gizsign <private key file> <product> <updater|installer> <version> <in> [<out>]\n");
    return 2;
  }
  std::ifstream keyFile(argv[1], std::ios::binary);
  if (!keyFile) {
    std::fprintf(stderr, "cannot read the key file %s\n", argv[1]);
    return 1;
  }
  std::ostringstream key;
  key << keyFile.rdbuf();
  const std::string kind = argv[3];
  if (kind != "updater" && kind != "installer") {
    std::fprintf(stderr, "the kind is \"updater\" or \"installer\"\n");
    return 2;
  }
  sig::SignedFacts facts;
  facts.product = argv[2];
  facts.kind = kind;
  facts.version = argv[4];
  const std::string in = argv[5];
  const std::string out = argc == 7 ? argv[6] : in;
  std::string error;
  if (!sig::SignFile(key.str(), in, out, facts, &error)) {
    std::fprintf(stderr, "gizsign: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
