// The updater's command line, product table and unique number.
#include "platform/clock.h"
#include "tests/support/testenv.h"
#include "updater/updaterstart.h"

#include <gtest/gtest.h>

namespace {

struct FixedClock : IClock {
  QDateTime t;
  QDateTime now() override { return t; }
};

struct ClockScope {
  FixedClock clock;
  explicit ClockScope(const QDateTime& t) {
    clock.t = t;
    SetClock(&clock);
    ResetUniqueNoCounter();
  }
  ~ClockScope() { SetClock(nullptr); }
};

const QDateTime kEpochPlus10(QDate(2006, 1, 1), QTime(0, 0, 10), Qt::LocalTime);

}  // namespace

TEST(UpdaterCommandLine, BuildsTitleServerJobAndMode) {
  ClockScope clock(kEpochPlus10);
  struct Case {
    QString line;
    bool run;
    QString title, server, mode, url, file;
  };
  const QString d = QString::fromLatin1(kDefaultUpdateServerURL);
  const Case cases[] = {
      {"lxr_updater h", true, "Lexorin線上更新", "http://h/", "lxr_updater",
       "http://h/updater.asp?updater=lxr_updater&act=updater&v=1000001", "/t/lxrmain.exe"},
      {"lxr_reinstaller h", true, "Lexorin線上更新", "http://h/", "lxr_reinstaller",
       "http://h/updater.asp?updater=lxr_reinstaller&act=installer&v=1000001", "/t/lxr_setup.exe"},
      {"vam_reinstaller h", true, "Parlavo 線上更新", "http://h/", "vam_reinstaller",
       "http://h/updater.asp?updater=vam_reinstaller&act=installer&v=1000001", "/t/setup.exe"},
      {"vam_updater h", true, "Parlavo 線上更新", "http://h/", "vam_updater",
       "http://h/updater.asp?updater=vam_updater&act=updater&v=1000001", "/t/vammain.exe"},
      {"syq_updater", true, "引擎線上更新", d, "syq_updater",
       d + "updater.asp?updater=syq_updater&act=updater&v=1000001", "/t/synteq.exe"},
      // A mode word outside the product table is refused: it would name
      // the download's file and request.
      {"abc_updater h", false, "", "", "abc_updater", "", ""},
      {"lxr_foo h", false, "", "", "lxr_foo", "", ""},
      {"../updater h", false, "", "", "../updater", "", ""},
      {"lxr_updater/../../x h", false, "", "", "lxr_updater/../../x", "", ""},
      {"lxr_updater_reinstaller h", false, "", "", "lxr_updater_reinstaller", "", ""},
      // Runs of blanks separate the words; the host may carry a path.
      {"  lxr_updater    org.example/update ", true, "Lexorin線上更新", "http://org.example/update/", "lxr_updater",
       "http://org.example/update/updater.asp?updater=lxr_updater&act=updater&v=1000001", "/t/lxrmain.exe"},
      {"", false, "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    ResetUniqueNoCounter();
    const UpdaterStart s = ParseUpdaterCommandLine(SplitCommandLine(c.line), "/t");
    SCOPED_TRACE(c.line.toStdString());
    EXPECT_EQ(s.run, c.run);
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(s.serverURL, c.server);
    EXPECT_EQ(s.cmdMode, c.mode);
    EXPECT_EQ(s.downloadURL, c.url);
    EXPECT_EQ(s.downloadFile, c.file);
  }
}

TEST(UpdaterCommandLine, ProductCodesOnlyForRealProducts) {
  EXPECT_TRUE(LookUpProduct("lxr").productCode.startsWith('{'));
  EXPECT_TRUE(LookUpProduct("syq").productCode.isEmpty());
  EXPECT_TRUE(LookUpProduct("LXR").name.isEmpty());  // compared exactly
}

TEST(UpdaterUniqueNo, SecondsSince2006ThenARunCounterThatWraps) {
  ClockScope clock(kEpochPlus10);
  EXPECT_EQ(GetUniqueNo(), "1000001");
  EXPECT_EQ(GetUniqueNo(), "1000002");
  for (int i = 3; i < 12799; ++i) GetUniqueNo();
  EXPECT_EQ(GetUniqueNo(), "1012799");
  EXPECT_EQ(GetUniqueNo(), "1000001");  // 12800 starts again at 1
  clock.clock.t = QDateTime(QDate(2007, 1, 1), QTime(0, 0, 0), Qt::LocalTime);
  EXPECT_EQ(GetUniqueNo(), "3153600000002");
}

TEST(UpdaterFileSize, SixtyFourBitsAndMissingFiles) {
  QTemporaryDir dir;
  testenv::WriteFile(dir.path() + "/a", QByteArray(102400, 'a'));
  EXPECT_EQ(GetFileSize(dir.path() + "/a"), 102400);
  EXPECT_EQ(GetFileSize(dir.path() + "/none"), -1);
  // A sparse file beyond 4 GB keeps its size.
  QFile big(dir.path() + "/big");
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  ASSERT_TRUE(big.resize(5LL * 1024 * 1024 * 1024));
  big.close();
  EXPECT_EQ(GetFileSize(dir.path() + "/big"), 5LL * 1024 * 1024 * 1024);
}
