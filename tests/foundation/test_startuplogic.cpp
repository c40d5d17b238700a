#include "foundation/startuplogic.h"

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
      {"3.10.0", "3.0.0", "3.9.0", UpdateMode::None, ""},        // text comparison: not newer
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
    const UpdateDecision d = DecideUpdate(c.latest, c.big, c.local);
    EXPECT_EQ(d.mode, c.mode) << c.latest << " / " << c.big;
    EXPECT_EQ(d.messageId, c.message) << c.latest << " / " << c.big;
  }
}

TEST(StartupLogic, UpdaterParameters) {
  EXPECT_EQ(UpdaterParameters(UpdateMode::Update, "lxr", "upd.example"), "lxr_updater upd.example");
  EXPECT_EQ(UpdaterParameters(UpdateMode::Reinstall, "lxr", "upd.example"), "lxr_reinstaller upd.example");
}
