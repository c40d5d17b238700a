// The maintenance commands through the main window on the demo course:
// clearing errors, sentences and progress (with the plan restarted today),
// rebuilding the engine, and installing a package file.
#include "foundation/globals.h"
#include "foundation/plan.h"
#include "foundation/requests.h"
#include "foundation/settings.h"
#include "foundation/uploadqueue.h"
#include "mainwindow/maintenance.h"
#include "platform/db.h"
#include "platform/files.h"
#include "tests/support/demowindow.h"
#include "tests/support/smalldisk.h"

#include <QDate>
#include <QTemporaryDir>
#include <httplib.h>

namespace {

// The reset reply is not examined beyond this: a server that answers
// without "OK" has still cleared its copy; no connection or a refusal has not.
TEST(ServerReset, OnlyNoConnectionOrARefusalIsAFailure) {
  const struct {
    QString reply;
    bool done;
  } cases[] = {{"OK", true},      {"OK_RESET", true},  {"DONE", true},          {"", true},
               {"1", true},       {"ERR_BUSY", false}, {" ERR_NO_PNO ", false}, {kConnectFailed, false}};
  for (const auto& c : cases) EXPECT_EQ(ServerResetDone(c.reply), c.done) << c.reply.toStdString();
}

class MaintenanceWindow : public DemoWindowTest {
 protected:
  QString UserDb() const { return root_.work() + "/ENG101/userData.mdb"; }
  QString CourseDb() const { return root_.work() + "/ENG101/Lexorin.mdb"; }
  // Each statement opens its own connection; a failed ASSERT here only returns from this helper,
  // and the calling test keeps running with the failure recorded.
  void Exec(const QString& db, const QString& sql, const QVariantList& params = {}) {
    auto d = Database::Open(db);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->exec(sql, params)) << sql.toStdString();
  }
  // Collects "tp:pno:courseId" for each reset request in the service log, in the order received,
  // so tests check both which resets were sent and their order.
  QStringList ResetTypes() {
    QStringList out;
    for (const service::Request& r : svc_->log())
      if (r.page == "p_all_proc_reset.asp") out << r.value("tp") + ":" + r.value("pno") + ":" + r.value("courseId");
    return out;
  }
  // One row in each of the three tables; callers that need exact counts delete the rows first.
  void FillRecords() {
    Exec(UserDb(), "INSERT INTO mistakes(Errcode, times) VALUES('E1', 2)");
    Exec(UserDb(), "INSERT INTO errsentence(id, sentence, errcode, date, fromserver) VALUES('1', 'He go.', 'E1', "
                   "'2026-12-12 10:00:00', '0')");
    Exec(UserDb(), "INSERT INTO UserSntn(id, qcode, Sentence, date) VALUES('1', 'E1Q1', 'I am Tom.', "
                   "'2026-12-12 10:00:00')");
  }
  int Count(const QString& db, const QString& table) {
    return testenv::QueryRows(db, "SELECT count(*) FROM " + table).value(0).toInt();
  }
};

TEST_F(MaintenanceWindow, CleanErrorsAndSentencesLocallyAndOnTheServer) {
  struct Case {
    const char* name;
    void (*command)(frmMain*);
    const char* ask;
    const char* done;
    const char* tp;
    int mistakes, errors, sentences;  // rows left
  };
  // Clearing errors empties mistakes and errsentence but keeps UserSntn; clearing sentences does
  // the reverse, as the rows-left columns show.
  const Case cases[] = {
      {"errors", [](frmMain* f) { f->mnuCleanError_Click(); }, "2991", "2994", "error", 0, 0, 1},
      {"sentences", [](frmMain* f) { f->mnuCleanRec_Click(); }, "2993", "2996", "sentence", 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied so each case starts from exactly one row per table.
    Exec(UserDb(), "DELETE FROM mistakes");
    Exec(UserDb(), "DELETE FROM errsentence");
    Exec(UserDb(), "DELETE FROM UserSntn");
    FillRecords();
    svc_->clearLog();
    c.command(f_);
    EXPECT_EQ(Count(UserDb(), "mistakes"), c.mistakes);
    EXPECT_EQ(Count(UserDb(), "errsentence"), c.errors);
    EXPECT_EQ(Count(UserDb(), "UserSntn"), c.sentences);
    // Exactly one reset per command, named with the demo learner and course.
    EXPECT_EQ(ResetTypes(), QStringList{QString(c.tp) + ":demo01:ENG101"});
    EXPECT_TRUE(Traced().contains(QString("msgbox ") + c.ask));
    EXPECT_TRUE(Traced().contains(QString("msgbox ") + c.done));
  }
  EXPECT_FALSE(Traced().contains("msgbox 2999"));

  // The server does not clear its copy: the local clean still happens, the
  // learner is told, and the reset waits in the upload queue.
  {
    httplib::Client cl("127.0.0.1", svc_->port());
    // Makes the reset page answer with an error, so the next clean meets a server that does not
    // clear its copy.
    ASSERT_TRUE(cl.Get("/_admin/fault?page=p_all_proc_reset.asp&mode=error"));
  }
  FillRecords();
  f_->mnuCleanError_Click();
  EXPECT_EQ(Count(UserDb(), "mistakes"), 0);
  EXPECT_TRUE(Traced().contains("msgbox 2999"));
  // The failed reset is left as one pending entry for this learner and course.
  EXPECT_EQ(uploadqueue::PendingCountFor("demo01", "ENG101"), 1);

  // An attempt still queued reaches the server before its copy is reset,
  // so it cannot bring the cleared records back later; the waiting reset
  // goes first, as it came before the attempt.
  {
    httplib::Client cl("127.0.0.1", svc_->port());
    // The fault is cleared before an attempt is queued directly in the user database, behind the
    // waiting reset.
    ASSERT_TRUE(cl.Get("/_admin/fault?mode=none"));
    auto q = Database::Open(UserDb());
    ASSERT_TRUE(q);
    ASSERT_TRUE(uploadqueue::Attach(*q));
    uploadqueue::Upload u;
    u.pno = "demo01";
    u.pass = "demo";
    u.courseId = "ENG101";
    u.qcode = "E1Q1";
    u.flag = "1";
    u.sentence = "I am Tom.";
    ASSERT_TRUE(uploadqueue::Enqueue(*q, u));
  }
  FillRecords();
  svc_->clearLog();
  f_->mnuCleanRec_Click();
  QStringList pages;
  for (const service::Request& r : svc_->log())
    if (r.page == "p_all_proc_sentence.asp" || r.page == "p_all_proc_reset.asp") pages << r.page;
  // The waiting error reset, then the queued attempt, then the new sentence reset; after this the
  // queue for the learner is empty.
  EXPECT_EQ(pages, QStringList({"p_all_proc_reset.asp", "p_all_proc_sentence.asp", "p_all_proc_reset.asp"}));
  EXPECT_EQ(ResetTypes(), QStringList({"error:demo01:ENG101", "sentence:demo01:ENG101"}));
  EXPECT_EQ(uploadqueue::PendingCountFor("demo01", "ENG101"), 0);

  // Cancel keeps everything.
  qputenv("LEXORIN_AUTOANSWER", "CANCEL");
  FillRecords();
  // Counted after the refill, so Cancel is expected to leave this exact number.
  const int sentences = Count(UserDb(), "UserSntn");
  ASSERT_GT(sentences, 0);
  svc_->clearLog();
  f_->mnuCleanRec_Click();
  EXPECT_EQ(Count(UserDb(), "UserSntn"), sentences);
  EXPECT_TRUE(ResetTypes().isEmpty());
}

// A clean that cannot be written for want of space changes nothing and
// tells the learner to free some space, not that the course is missing.
TEST_F(MaintenanceWindow, ACleanOnAFullDiskSaysTheDiskIsFull) {
  // A 4 MB disk; without the right to mount one the test is skipped.
  testenv::SmallDisk disk(4 << 20);
  if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
  FillRecords();
  const QString course = disk.path() + "/ENG101";
  ASSERT_TRUE(CopyFolderTree(root_.work() + "/ENG101", course));
  // The prefix is the connection text before the work path; both connection globals are rewritten
  // to the copy on the small disk, and ReleaseShared drops open handles so later opens use the new
  // paths.
  const QString prefix = gsConnUser.left(gsConnUser.indexOf(root_.work()));
  gsConnUser = prefix + course + "/userData.mdb;";
  gsConnCourse = prefix + course + "/Lexorin.mdb;";
  Database::ReleaseShared();
  // Filled after the copy and before the clean, so the clean's writes cannot succeed.
  disk.fill();
  f_->mnuCleanError_Click();
  EXPECT_TRUE(Traced().contains("msgbox 1101")) << Traced().toStdString();
  EXPECT_FALSE(Traced().contains("msgbox 2997"));
  // FillRecords put one row in each table before the copy, so one row left means nothing was
  // cleared.
  EXPECT_EQ(Count(course + "/userData.mdb", "errsentence"), 1);
  EXPECT_EQ(Count(course + "/userData.mdb", "mistakes"), 1);
}

TEST_F(MaintenanceWindow, CleanProgressReopensEveryUnitAndRestartsTheTwentyDayPlanToday) {
  // Marks every exercise unit visited, so the tree shows the done icon before the clean.
  Exec(CourseDb(), "UPDATE unittree SET VISITED = '3' WHERE isexercise = '1'");
  ASSERT_TRUE(f_->GetListTree());
  int exercise = 0;
  // Keeps the index of the last node whose key starts with QUIZ_, and its image is captured before
  // the clean.
  for (int i = 1; i <= f_->NodeCount(); ++i)
    if (f_->NodeKey(f_->NodeAt(i)).startsWith("QUIZ_")) exercise = i;
  ASSERT_GT(exercise, 0);
  const int doneImage = f_->NodeImage(exercise);
  gsScheduleType = PlanTypeName(20);
  giScheduleDays = 20;
  // An old start date, so a restart to today is visible in the globals and the plan file.
  gdScheduleStart = QDateTime(QDate(2013, 5, 3), QTime(0, 0));
  gbProgressDirty = false;
  svc_->clearLog();
  const int treesBefore = Traced().count("frmMain tree filled");

  f_->mnuCleanSchedule_Click();

  EXPECT_EQ(testenv::QueryRows(CourseDb(), "SELECT DISTINCT VISITED FROM unittree"), QStringList{"1"});
  const QDate today = QDate::currentDate();
  EXPECT_EQ(gdScheduleStart, QDateTime(today, QTime(0, 0, 0)));
  // With 20 days the end is today plus 20 days at 23:59:59, and the start is midnight today.
  EXPECT_EQ(gdScheduleEnd, QDateTime(today.addDays(20), QTime(23, 59, 59)));
  const auto plan = ReadPlanFile(PlanFilePath("ENG101"));
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->days, "20");
  // The plan file keeps dates as year/month/day without leading zeros.
  EXPECT_EQ(plan->start, today.toString("yyyy/M/d"));
  EXPECT_EQ(plan->end, today.addDays(20).toString("yyyy/M/d"));
  EXPECT_EQ(ResetTypes(), QStringList{"progress:demo01:ENG101"});
  EXPECT_TRUE(Traced().contains("msgbox 2995"));
  // The tree was built again with the open icons.
  EXPECT_EQ(Traced().count("frmMain tree filled"), treesBefore + 1);
  EXPECT_NE(f_->NodeImage(exercise), doneImage);
  EXPECT_TRUE(gbProgressDirty);
}

TEST_F(MaintenanceWindow, RebuildEngineExtractsItAgain) {
  SetProgramFolder(testenv::BinDir());
  const QString engine = root_.path() + "/synteq";
  testenv::WriteFile(engine + "/stale.txt", "old");
  // The settings file points coursePath elsewhere; the rebuild is expected to point it back at the
  // work course.
  testenv::WriteFile(gsRegistrySetFile, "coursePath=elsewhere\r\n");
  f_->mnuRebuildEngine_Click();
  EXPECT_FALSE(FileExists(engine + "/stale.txt"));
  EXPECT_TRUE(FileExists(engine + "/synteq2.exe"));
  EXPECT_TRUE(FileExists(engine + "/data/err4list.mdb"));
  EXPECT_EQ(SetFileValue(gsRegistrySetFile, "R", "coursePath", ""), root_.work() + "/ENG101");
  // The completion message arrives later, so the test waits up to 5000 ms for it.
  EXPECT_TRUE(WaitUntil([this] { return Traced().contains("msgbox 5002"); }, 5000));
  EXPECT_TRUE(f_->isEnabled());

  // Without the package nothing is deleted and the learner is told.
  QTemporaryDir empty;
  // A folder without the engine package: the rebuild must leave the old engine folder alone.
  SetProgramFolder(empty.path());
  testenv::WriteFile(engine + "/stale.txt", "old");
  f_->mnuRebuildEngine_Click();
  EXPECT_TRUE(FileExists(engine + "/stale.txt"));
  EXPECT_TRUE(Traced().contains("msgbox 5003"));
  // Cleared so later tests do not use this program folder.
  SetProgramFolder(QString());
}

TEST_F(MaintenanceWindow, InstallAPackageFileChosenInTheDialog) {
  SetProgramFolder(testenv::BinDir());
  // A dialog that returns an empty path acts as Cancel: no install starts and the window stays
  // enabled.
  f_->dlgFileOpen = [](const QString&, const QString&) { return QString(); };
  f_->mnuFileInstall_Click();
  EXPECT_TRUE(f_->isEnabled());
  EXPECT_FALSE(Traced().contains("progress 4000"));

  QString title, filter, suggested;
  f_->dlgFileOpen = [&](const QString& t, const QString& f) {
    title = t;
    filter = f;
    return testenv::BinDir() + "/courses/ENG102.giz";
  };
  // The learner names another course than the package holds: refused.
  f_->dlgConfirmCourse = [&](const QString& s) {
    suggested = s;
    return QStringLiteral("ENG101");
  };
  f_->mnuFileInstall_Click();
  EXPECT_EQ(suggested, "ENG102");
  EXPECT_TRUE(Traced().contains("msgbox 2998"));
  EXPECT_FALSE(FolderExists(root_.work() + "/ENG102"));

  // Echoing the suggestion confirms the package's own course, so this install proceeds.
  f_->dlgConfirmCourse = [](const QString& s) { return s; };
  f_->mnuFileInstall_Click();
  EXPECT_EQ(title, QStringLiteral("請選擇課程安裝檔"));
  EXPECT_TRUE(filter.contains("*.giz"));
  EXPECT_TRUE(Traced().contains("msgbox 2986"));
  EXPECT_TRUE(FileExists(root_.work() + "/ENG102/Lexorin.mdb"));
  EXPECT_TRUE(f_->isEnabled());
  SetProgramFolder(QString());
}

}  // namespace
