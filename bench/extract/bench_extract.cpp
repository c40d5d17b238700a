// Generates a package of about SIZE MB (default 200) shaped like a big
// course: one large file, a few middle-sized ones and many small pages
// and pictures. Then unpacks it with the program's extractor and copies
// the same files with `cp -r`, each in a child process, and prints the
// medians of the wall times and the peak memory (maximum resident set)
// of each. Run: build/bin/bench_extract [SIZE_MB] [WORK_DIR]
#include "bench/benchtime.h"
#include "platform/gizformat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Run {
  double ms = 0;
  long maxRssKb = 0;
  int status = -1;
};

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Runs argv in a child; its wall time and its own peak resident memory.
Run RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Run r;
  const double t0 = NowMs();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  r.ms = NowMs() - t0;
  r.maxRssKb = ru.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

void WriteFile(const fs::path& p, size_t size, std::mt19937_64& rng) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  std::vector<char> block(std::min<size_t>(size, 1 << 20));
  size_t left = size;
  while (left > 0) {
    for (size_t i = 0; i + 8 <= block.size(); i += 8) {
      const uint64_t v = rng();
      std::memcpy(block.data() + i, &v, 8);
    }
    const size_t n = std::min(left, block.size());
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
}

// The course-shaped source tree; its total size in bytes.
uint64_t MakeTree(const fs::path& root, uint64_t total) {
  std::mt19937_64 rng(28);
  uint64_t made = 0;
  const auto add = [&](const fs::path& rel, size_t size) {
    WriteFile(root / rel, size, rng);
    made += size;
  };
  add("media/intro.mp4", total / 2);
  for (int i = 0; i < 20; ++i) add("xp3/unit" + std::to_string(i) + ".xp3", total / 50);
  int n = 0;
  while (made < total) add("pages/u" + std::to_string(n / 100) + "/p" + std::to_string(n) + ".htm", 4096 + (n * 7919) % 16384), ++n;
  return made;
}

// The package of the tree, its entries sorted by path.
bool MakePackage(const fs::path& tree, const fs::path& stub, const fs::path& out) {
  std::vector<giz::Entry> entries;
  for (const auto& f : fs::recursive_directory_iterator(tree)) {
    if (!f.is_regular_file()) continue;
    giz::Entry e;
    e.path = fs::relative(f.path(), tree).generic_string();
    e.mode = 0644;
    std::ifstream in(f.path(), std::ios::binary);
    e.data.assign(std::istreambuf_iterator<char>(in), {});
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(), [](const giz::Entry& a, const giz::Entry& b) { return a.path < b.path; });
  { std::ofstream(stub, std::ios::binary) << "STUB"; }
  std::string error;
  if (!giz::WritePackage(stub.string(), out.string(), entries, &error)) {
    std::fprintf(stderr, "cannot write the package: %s\n", error.c_str());
    return false;
  }
  return true;
}

using bench::Median;

}  // namespace

int main(int argc, char** argv) {
  const uint64_t sizeMb = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
  const fs::path work = argc > 2 ? fs::path(argv[2]) / "bench_extract" : fs::temp_directory_path() / "bench_extract";
  fs::remove_all(work);
  const fs::path tree = work / "tree", pkg = work / "big.giz", out = work / "out";
  // Made in a child process, so this one stays small: a child's peak
  // memory counts what it inherits at the fork.
  const pid_t maker = fork();
  if (maker == 0) {
    MakeTree(tree, sizeMb << 20);
    _exit(MakePackage(tree, work / "stub", pkg) ? 0 : 1);
  }
  int status = 0;
  waitpid(maker, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  uint64_t bytes = 0;
  for (const auto& f : fs::recursive_directory_iterator(tree))
    if (f.is_regular_file()) bytes += f.file_size();
  std::printf("Package of %.0f MB (%s)\n", bytes / 1048576.0, pkg.c_str());

  std::vector<double> ext, cp;
  long extRss = 0, cpRss = 0;
  constexpr int kRuns = 5;
  for (int i = 0; i < kRuns; ++i) {
    fs::remove_all(out);
    Run r = RunChild({LEXORIN_EXTRACT, pkg.string(), "-d" + out.string() + "/"});
    if (r.status != 0) {
      std::printf("extractor failed (%d)\n", r.status);
      return 1;
    }
    ext.push_back(r.ms);
    extRss = std::max(extRss, r.maxRssKb);
    fs::remove_all(out);
    r = RunChild({"cp", "-r", tree.string(), out.string()});
    cp.push_back(r.ms);
    cpRss = std::max(cpRss, r.maxRssKb);
  }
  fs::remove_all(out);
  const double e = Median(ext), c = Median(cp);
  const double mb = bytes / 1048576.0;
  std::printf("  %-28s %8.0f ms %7.0f MB/s   peak %6.1f MB\n", "extractor", e, mb / (e / 1e3), extRss / 1024.0);
  std::printf("  %-28s %8.0f ms %7.0f MB/s   peak %6.1f MB\n", "cp -r (floor, same run)", c, mb / (c / 1e3),
              cpRss / 1024.0);
  std::printf("  throughput %.2f x cp (target >= 0.8) %s, peak memory (target <= 64 MB) %s\n", c / e,
              c / e >= 0.8 ? "ok" : "UNDER", extRss / 1024.0 <= 64 ? "ok" : "OVER");
  fs::remove_all(work);
  return 0;
}
