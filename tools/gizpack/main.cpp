// Builds a .giz package:
//   gizpack <stub> <out.giz> [--skip=<path>]... <dir-or-file>[=<prefix>]...
// A folder argument adds every file below it (paths relative to it, under
// the optional prefix); a file argument adds that file as <prefix> or its
// own name. --skip leaves out the entry of that path.
#include "platform/gizformat.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

// Reads the whole file in binary into out; it returns false only when the file cannot be opened.
static bool Load(const fs::path& p, std::string* out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

int main(int argc, char** argv) {
  // The stub, the output path and at least one source are needed; argv[1] is the stub and argv[2]
  // the output.
  if (argc < 4) {
    std::fprintf(stderr, "usage: gizpack <stub> <out.giz> [--skip=<path>]... <dir-or-file>[=<prefix>]...\n");
    return 2;
  }
  std::vector<giz::Entry> entries;
  std::vector<std::string> skip;
  // The skips are gathered in a first pass, so a --skip given after a source argument still
  // applies to that source.
  for (int i = 3; i < argc; ++i)
    if (std::string(argv[i]).rfind("--skip=", 0) == 0) skip.push_back(std::string(argv[i]).substr(7));
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i], prefix;
    if (arg.rfind("--skip=", 0) == 0) continue;
    // The prefix is split off at the first '=': for example, "docs=help" adds folder docs under
    // help/.
    auto eq = arg.find('=');
    if (eq != std::string::npos) {
      prefix = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    fs::path src(arg);
    auto add = [&](const fs::path& file, const std::string& rel) {
      // rel already carries the prefix, so a --skip must name the full entry path, such as
      // "help/a.txt".
      if (std::find(skip.begin(), skip.end(), rel) != skip.end()) return;
      giz::Entry e;
      e.path = rel;
      struct stat st {};
      // Only the permission bits are kept, with 0644 when stat fails.
      e.mode = (::stat(file.c_str(), &st) == 0) ? (st.st_mode & 0777) : 0644;
      // Any unreadable file ends the run with exit 1 before a package is written.
      if (!Load(file, &e.data)) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        std::exit(1);
      }
      entries.push_back(std::move(e));
    };
    if (fs::is_directory(src)) {
      std::vector<fs::path> files;
      for (auto& de : fs::recursive_directory_iterator(src))
        if (de.is_regular_file()) files.push_back(de.path());
      // Sorting fixes the entry order regardless of the order the directory iterator yields.
      std::sort(files.begin(), files.end());
      for (auto& f : files) {
        // generic_string gives '/' separators in entry paths.
        std::string rel = fs::relative(f, src).generic_string();
        add(f, prefix.empty() ? rel : prefix + "/" + rel);
      }
    } else if (fs::is_regular_file(src)) {
      add(src, prefix.empty() ? src.filename().string() : prefix);
    } else {
      std::fprintf(stderr, "missing %s\n", arg.c_str());
      return 1;
    }
  }
  std::string error;
  if (!giz::WritePackage(argv[1], argv[2], entries, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
