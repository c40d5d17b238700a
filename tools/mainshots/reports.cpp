// lexorin-reportshots OUTDIR: the demo course in the main window with some
// records, offscreen, and writes
//   report-progress-lxr.png    the progress page against the learning plan
//   report-progress-lxc.png    the progress page against assigned work
//   report-overview.png        the error overview, one type unfolded, one code marked
//   report-errsentence.png     the example sentences of that code
//   report-feedback.png        the feedback window with its placeholder
//   report-feedback-email.png  the same with a remark and the e-mail box shown
#include "tools/shotkit.h"
#include "dialogs/frmErrSentence.h"
#include "dialogs/frmFeedback.h"
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "foundation/requests.h"
#include "foundation/settings.h"
#include "mainwindow/frmMain.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "platform/web/browserpane.h"
#include "service/service.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Waits up to 15 seconds for the pane's load, then pumps 800 ms more because the page paints after
// its load ends. Used for both the main window's pane and the error sentence window's pane.
void Settle(BrowserPane* pane) {
  pane->WaitLoaded(15000);
  PumpFor(800);
}

frmMain* OpenMain(const QString& course) {
  // The flag is cleared and the course written as lastCourse before the instance is got, so both
  // are in place for a newly made main window.
  gbMainLoaded = false;
  SetFileValue(gsSetupSetFile, "W", "lastCourse", course);
  frmMain* f = frmMainInstance::Get();
  f->showNormal();
  f->resize(1280, 800);
  DoEvents();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  shotkit::PrepareEnvironment();
  QApplication app(argc, argv);
  shotkit::QuietMessages();
  const QString out = shotkit::OutDir(argc, argv, "lexorin-reportshots OUTDIR");
  // OutDir also returns empty when the folder cannot be made, so both cases end with 2.
  if (out.isEmpty()) return 2;
  // Set for the whole run, so message boxes that read it answer themselves instead of blocking.
  qputenv("LEXORIN_AUTOANSWER", "OK");

  // One folder for the work root and one for the service's own storage; both are removed when main
  // returns.
  QTemporaryDir tmp, svcDir;
  service::Service svc(svcDir.path());
  // A negative result from the start ends the run with 1.
  if (svc.start(0) < 0) return 1;
  gsSoftCode = "lxr";
  gsAppFolder = "Lexorin";
  gsTmpPath = tmp.path();
  gsBasicDir = "basic";
  gsEnginePath = gsTmpPath + "/synteq/";
  gsSetupSetFile = gsTmpPath + "/Lexorin/setup.set";
  gsRegistrySetFile = gsEnginePath + "registry.set";
  // All four server addresses point at the local service, which also receives the setwork post
  // below.
  gsMainServerURL = gsDefaultServerURL = gsClassServerURL = gsWebEngineServer = svc.baseUrl();
  // Matches the regid posted to setwork for the organisation edition.
  gsPno = "demo01";
  const QString work = gsTmpPath + "/Lexorin";
  const QString course = "ENG101";
  MakeFolder(gsEnginePath + "data");
  CopyFolderTree(QStringLiteral(LEXORIN_SOURCE_DIR "/data/basic"), work + "/basic");
  // The engine's error list goes into the engine data folder made just above.
  QFile::copy(QStringLiteral(LEXORIN_ENGINE_DATA "/err4list.mdb"), gsEnginePath + "data/err4list.mdb");
  if (!CopyFolderTree(QStringLiteral(LEXORIN_COURSE_BUILD_DIR "/") + course, work)) {
    std::fprintf(stderr, "cannot install %s\n", qPrintable(course));
    return 1;
  }
  RegisterFeedbackForms();

  // Records: progress on the first exercises, error sentences of a few codes.
  const QString db = work + "/" + course + "/Lexorin.mdb";
  const QString udb = work + "/" + course + "/userData.mdb";
  // Ordering by length first keeps numeric order: E1Q2 (4 characters) comes before E1Q10 (5
  // characters).
  Recordset units =
      Recordset::Open(db, "select UNITID from unittree where isexercise = '1' order by length(UNITID), UNITID");
  // Seven states for the first seven exercises; a course with fewer exercises stops at EOF with
  // fewer updated.
  const char* const states[] = {"3", "3", "3", "2", "3", "2", "3"};
  for (int i = 0; i < 7 && !units.EOF_(); ++i, units.MoveNext())
    ExecuteSql(db, "update unittree set VISITED = ? where UNITID = ?", {states[i], units.Field("UNITID")});
  // The starred words are the marked errors. Three sentences share code 031001, the code the
  // overview opens below.
  const struct {
    const char* id;
    const char* sentence;
    const char* code;
  } errors[] = {
      {"1001", "She *go* to school every day.", "031001"},
      {"1002", "My brother *like* apples & bananas.", "031001"},
      {"1003", "*He* *play* <b>tennis</b> on Sunday.", "031001"},
      {"1004", "I *is* a student.", "031003"},
      {"1005", "This is *a* apple.", "041001"},
      {"1006", "I like the *the* park.", "051001"},
      {"1007", "*i* am happy.", "000028"},
  };
  // Progress goes into the course database and error sentences into userData.mdb, each with an
  // empty date and fromserver.
  for (const auto& e : errors)
    ExecuteSql(udb, "insert into errsentence (id, sentence, errcode, date, fromserver) values (?, ?, ?, '', '')",
               {e.id, QString::fromUtf8(e.sentence), e.code});

  // The standard edition with a plan.
  gsEdition = "LXR";
  frmMain* f = OpenMain(course);
  // The plan runs from 8 days ago to 11 days ahead, which counts 20 days including both ends,
  // matching giScheduleDays.
  gsScheduleType = QString::fromUtf8("日以繼夜型");
  giScheduleDays = 20;
  gdScheduleStart = QDateTime(QDate::currentDate().addDays(-8), QTime());
  gdScheduleEnd = QDateTime(QDate::currentDate().addDays(11), QTime());
  // Set after the plan values and before the progress click.
  gbProgressDirty = true;
  f->picMenus_Click(0);
  Settle(f->webMain);
  shotkit::Save(f, out + "/report-progress-lxr.png");

  f->picMenus_Click(1);
  Settle(f->webMain);
  // Clicks the link whose href contains extendArea('031') to unfold that type. The C++ escapes
  // yield a selector with double quotes inside a JavaScript string.
  f->webMain->RunScript("document.querySelector(\"a[href*=\\\"extendArea('031')\\\"]\").click()");
  PumpFor(300);
  // Clicking the code's link opens the error sentence window, which is waited for for up to 5
  // seconds.
  f->webMain->RunScript("document.querySelector('#td_031001 a').click()");
  WaitUntil([] { return frmErrSentenceInstance::IsLoaded(); }, 5000);
  PumpFor(800);
  shotkit::Save(f, out + "/report-overview.png");
  // If the wait timed out there is nothing to peek at, and the sentence shot is skipped.
  if (frmErrSentence* e = frmErrSentenceInstance::Peek()) {
    Settle(e->webMain);
    PumpFor(400);
    shotkit::Save(e, out + "/report-errsentence.png");
    e->Unload();
    DoEvents();
  }

  // The sentence is passed without the stars used in the stored record.
  frmFeedback* fb = frmFeedback::Open("031001", "She go to school every day.");
  PumpFor(500);
  shotkit::Save(fb, out + "/report-feedback.png");
  fb->txtDesc->setFocus();
  fb->txtDesc->setPlainText(QString::fromUtf8("主詞是 She，動詞不是應該加 -es 嗎？我的句子哪裡錯了？"));
  // Choice 1 shows the e-mail box that the second feedback shot needs.
  fb->optNeedRes_Click(1);
  fb->txtEmail->setText("learner@example.com");
  PumpFor(300);
  shotkit::Save(fb, out + "/report-feedback-email.png");
  fb->Unload();
  DoEvents();
  frmMainInstance::Unload();
  DoEvents();

  // The organisation edition against assigned work.
  PostPage(svc.baseUrl(), "_admin/setwork",
           {{"regid", "demo01"}, {"courseId", course}, {"deadline", QDate::currentDate().addDays(14).toString("yyyy/M/d")},
            {"assigned", "6"}, {"units", "E1U1|E1U2"}});
  // The edition is switched before OpenMain, so the new window opens as the organisation edition.
  gsEdition = "LXC";
  f = OpenMain(course);
  gbProgressDirty = true;
  f->picMenus_Click(0);
  Settle(f->webMain);
  shotkit::Save(f, out + "/report-progress-lxc.png");
  frmMainInstance::Unload();
  DoEvents();
  svc.stop();
  return 0;
}
