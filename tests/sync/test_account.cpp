// The learner's account of edition "LXR": checks, storage in setup.set and
// the window's handshake.
#include "dialogs/account.h"
#include "dialogs/frmAccount.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "platform/pump.h"
#include "tests/support/testenv.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Each case gives a learner number, a password and the expected result: an empty string means the
// entry is accepted, and anything else is the message code returned. A blank number gives "26",
// and one holding a space or '=' gives "31". An empty password, one over 20 characters or one
// holding '=' gives "27". Spaces around the number and a password of exactly 20 characters are
// accepted.
TEST(LearnerAccount, EntriesAreCheckedBeforeStoring) {
  struct Case {
    const char* pno;
    QString password;
    const char* message;
  };
  const Case cases[] = {{"", "demo", "26"},          {"  ", "demo", "26"},
                        {"de mo", "demo", "31"},     {"a=b", "demo", "31"},
                        {"demo01", "", "27"},        {"demo01", QString(21, 'x'), "27"},
                        {"demo01", "a=b", "27"},     {"demo01", "demo", ""},
                        {" demo.01_x-2 ", "pw", ""}, {"demo01", QString(20, 'x'), ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pno);
    EXPECT_EQ(CheckLearnerAccount(c.pno, c.password), QString(c.message));
  }
}

TEST(LearnerAccount, StoredInSetupSetAndReadBack) {
  testenv::WorkRoot root;
  SetFileValue(gsSetupSetFile, "W", "lastCourse", "ENG101");
  // The spaces around the number are trimmed before it is stored, and the lastCourse key written
  // just before must survive the save.
  ASSERT_TRUE(SaveLearnerAccount(" demo01 ", "demo"));
  EXPECT_EQ(gsPno, "demo01");
  // Clearing both globals makes the checks below prove that LoadLearnerAccount reads them back
  // from setup.set.
  gsPno.clear();
  gsPassword.clear();
  EXPECT_TRUE(LoadLearnerAccount());
  EXPECT_EQ(gsPno, "demo01");
  EXPECT_EQ(gsPassword, "demo");
  EXPECT_EQ(SetFileValue(gsSetupSetFile, "R", "lastCourse", ""), "ENG101");
}

TEST(LearnerAccount, StartupWithStoredAccountShowsNoWindow) {
  testenv::WorkRoot root;
  SetFileValue(gsSetupSetFile, "W", "pno", "demo01");
  SetFileValue(gsSetupSetFile, "W", "password", "demo");
  gbDialogDone = false;
  LearnerAccountAtStartup();
  EXPECT_FALSE(frmAccountInstance::IsLoaded());
  EXPECT_EQ(gsPno, "demo01");
}

TEST(LearnerAccount, EveryWayOutOfTheWindowEndsTheHandshake) {
  testenv::WorkRoot root;
  // Unattended: the window closes itself as cancelled and start-up goes
  // on without an account.
  qputenv("LEXORIN_AUTOANSWER", "CANCEL");
  LearnerAccountAtStartup();
  // Unset at once, so the window opened below waits for the clicks made here.
  qunsetenv("LEXORIN_AUTOANSWER");
  EXPECT_TRUE(gbDialogDone);
  EXPECT_FALSE(gbDialogOK);
  EXPECT_TRUE(gsPno.isEmpty());
  // Gives queued events a turn before the window instance is fetched again.
  DoEvents();

  // Entered and confirmed: stored, and the handshake reports success.
  gbDialogDone = gbDialogOK = false;
  frmAccount* f = frmAccountInstance::Get();
  f->show();
  f->txtPno->setText("demo01");
  f->txtPassword->setText("demo");
  f->cmdOK_Click();
  // The done flag may be set after cmdOK_Click returns, so it is polled for up to 5000 ms.
  ASSERT_TRUE(WaitUntil([] { return gbDialogDone; }, 5000));
  EXPECT_TRUE(gbDialogOK);
  EXPECT_EQ(SetFileValue(gsSetupSetFile, "R", "pno", ""), "demo01");
  EXPECT_EQ(SetFileValue(gsSetupSetFile, "R", "password", ""), "demo");
}

}  // namespace
