/*
 * Checks the process helpers against real programs: exit codes from /bin/sh, a time-out on
 * /bin/sleep ended by KillProcess, and KillApp on a renamed copy of /bin/sleep. It then checks
 * ReadFileVersionStamp on files whose "\x7fLXVER:" stamp is whole, split across a block boundary,
 * or spoiled.
 */
#include "platform/files.h"
#include "platform/fileversion.h"
#include "platform/process.h"
#include "tests/support/testenv.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Processes, StartHiddenAndWaitForTheExitCode) {
  const long long pid = StartHidden("/bin/sh", {"-c", "exit 3"});
  ASSERT_GT(pid, 0);
  int code = -1;
  EXPECT_TRUE(WaitForExit(pid, 10000, &code));
  EXPECT_EQ(code, 3);
  EXPECT_EQ(PollExitCode(pid), 3);  // asking again still answers
  EXPECT_EQ(StartHidden("/nonexistent/program", {}), -1);
}

TEST(Processes, WaitEndsAtItsTimeOut) {
  const long long pid = StartHidden("/bin/sleep", {"30"});
  ASSERT_GT(pid, 0);
  int code = 0;
  // 200 ms is far shorter than the 30-second sleep, so the wait must give up and leave
  // kStillActive in code.
  EXPECT_FALSE(WaitForExit(pid, 200, &code));
  EXPECT_EQ(code, kStillActive);
  EXPECT_TRUE(KillProcess(pid));
  EXPECT_TRUE(WaitForExit(pid, 5000, &code));
}

TEST(Processes, KillAppMatchesTheImageNameSuffix) {
  QTemporaryDir dir;
  const QString image = dir.path() + "/xsynteq2.exe";
  // The copy gets a new name, so only the image name can match, not the program's own name.
  ASSERT_TRUE(QFile::copy("/bin/sleep", image));
  QFile::setPermissions(image, QFile::ReadOwner | QFile::ExeOwner);
  const long long pid = StartHidden(image, {"30"});
  ASSERT_GT(pid, 0);
  // An upper-case suffix of the image name still matches. The result is the number of processes
  // killed, which includes at least this one.
  EXPECT_GE(KillApp("SYNTEQ2.EXE"), 1);
  int code = 0;
  EXPECT_TRUE(WaitForExit(pid, 5000, &code));
  EXPECT_EQ(KillApp("no-such-image-name.exe"), 0);
}

TEST(FileVersion, ReadsTheEmbeddedStampWithoutRunningTheFile) {
  EXPECT_EQ(ReadFileVersionStamp(testenv::BinDir() + "/updater"), "1.0.0.0");
  QTemporaryDir dir;
  testenv::WriteFile(dir.path() + "/plain", "no stamp here");
  EXPECT_EQ(ReadFileVersionStamp(dir.path() + "/plain"), "");
  EXPECT_EQ(ReadFileVersionStamp(dir.path() + "/missing"), "");
  testenv::WriteFile(dir.path() + "/fake", QByteArray("xx\x7fLXVER:1.0.10.0\0yy", 21));
  EXPECT_EQ(ReadFileVersionStamp(dir.path() + "/fake"), "1.0.10.0");
}

// A file that is not one of our executables is searched in blocks; the
// answer is still the first well-formed stamp anywhere in the file.
TEST(FileVersion, StampsAreFoundAcrossBlockBoundaries) {
  const QByteArray marker("\x7fLXVER:");
  const auto stamp = [&](const char* v) { return marker + v + QByteArray(1, '\0'); };
  // 1 << 20 is 1,048,576 bytes. Offsets of block - 3 and block - 10 put the block boundary inside
  // the 7-byte marker and inside the version.
  const qsizetype block = 1 << 20;
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* version;
  };
  // A malformed "1.2" stamp is passed over, and the first good stamp wins over a later one. A
  // stamp with no NUL after it, or with 70 digits before the NUL, gives "".
  const Case cases[] = {
      {"marker split by the block end", QByteArray(block - 3, 'x') + stamp("2.3.4.5"), "2.3.4.5"},
      {"version split by the block end", QByteArray(block - 10, 'x') + stamp("2.3.4.5"), "2.3.4.5"},
      {"bad stamp, then a good one past the block",
       marker + "1.2\0" + QByteArray(block + 100, 'x') + stamp("7.0.0.1") + stamp("8.0.0.0"), "7.0.0.1"},
      {"stamp without its end", QByteArray(block - 5, 'x') + marker + "1.2.3.4", ""},
      {"stamp too long", marker + QByteArray(70, '1') + QByteArray(1, '\0'), ""},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    testenv::WriteFile(dir.path() + "/f", c.bytes);
    EXPECT_EQ(ReadFileVersionStamp(dir.path() + "/f"), c.version) << c.name;
  }
}
