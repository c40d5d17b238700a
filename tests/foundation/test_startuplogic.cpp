/*
 * Unit tests for the pure startup decisions. They cover reading the edition from the command line,
 * deriving a short flag from a version string, choosing between update, reinstall or nothing from
 * the server's replies, ordering version strings, and building the updater's parameter line. Each
 * test runs a table of cases through one function and streams the input with any failure so the
 * failing row can be identified.
 */
#include "foundation/startuplogic.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(StartupLogic, EditionFromTheCommandLine) {
  struct Case {
    const char* line;
    const char* edition;
  } cases[] = {{"", "LXR"}, {"   ", "LXR"}, {"lxc", "LXC"}, {"  LxC  ", "LXC"}, {"abc", "ABC"}, {"lxr", "LXR"}};
  for (const Case& c : cases) EXPECT_EQ(ParseEdition(c.line), c.edition) << c.line;
}

TEST(StartupLogic, VersionFlag) {
  struct Case {
    const char* version;
    const char* flag;
  } cases[] = {{"3.92.1", "9"}, {"3.9.1", "9"}, {"3.109.0", "0"}, {"3.25", "2"},
               {"3.9", "9"},    {"3", ""},     {"3..1", ""},     {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(GetVersionFlag(c.version), c.flag) << c.version;
}

TEST(StartupLogic, UpdateDecision) {
  struct Case {
    const char* latest;
    const char* big;
    const char* local;
    UpdateMode mode;
    const char* message;
  } cases[] = {
      {"3.10.0", "3.0.0", "3.9.0", UpdateMode::Update, "4"},     // fields compare as numbers
      {"3.9.0", "3.0.0", "3.10.0", UpdateMode::None, ""},
      {"3.10.0", "3.10.1", "3.10.0", UpdateMode::Reinstall, "47"},
      {"3.9.0", "3.9.1", "3.9.0", UpdateMode::Reinstall, "47"},  // big above local
      {"3.3.0", "1.0.0", "3.2.15", UpdateMode::Update, "4"},
      {"3.91.0", "1.0.0", "3.2.15", UpdateMode::Reinstall, "47"},  // flag "9"
      {"3.2.15", "3.2.15", "3.2.15", UpdateMode::None, ""},
      {" 3.3.0 \r\n", "1.0", "3.2.15", UpdateMode::Update, "4"},  // trimmed
      {"ERR_NO_PRODUCT", "ERR_NO_PRODUCT", "1.0.0", UpdateMode::None, ""},
      {"<html><body>500</body></html>", "", "1.0.0", UpdateMode::None, ""},
      {"", "", "1.0.0", UpdateMode::None, ""},
      {"9.0.0", "<html>", "1.0.0", UpdateMode::Update, "4"},
  };
  for (const Case& c : cases) {
    // Arguments are latest, big, local, in that order.
    const UpdateDecision d = DecideUpdate(c.latest, c.big, c.local);
    EXPECT_EQ(d.mode, c.mode) << c.latest << " / " << c.big;
    EXPECT_EQ(d.messageId, c.message) << c.latest << " / " << c.big;
  }
}

TEST(StartupLogic, VersionOrder) {
  struct Case {
    const char* a;
    const char* b;
    int order;  // sign of CompareVersions(a, b)
  } cases[] = {
      {"3.10.0", "3.9.0", 1},   {"1.0.10", "1.0.9", 1},   {"1.0.9", "1.0.10", -1}, {"3.2.15", "3.2.15", 0},
      {"3.2", "3.2.0", 0},      {"3.2.1", "3.2", 1},      {"03.1", "3.1", 0},      {"10.0", "9.99.99", 1},
      {"1.0.0.0", "", 1},       {"", "", 0},
      {"2019.1.123456789012345678901", "2019.1.99999999999999999999", 1},  // no overflow
      // Anything but digits and dots: plain text by character code among
      // themselves, and older than every numeric version.
      {"1.0b", "1.0a", 1},      {"1.10b", "1.9b", -1},    {"beta", "1.0", -1},
      {"1.000", "1", 0},        {"1.0.", "1", -1},        {"1.0.", "1.000", -1},
  };
  for (const Case& c : cases) {
    const int got = CompareVersions(c.a, c.b);
    // Only the sign is compared. The second check swaps the arguments to prove antisymmetry for
    // every row.
    EXPECT_EQ((got > 0) - (got < 0), c.order) << c.a << " vs " << c.b;
    const int back = CompareVersions(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.order) << c.b << " vs " << c.a;
  }
}

// The order is total: over numeric and other versions mixed, every three
// compare consistently (no a < b < c with c <= a), and equality is
// symmetric.
TEST(StartupLogic, VersionOrderIsTransitive) {
  // The list mixes numeric versions, equal spellings of one version, a trailing dot, a double dot,
  // text, and the empty string, so mixed-kind triples are exercised.
  const QStringList all = {"1.000", "1", "1.0.", "1.0", "0.9", "1.0.1", "", "beta", "1..0", "1.0a", "10"};
  const auto sign = [](int c) { return (c > 0) - (c < 0); };
  for (const QString& a : all)
    for (const QString& b : all) {
      EXPECT_EQ(sign(CompareVersions(a, b)), -sign(CompareVersions(b, a))) << a.toStdString() << " " << b.toStdString();
      for (const QString& c : all) {
        // For 11 entries this checks all 1331 ordered triples.
        if (CompareVersions(a, b) <= 0 && CompareVersions(b, c) <= 0) {
          EXPECT_LE(CompareVersions(a, c), 0) << a.toStdString() << " " << b.toStdString() << " " << c.toStdString();
        }
      }
    }
}

TEST(StartupLogic, UpdaterParameters) {
  // The line is the edition followed by "_updater" or "_reinstaller", then a space and the server
  // host.
  EXPECT_EQ(UpdaterParameters(UpdateMode::Update, "lxr", "upd.example"), "lxr_updater upd.example");
  EXPECT_EQ(UpdaterParameters(UpdateMode::Reinstall, "lxr", "upd.example"), "lxr_reinstaller upd.example");
}
