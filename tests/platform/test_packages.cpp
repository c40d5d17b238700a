/*
 * Builds .giz packages three ways and checks how they are read and unpacked: with the gizpack tool
 * and then run as programs, with giz::WritePackage, and as raw bytes laid out by hand. The
 * hand-built bytes follow the layout that RawEntry, Trailer and Package spell out: a stub, then
 * entries of name length, name, mode, size and data, then a 24-byte trailer holding the payload
 * offset, the entry count and the magic. RunBounded forks a child under an address-space cap, so a
 * reader that allocates by a claimed size dies instead of passing. The PlantedLinks fixture plants
 * symlinks inside and around the target folder and checks that nothing outside it changes.
 */
#include "platform/files.h"
#include "platform/gizformat.h"
#include "platform/process.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Runs the package as a program with one "-d<target>/" argument and returns its exit code. It
// returns -1 when the program could not start or had not exited within 20000 ms.
int RunPackage(const QString& package, const QString& target) {
  const long long pid = StartHidden(package, {"-d" + target + "/"});
  int code = -1;
  if (pid < 0 || !WaitForExit(pid, 20000, &code)) return -1;
  return code;
}
}  // namespace

TEST(Packages, ExtractEveryFileAndExitZero) {
  QTemporaryDir dir;
  testenv::WriteFile(dir.path() + "/src/a.htm", "<html>a</html>");
  testenv::WriteFile(dir.path() + "/src/ui/b.png", QByteArray("\x89PNG\0\1", 6));
  const QString pkg = dir.path() + "/p.giz";
  // gizpack takes the stub, the output path and a "folder=name" pair. The files then land under
  // out/basic, so the name after '=' becomes the top folder inside the package.
  const int rc = StartHidden(testenv::ToolsDir() + "/gizpack",
                             {testenv::ToolsDir() + "/gizstub", pkg, dir.path() + "/src=basic"});
  int code = -1;
  ASSERT_TRUE(WaitForExit(rc, 20000, &code));
  ASSERT_EQ(code, 0);
  EXPECT_EQ(RunPackage(pkg, dir.path() + "/out"), 0);
  EXPECT_EQ(testenv::ReadFile(dir.path() + "/out/basic/a.htm"), "<html>a</html>");
  EXPECT_EQ(testenv::ReadFile(dir.path() + "/out/basic/ui/b.png"), QByteArray("\x89PNG\0\1", 6));
}

TEST(Packages, RefuseEntriesOutsideTheTargetFolder) {
  EXPECT_TRUE(giz::IsSafeEntryPath("basic/ui/a.png"));
  for (const char* bad : {"../evil", "a/../../evil", "/etc/passwd", "a//b", "./a", "a\\..\\b", ""})
    EXPECT_FALSE(giz::IsSafeEntryPath(bad)) << bad;

  QTemporaryDir dir;
  const QString pkg = dir.path() + "/bad.giz";
  std::string error;
  // WritePackage accepts the "../" name, so the refusal tested here comes from the extractor and
  // not from the writer.
  ASSERT_TRUE(giz::WritePackage((testenv::ToolsDir() + "/gizstub").toStdString(), pkg.toStdString(),
                                {{"good.txt", 0644, "ok"}, {"../escaped.txt", 0644, "bad"}}, &error));
  EXPECT_NE(RunPackage(pkg, dir.path() + "/out"), 0);
  EXPECT_FALSE(FileExists(dir.path() + "/escaped.txt"));
  EXPECT_FALSE(FileExists(dir.path() + "/out/good.txt"));  // refused whole
}

TEST(Packages, DamagedPackageFails) {
  QTemporaryDir dir;
  const QString pkg = dir.path() + "/p.giz";
  std::string error;
  ASSERT_TRUE(giz::WritePackage((testenv::ToolsDir() + "/gizstub").toStdString(), pkg.toStdString(),
                                {{"a.txt", 0644, std::string(1000, 'x')}}, &error));
  QByteArray bytes = testenv::ReadFile(pkg);
  // Claim a size far past the end of the file.
  const qsizetype sizeField = bytes.size() - 24 - 1000 - 8;
  // Overwriting the third byte of the size field keeps the 1000 data bytes in place but makes the
  // claimed size much larger than what follows.
  bytes[sizeField + 2] = '\x7f';
  testenv::WriteFile(pkg, bytes);
  // RunPackage starts the package itself, so the rewritten file needs the owner's execute bit.
  QFile::setPermissions(pkg, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_NE(RunPackage(pkg, dir.path() + "/out"), 0);
}

// ---- the reader on crafted input ---------------------------------------

namespace {

std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string U64(uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); }
const std::string kMagic("LXGIZ01\n", 8);
// The declared size and the data are passed separately, so a case can claim more or less data than
// it carries.
std::string RawEntry(const std::string& path, uint64_t size, const std::string& data) {
  return U32(static_cast<uint32_t>(path.size())) + path + U32(0644) + U64(size) + data;
}
std::string Trailer(uint64_t offset, uint64_t count) { return U64(offset) + U64(count) + kMagic; }
// A stub of 10 bytes, then the payload, then the trailer.
std::string Package(const std::string& payload, uint64_t count) {
  return std::string(10, 'S') + payload + Trailer(10, count);
}

// Parses in a child process whose address space is capped, so a reader
// that allocates without bound dies instead of passing. Returns the
// child's verdict: 1 accepted, 0 refused, -1 crashed or ran out of memory.
// Runs fn in a child process whose address space may grow by at most
// extraBytes, so code that allocates without bound dies instead of
// passing. Returns the child's verdict: 1 true, 0 false, -1 crashed or ran
// out of memory.
int RunBounded(rlim_t extraBytes, const std::function<bool()>& fn) {
  // The child measures its own current size before setting the limit. The cap is therefore what
  // the child already uses plus extraBytes, not a fixed total.
  const pid_t pid = ::fork();
  if (pid == 0) {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      // The first field of /proc/self/statm is the total program size in pages. If it cannot be
      // read, the cap falls back to extraBytes alone.
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    // For example, 1000 pages of 4096 bytes with ParseBounded's headroom give a cap of 4,096,000 +
    // 268,435,456 bytes.
    const rlim_t cap = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + extraBytes;
    // Soft and hard limits are equal, so the child cannot raise its own cap.
    const rlimit lim{cap, cap};
    ::setrlimit(RLIMIT_AS, &lim);
    ::_exit(fn() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal reports -1, for instance an abort after an allocation failed. No
  // table verdict is -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 256u << 20 is 256 MiB of headroom, far less than the wrapping and oversized counts and sizes in
// the table would need if a reader allocated by them.
int ParseBounded(const std::string& bytes) {
  return RunBounded(256u << 20, [&] {
    std::vector<giz::Entry> entries;
    std::string error;
    return giz::ParsePackage(bytes.data(), bytes.size(), &entries, &error);
  });
}

}  // namespace

// Each case runs three readers over the same bytes. First the in-memory parser, under the memory
// cap and a one-second limit. Then the file index reader and the extractor, which must give the
// same verdict.
TEST(PackageReader, CraftedInputsAreRefusedQuicklyWithBoundedMemory) {
  const std::string good = RawEntry("a.txt", 2, "ok");
  struct Case {
    const char* name;
    std::string bytes;
    int verdict;  // 1 accepted, 0 refused
  };
  // A good entry is 4 + 5 + 4 + 8 + 2 = 23 bytes, and a package around it is 10 + 23 + 24 = 57.
  // "no magic" keeps the first 40 of those bytes and puts eight X where the magic belongs. "entry
  // count beyond the file" claims 1,000,000 entries, although each needs at least 16 header bytes.
  const Case cases[] = {
      {"a good package", Package(good, 1), 1},
      {"an empty package", Package("", 0), 1},
      {"24 bytes: trailer claims everything", std::string(15, '\xff') + std::string(1, '\0') + kMagic, 0},
      {"shorter than a trailer", kMagic, 0},
      {"no magic", Package(good, 1).substr(0, 40) + "XXXXXXXX", 0},
      {"payload offset past the end", std::string(10, 'S') + good + Trailer(5000, 1), 0},
      {"payload offset that wraps", std::string(10, 'S') + good + Trailer(~0ull - 3, 1), 0},
      {"entry size that wraps the position", Package(RawEntry("a.txt", ~0ull - 20, ""), 1), 0},
      {"entry size past the end", Package(RawEntry("a.txt", 1000, "ok"), 1), 0},
      {"name length past the end", Package(U32(0xfffffff0) + "a", 1), 0},
      {"entry count beyond the file", Package(good, 1000000), 0},
      {"entry count that wraps", Package(good, ~0ull), 0},
      {"bytes left over", Package(good + good, 1), 0},
      {"an entry missing", Package(good, 2), 0},
      {"empty name", Package(RawEntry("", 2, "ok"), 1), 0},
      {"../x", Package(RawEntry("../x", 2, "ok"), 1), 0},
      {"a/../../x", Package(RawEntry("a/../../x", 2, "ok"), 1), 0},
      {"an absolute path", Package(RawEntry("/etc/x", 2, "ok"), 1), 0},
      {"a name with a backslash", Package(RawEntry("a\\..\\x", 2, "ok"), 1), 0},
      {"a name with a NUL", Package(RawEntry(std::string("a\0b", 3), 2, "ok"), 1), 0},
  };
  QTemporaryDir dir;
  const std::string file = dir.path().toStdString() + "/p.giz";
  for (const Case& c : cases) {
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(ParseBounded(c.bytes), c.verdict) << c.name;
    EXPECT_LT(t.elapsed(), 1000) << c.name;
    // The same bytes as a file: its index reader and the extractor give
    // the same verdict, and a refused package writes nothing.
    testenv::WriteFile(QString::fromStdString(file), QByteArray::fromStdString(c.bytes));
    const std::string out = dir.path().toStdString() + "/out";
    // The out folder is cleared every round, so a refused package is judged by out not existing at
    // all, not by files left from an earlier accepted case.
    std::filesystem::remove_all(out);
    std::vector<giz::IndexEntry> index;
    std::string error;
    EXPECT_EQ(giz::ReadPackageIndex(file, &index, &error), c.verdict == 1) << c.name;
    EXPECT_EQ(giz::ExtractPackage(file, out, &error), c.verdict == 1) << c.name;
    if (c.verdict == 0) {
      EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
    }
  }
}

// The extractor streams each entry from the file: a package far larger
// than the memory it may use unpacks whole.
TEST(PackageReader, ExtractionMemoryDoesNotGrowWithThePackage) {
  QTemporaryDir dir;
  const std::string pkg = dir.path().toStdString() + "/big.giz";
  // 160 MiB is more than twice the 64 MiB headroom the extraction gets below, so holding this
  // entry in memory would exhaust the cap.
  const uint64_t big = 160ull << 20;
  {
    // Stub, one small entry, one big entry (a hole in the file), trailer.
    const std::string head = std::string(10, 'S') + RawEntry("a.txt", 2, "ok") + U32(3) + "big" + U32(0644) + U64(big);
    std::FILE* f = std::fopen(pkg.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(head.data(), 1, head.size(), f);
    // Extending the file to head plus big bytes leaves a hole that reads as zeros, so the test
    // never writes 160 MiB itself. The seek to the end then places the trailer after the hole.
    ASSERT_EQ(::ftruncate(::fileno(f), static_cast<off_t>(head.size() + big)), 0);
    std::fseek(f, 0, SEEK_END);
    // Offset 10 skips the stub; the count of two covers the small entry and the big one.
    const std::string trailer = Trailer(10, 2);
    std::fwrite(trailer.data(), 1, trailer.size(), f);
    std::fclose(f);
  }
  const std::string out = dir.path().toStdString() + "/out";
  EXPECT_EQ(RunBounded(64u << 20, [&] {
              std::string error;
              return giz::ExtractPackage(pkg, out, &error);
            }),
            1);
  EXPECT_EQ(std::filesystem::file_size(out + "/big"), big);
  EXPECT_EQ(testenv::ReadFile(dir.path() + "/out/a.txt"), "ok");
}

// ---- extraction with planted links -------------------------------------

struct PlantedLinks : ::testing::Test {
  QTemporaryDir dir;
  std::string root, out, outside, pkg;
  void SetUp() override {
    root = dir.path().toStdString();
    out = root + "/out";
    outside = root + "/outside";
    pkg = root + "/p.giz";
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/out"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/outside"));
    testenv::WriteFile(dir.path() + "/outside/victim.txt", "keep");
    // A four-byte file serves as the stub for WritePackage; these packages are only extracted,
    // never run.
    testenv::WriteFile(dir.path() + "/stub", "STUB");
  }
  // Returns false if either the writing or the extracting fails. The package file is rewritten on
  // every call.
  bool Extract(const std::vector<giz::Entry>& entries, const std::string& target) {
    std::string error;
    if (!giz::WritePackage(root + "/stub", pkg, entries, &error)) return false;
    return giz::ExtractPackage(pkg, target, &error);
  }
  QByteArray Victim() { return testenv::ReadFile(dir.path() + "/outside/victim.txt"); }
  // QDir::System widens the listing beyond regular files, so an extra special entry left in
  // outside is still counted.
  QStringList OutsideFiles() { return QDir(dir.path() + "/outside").entryList(QDir::Files | QDir::System); }
};

TEST_F(PlantedLinks, NothingOutsideTheTargetChanges) {
  struct Case {
    const char* name;
    std::string link, pointsTo, entry;
  };
  // Each case plants one link inside out, pointing out to outside. It sits where the extractor
  // would write: at the a.txt.giztmp name next to the file, at the file itself, or at one of its
  // parent folders.
  const Case cases[] = {
      {"the temporary name", "a.txt.giztmp", "../outside/victim.txt", "a.txt"},
      {"the destination", "b.txt", "../outside/victim.txt", "b.txt"},
      {"a parent folder", "sub", "../outside", "sub/victim.txt"},
      {"a deeper parent folder", "d1/d2", "../../outside", "d1/d2/victim.txt"},
  };
  for (const Case& c : cases) {
    const std::string link = out + "/" + c.link;
    std::filesystem::create_directories(std::filesystem::path(link).parent_path());
    // A link's target is relative to the link's folder. So "../outside" from out and
    // "../../outside" from out/d1 both reach root/outside.
    ASSERT_EQ(::symlink(c.pointsTo.c_str(), link.c_str()), 0) << c.name;
    EXPECT_FALSE(Extract({{c.entry, 0644, "evil"}}, out)) << c.name;
    EXPECT_EQ(Victim(), "keep") << c.name;
    EXPECT_EQ(OutsideFiles(), QStringList{"victim.txt"}) << c.name;
    ::unlink(link.c_str());
  }
  // The target folder itself a link.
  ASSERT_EQ(::symlink((outside).c_str(), (root + "/lnk").c_str()), 0);
  // This target path ends in a slash and resolves through root/lnk to outside.
  EXPECT_FALSE(Extract({{"victim.txt", 0644, "evil"}}, root + "/lnk/"));
  EXPECT_EQ(Victim(), "keep");
  // With the links gone the same package extracts, never group- or
  // other-writable.
  EXPECT_TRUE(Extract({{"sub/x.txt", 0666, "fine"}, {"a.txt", 04777, "fine"}}, out));
  EXPECT_EQ(testenv::ReadFile(dir.path() + "/out/sub/x.txt"), "fine");
  struct stat st {};
  ASSERT_EQ(::stat((out + "/a.txt").c_str(), &st), 0);
  // 04777 comes out as 0755: the setuid bit and group and other write are dropped, while the
  // owner's bits stay.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}
