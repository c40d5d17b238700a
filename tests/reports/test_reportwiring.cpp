// The main window's wiring: the result page's error-code links open the
// example sentences, and toolbar button 9 opens feedback only for an
// analysed sentence.
#include "dialogs/frmErrSentence.h"
#include "dialogs/frmFeedback.h"
#include "exercise/enginecheck.h"
#include "foundation/appforms.h"
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/mainhooks.h"
#include "platform/db.h"
#include "platform/pump.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Opens the main window over course C01, whose user database holds one sentence with code 031001.
// The window is kept in f and unloaded in TearDown.
struct Wiring : ::testing::Test {
  testenv::WorkRoot root;
  QString trace;
  frmMain* f = nullptr;
  void SetUp() override {
    qputenv("LEXORIN_AUTOANSWER", "OK");
    // The path of the file the trace is written to, read back by Trace().
    trace = root.traceToFile();
    gsCourseId = "C01";
    const QString folder = root.work() + "/C01";
    QDir().mkpath(folder);
    QDir().mkpath(root.work() + "/basic/ui");
    Database::Create(folder + "/Lexorin.mdb")->execScript("CREATE TABLE unittree (UNITID TEXT);");
    Database::Create(folder + "/userData.mdb")
        ->execScript(
            "CREATE TABLE errsentence (id TEXT, sentence TEXT, errcode TEXT COLLATE NOCASE, date TEXT);"
            "INSERT INTO errsentence VALUES ('101', 'She *go* to school.', '031001', '');");
    SetConnStrings();
    RegisterFeedbackForms();
    gbMainLoaded = true;
    f = new frmMain();
    f->show();
    // Points the registered main-widget hook at this window; TearDown sets it back to null.
    RegisteredForms().mainWidget = [this]() -> QWidget* { return f; };
    DoEvents();
  }
  // Open dialogs are unloaded before the main window. Every hook set during a test is reset to
  // null so the next test starts without it.
  void TearDown() override {
    if (frmErrSentenceInstance::IsLoaded()) frmErrSentenceInstance::Peek()->Unload();
    if (frmFeedbackInstance::IsLoaded()) frmFeedbackInstance::Peek()->Unload();
    f->Unload();
    DoEvents();
    RegisteredForms().mainWidget = nullptr;
    enginecheck::ErrorExamplesHook() = nullptr;
    MainHooks().showFeedback = nullptr;
    FeedbackOpener() = nullptr;
    qunsetenv("LEXORIN_AUTOANSWER");
    qunsetenv("LEXORIN_TRACE");
  }
  QString Trace() const {
    QFile t(trace);
    // Gives an empty string when the trace cannot be opened, so a contains check simply fails.
    return t.open(QIODevice::ReadOnly) ? QString::fromUtf8(t.readAll()) : QString();
  }
};

TEST_F(Wiring, ErrorCodeLinksOpenTheExampleSentences) {
  bool cancel = false;
  f->webMain_BeforeNavigate2("cmd:errcode:031001", cancel);
  // cancel set to true means the window handled the link itself instead of navigating.
  EXPECT_TRUE(cancel);
  ASSERT_TRUE(frmErrSentenceInstance::IsLoaded());
  EXPECT_EQ(frmErrSentenceInstance::Peek()->shownCode(), "031001");
  // One link per stored sentence with that code: exactly the one inserted in SetUp.
  EXPECT_EQ(frmErrSentenceInstance::Peek()->webMain->RunScript("document.querySelectorAll('a').length").toInt(), 1);
  // A link that is not in the error-code form lists nothing.
  f->webMain_BeforeNavigate2("cmd:errcode:031001' or '1'='1", cancel);
  EXPECT_EQ(frmErrSentenceInstance::Peek()->shownCode(), "");
  EXPECT_EQ(frmErrSentenceInstance::Peek()->webMain->RunScript("document.querySelectorAll('a').length").toInt(), 0);
}

TEST_F(Wiring, FeedbackButtonNeedsAnAnalysedSentence) {
  // With no analysed sentence saved, button 9 only traces message box 7 and opens no form.
  f->picMenus_Click(9);
  EXPECT_TRUE(Trace().contains("msgbox 7"));
  EXPECT_FALSE(frmFeedbackInstance::IsLoaded());

  SetFileValue(gsRegistrySetFile, "W", "sentence", "She go to school.");
  SetFileValue(gsRegistrySetFile, "W", "errcode", "031001");
  OpenErrSentence("031001");
  ASSERT_TRUE(gbErrSentenceOpen);
  bool seen = false;
  // Runs inside the click at the call below while it waits for the form. It records that the form
  // shows the saved sentence, the example window closed and the main window is disabled, then
  // closes the form so the click returns.
  QTimer::singleShot(300, [&] {
    seen = frmFeedbackInstance::IsLoaded() && frmFeedbackInstance::Peek()->sentence == "She go to school." &&
           !gbErrSentenceOpen && !f->isEnabled();
    frmFeedbackInstance::Peek()->closeForm();
  });
  f->picMenus_Click(9);  // returns once the window has closed
  EXPECT_TRUE(seen);
  EXPECT_FALSE(frmFeedbackInstance::IsLoaded());
  EXPECT_TRUE(f->isEnabled());
  // Closing without sending leaves the saved keys in place.
  EXPECT_EQ(SetFileValue(gsRegistrySetFile, "R", "sentence", QString()), "She go to school.") << "cancel keeps the keys";
}

}  // namespace
