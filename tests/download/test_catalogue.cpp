// The catalogue's plain logic: its links, its address, the plan lines a
// (re)installation carries over, and the progress bar's arithmetic.
#include "dialogs/classdownload.h"
#include "foundation/globals.h"
#include "platform/files.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

namespace {

// Only the case-sensitive "cmd:" prefix, optionally followed by "re:", is a command; the code is
// percent-decoded and trimmed, and a code that is empty or holds a space, slash, dot sequence or
// ampersand is Ignored.
TEST(CatalogueLinks, OnlyCourseCodesComeThrough) {
  using K = CatalogueLink::Kind;
  struct Case {
    const char* url;
    K kind;
    const char* code;
  };
  const Case cases[] = {
      {"cmd:AB1", K::Install, "AB1"},
      {"cmd: AB1 ", K::Install, "AB1"},
      {"cmd:%20AB1%20", K::Install, "AB1"},        // as the browser hands it over
      {"cmd:re:AB1", K::Reinstall, "AB1"},
      {"cmd:re: ENG_10-2", K::Reinstall, "ENG_10-2"},
      {"cmd:ENG%31%30%31", K::Install, "ENG101"},  // percent-encoded code
      {"http://127.0.0.1/lxr_download/x.htm", K::NotCommand, ""},
      {"CMD:AB1", K::NotCommand, ""},              // the prefix is case-sensitive
      {"about:blank", K::NotCommand, ""},
      {"cmd:", K::Ignored, ""},
      {"cmd:re:", K::Ignored, ""},
      {"cmd:   ", K::Ignored, ""},
      {"cmd:../../x", K::Ignored, ""},
      {"cmd:re:..%2F..%2Fx", K::Ignored, ""},
      {"cmd:AB1/../../etc", K::Ignored, ""},
      {"cmd:AB 1", K::Ignored, ""},
      {"cmd:AB1&x=1", K::Ignored, ""},
  };
  for (const Case& c : cases) {
    const CatalogueLink l = ParseCatalogueLink(QString::fromUtf8(c.url));
    // The enum is compared as int so that gtest can print a mismatch.
    EXPECT_EQ(static_cast<int>(l.kind), static_cast<int>(c.kind)) << c.url;
    EXPECT_EQ(l.code, QString::fromUtf8(c.code)) << c.url;
  }
}

TEST(CatalogueLinks, AddressesAreBuiltFromTheSharedStateWithEncodedValues) {
  testenv::WorkRoot root;
  gsClassServerURL = "http://127.0.0.1:8/";
  // The space and ampersand must come out as %20 and %26 and the commas of the list as %2C; the
  // empty app value still appears as "app=".
  gsPno = "a b&c";
  gsInstalledCourseIds = "ENG101,ENG102,";
  EXPECT_EQ(CatalogueUrl("123"),
            "http://127.0.0.1:8/lxr_download/default.asp?regId=a%20b%26c&c=ENG101%2CENG102%2C&app=&v=123");
  EXPECT_EQ(PackageUrl("ENG102"), "http://127.0.0.1:8/lxr_download/ENG102.giz");
  EXPECT_EQ(LocalPackagePath("ENG102"), root.path() + "/ENG102.giz");
}

TEST(CataloguePlan, LinesThreeToSixSurviveAnInstallation) {
  testenv::WorkRoot root;
  const QString ies = root.work() + "/AB1.ies";
  struct Case {
    const char* name;
    QStringList before;  // empty: no plan file before the download
    QStringList after;   // empty: the package brought none
    QStringList expected;
  };
  const QStringList package = {"AB1", "Course AB", "NONE", "0", "2000/1/1", "2000/1/1"};
  // Lines one and two always come from the package, with "Unknow" as the name when it brought no
  // file; lines three to six come from the old plan where it had them, else from the package or
  // the defaults.
  const QList<Case> cases = {
      {"reinstall keeps the plan",
       {"AB1", "Old name", "custom", "30", "2026/12/1", "2026/12/31"},
       package,
       {"AB1", "Course AB", "custom", "30", "2026/12/1", "2026/12/31"}},
      {"first install", {}, package, {"AB1", "Course AB", "NONE", "0", "2000/1/1", "2000/1/1"}},
      {"package without a plan file", {}, {}, {"AB1", "Unknow", "NONE", "0", "2000/1/1", "2000/1/1"}},
      {"short old file keeps defaults for the missing lines",
       {"AB1", "Old", "custom", "25"},
       package,
       {"AB1", "Course AB", "custom", "25", "2000/1/1", "2000/1/1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The plan file is removed first so no case sees the previous case's file.
    DeleteFile(ies);
    if (!c.before.isEmpty()) {
      ASSERT_TRUE(WriteTextLines(ies, c.before));
    }
    // The carry must be read before the old file is replaced; deleting it afterwards stands for
    // the package unpacking its own.
    const PlanCarry carry = ReadPlanCarry(ies);
    DeleteFile(ies);
    if (!c.after.isEmpty()) {
      ASSERT_TRUE(WriteTextLines(ies, c.after));
    }
    EXPECT_EQ(PlanLinesAfterInstall(ies, "AB1", carry), c.expected);
  }
}

TEST(CatalogueProgress, BarAndPercent) {
  const int frame = 7200;  // twips
  struct Case {
    qint64 in, total;
    bool shown;
    int percent, width;
  };
  // percent is in/total*100 rounded half to even and width is in/total*frame: 500/1000 gives 50
  // and 3600, and 998/1000 gives 99.8, which rounds to 100 and takes the capped width; input below
  // 0 or above total, or a zero total, gives no value.
  const Case cases[] = {
      {0, 1000, true, 0, 0},
      {500, 1000, true, 50, 3600},
      {125, 1000, true, 12, 900},            // 12.5 rounds half to even
      {135, 1000, true, 14, 972},            // 13.5 rounds half to even
      {1000, 1000, true, 100, frame - 30},   // never the last 30 twips
      {998, 1000, true, 100, frame - 30},
      {1001, 1000, false, 0, 0},             // more than the total: nothing
      {-1, 1000, false, 0, 0},
      {10, 0, false, 0, 0},                  // no total: nothing divided
      {3000000000LL, 4000000000LL, true, 75, 5400},  // past 32 bits
  };
  for (const Case& c : cases) {
    const auto s = ProgressFor(c.in, c.total, frame);
    ASSERT_EQ(s.has_value(), c.shown) << c.in << "/" << c.total;
    if (!s) continue;
    EXPECT_EQ(s->percent, c.percent) << c.in << "/" << c.total;
    EXPECT_EQ(s->widthTw, c.width) << c.in << "/" << c.total;
  }
}

TEST(CatalogueProgress, ShineWrapsAtTheFrame) {
  // Each step moves the shine 200 twips; from 7000 the next step would reach 7200, the frame's
  // width, so it wraps to -600, the shine's own width left of the frame.
  EXPECT_EQ(NextShineLeft(-600, 600, 7200), -400);
  EXPECT_EQ(NextShineLeft(6800, 600, 7200), 7000);
  EXPECT_EQ(NextShineLeft(7000, 600, 7200), -600);
}

}  // namespace
