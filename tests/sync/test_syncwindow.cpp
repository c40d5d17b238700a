// Sync through the main window: the silent sync of a course load, the
// menu command's questions and notices, and two work folders of one
// learner kept in step through the stand-in service.
#include "dialogs/account.h"
#include "dialogs/frmAccount.h"
#include "dialogs/frmClassSelect.h"
#include "foundation/appforms.h"
#include "foundation/catalogue.h"
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "foundation/requests.h"
#include "foundation/settings.h"
#include "foundation/uploadqueue.h"
#include "mainwindow/frmMain.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "service/records.h"
#include "tests/support/testenv.h"
#include "tests/sync/fixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

using syncfixture::Rows;

namespace {

// One learner's computer: a work root with the demo course installed.
struct Computer {
  testenv::WorkRoot root;
  QString work, trace;
  explicit Computer(const QString& serverBase) {
    root.pointServersAt(serverBase);
    gsEdition = "LXR";
    gsPno = "demo01";
    gsPassword = "demo";
    work = root.work();
    root.installBuiltCourse("ENG101");
    trace = root.traceToFile();
  }
  QString userDb() const { return work + "/ENG101/userData.mdb"; }
  QString courseDb() const { return work + "/ENG101/Lexorin.mdb"; }
  QString queueDb() const { return uploadqueue::QueuePath(); }
  QString Trace() const { return QString::fromUtf8(testenv::ReadFile(trace)); }
  QStringList Records() const {
    return Rows(userDb(), "SELECT qcode, Sentence, date FROM UserSntn ORDER BY date") +
           Rows(userDb(), "SELECT sentence, errcode, date, fromserver FROM errsentence ORDER BY date");
  }
};

class SyncWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("LEXORIN_AUTOANSWER", "OK");
    RegisterMainWindowForms();
    RegisterCourseForms();
  }
  void TearDown() override {
    CloseMain();
    RegisteredForms() = AppForms{};
    qunsetenv("LEXORIN_AUTOANSWER");
    qunsetenv("LEXORIN_TRACE");
  }
  frmMain* StartMain() { return syncfixture::StartMainOn("ENG101"); }
  void CloseMain() { syncfixture::CloseMain(); }
  int SyncRequests() {
    int n = 0;
    for (const auto& r : svc->log()) n += r.page == "p_all_sync_client.asp";
    return n;
  }
  testenv::LocalService svc;
};

TEST_F(SyncWindow, LoadSyncsOnceThenTheMenuAsksAndFailuresChangeNothing) {
  Computer pc(svc.baseUrl());
  const QDateTime t(QDate(2013, 5, 3), QTime(9, 0, 0));
  service::StoreAttempt(*svc, "demo01", "ENG101", "E1Q10", "3", "", "It's room #10, isn’t it?", t);
  service::StoreAttempt(*svc, "demo01", "ENG101", "E1Q1", "2", "E0001", "He go # to school.", t.addSecs(60));
  // This computer thinks E1Q1 is done and holds a record the server lost.
  syncfixture::Exec(pc.courseDb(), "UPDATE unittree SET VISITED = '3' WHERE UNITID = 'E1Q1'");
  syncfixture::Exec(pc.userDb(), "INSERT INTO UserSntn VALUES ('1', 'E1Q2', 'Old.', '2012-01-01 00:00:00')");

  frmMain* f = StartMain();
  // One silent sync, then the reload filled the tree without a second.
  EXPECT_EQ(SyncRequests(), 2);
  EXPECT_FALSE(gbSilentSync);
  EXPECT_EQ(f->NodeCount(), 18);
  EXPECT_TRUE(f->isEnabled());
  EXPECT_EQ(pc.Records(), (QStringList{"E1Q10|It’s room #10, isn’t it?|2013-05-03 09:00:00",
                                       "He go # to school.|E0001|2013-05-03 09:01:00|Y"}));
  EXPECT_EQ(Rows(pc.courseDb(), "SELECT UNITID, VISITED FROM unittree WHERE VISITED <> '1' ORDER BY UNITID"),
            (QStringList{"E1Q1|2", "E1Q10|3"}));
  EXPECT_TRUE(pc.Trace().contains("msgbox 50"));
  EXPECT_FALSE(pc.Trace().contains("msgbox 51"));
  const QStringList synced = pc.Records();

  // A manual sync asks first; cancelled, nothing is sent.
  qputenv("LEXORIN_AUTOANSWER", "CANCEL");
  EXPECT_FALSE(f->mnuSync_Click());
  EXPECT_TRUE(pc.Trace().contains("msgbox 51"));
  EXPECT_EQ(SyncRequests(), 2);

  // The server fails on the last of the three requests: every local
  // record stays, the learner hears that the sync failed, never "50".
  qputenv("LEXORIN_AUTOANSWER", "OK");
  service::StoreAttempt(*svc, "demo01", "ENG101", "E1Q2", "3", "", "New on the server.");
  svc->setFault("p_all_getprogress.asp", {service::FaultMode::Error, 0});
  const int fiftyBefore = pc.Trace().count("msgbox 50");
  EXPECT_FALSE(f->mnuSync_Click());
  PumpFor(1500);
  EXPECT_EQ(pc.Records(), synced);
  EXPECT_TRUE(pc.Trace().contains("msgbox 54"));
  EXPECT_EQ(pc.Trace().count("msgbox 50"), fiftyBefore);
  EXPECT_TRUE(f->isEnabled());
  svc->clearFaults();

  // While a sync runs no second one starts, and a reload that never comes
  // (its timer stopped) does not hold the sync for ever.
  bool secondStarted = true;
  QTimer::singleShot(300, f, [&] {
    secondStarted = f->mnuSync_Click();
    f->tmrReloadClassWaitProc->stop();
  });
  const int requestsBefore = SyncRequests();
  EXPECT_TRUE(f->SyncProcess(true));
  EXPECT_FALSE(secondStarted);
  EXPECT_EQ(SyncRequests(), requestsBefore + 2);
  EXPECT_TRUE(f->isEnabled());
  PumpFor(1500);

  // Without an account the sync explains that one is needed.
  gsPno.clear();
  EXPECT_FALSE(f->mnuSync_Click());
  EXPECT_TRUE(pc.Trace().contains("msgbox 55"));

  // The account window is reachable from the Setup menu.
  QAction* account = f->findChild<QAction*>("mnuAccount");
  ASSERT_NE(account, nullptr);
  account->trigger();
  EXPECT_TRUE(frmAccountInstance::IsLoaded());
  EXPECT_TRUE(WaitUntil([] { return !frmAccountInstance::IsLoaded(); }, 5000));
}

TEST_F(SyncWindow, RecordsMadeOnOneComputerAppearOnTheOtherAfterSync) {
  {
    // First computer: two attempts recorded here and uploaded as the
    // attempt upload posts them.
    Computer first(svc.baseUrl());
    auto upload = [&](const char* qcode, const char* flag, const char* errcode, const QString& s) {
      const ServerReply r = PostPage(gsMainServerURL, "p_all_proc_sentence.asp",
                                     {{"softcode", gsSoftCode}, {"pno", gsPno}, {"pass", gsPassword},
                                      {"courseId", "ENG101"}, {"qcode", qcode}, {"flag", flag},
                                      {"errcode", errcode}, {"s", s}});
      ASSERT_TRUE(r.ok);
    };
    upload("E1Q4", "3", "", QStringLiteral("I’d like a cup of tea."));
    upload("E1Q5", "2", "E0012", QStringLiteral("She like # apples."));
  }
  Computer second(svc.baseUrl());
  EXPECT_TRUE(second.Records().isEmpty());
  frmMain* f = StartMain();
  EXPECT_EQ(f->NodeCount(), 18);
  const QStringList records = second.Records();
  ASSERT_EQ(records.size(), 2);
  EXPECT_TRUE(records[0].startsWith(QStringLiteral("E1Q4|I’d like a cup of tea.|")));
  EXPECT_TRUE(records[1].startsWith(QStringLiteral("She like # apples.|E0012|")));
  EXPECT_TRUE(records[1].endsWith("|Y"));
  EXPECT_EQ(Rows(second.courseDb(), "SELECT UNITID, VISITED FROM unittree WHERE VISITED <> '1' ORDER BY UNITID"),
            (QStringList{"E1Q4|3", "E1Q5|2"}));

  // The next start finds the progress in step and does not sync again.
  CloseMain();
  const int before = SyncRequests();
  StartMain();
  EXPECT_EQ(SyncRequests(), before);
}

TEST_F(SyncWindow, OfflineAnswerSurvivesTheSyncAndReachesTheServer) {
  Computer pc(svc.baseUrl());
  frmMain* f = StartMain();
  ASSERT_EQ(gsNowNodeKey, "QUIZ_E1Q1");
  // The upload page fails: the answer is recorded here and waits.
  svc->setFault("p_all_proc_sentence.asp", {service::FaultMode::Drop, 0});
  f->txtInput->setText("I am a student.");
  f->PassStringToEngineLXR();
  ASSERT_TRUE(WaitUntil([] { return !uploadqueue::Sending(); }, 20000));
  EXPECT_EQ(Rows(pc.queueDb(), "SELECT qcode, s FROM uploadqueue"), QStringList{"E1Q1|I am a student."});

  // Another computer moved the server's progress on, so the next load
  // syncs. While the upload still fails, that sync gives way without a
  // word and changes nothing.
  service::SetUnitProgress(*svc, "demo01", "ENG101", "E1Q5", "3");
  CloseMain();
  const int syncsBefore = SyncRequests();
  StartMain();
  ASSERT_TRUE(WaitUntil([] { return !uploadqueue::Sending(); }, 20000));
  EXPECT_EQ(SyncRequests(), syncsBefore);
  EXPECT_FALSE(pc.Trace().contains("msgbox 56"));
  EXPECT_FALSE(pc.Trace().contains("msgbox 54"));
  EXPECT_EQ(Rows(pc.userDb(), "SELECT qcode, Sentence FROM UserSntn"), QStringList{"E1Q1|I am a student."});

  // A sync asked for now says why it cannot run, and changes nothing.
  EXPECT_FALSE(frmMainInstance::Get()->mnuSync_Click());
  EXPECT_TRUE(pc.Trace().contains("msgbox 56"));
  EXPECT_EQ(SyncRequests(), syncsBefore);

  // The page is back: the next load sends the answer first, then syncs,
  // and the answer comes back from the server.
  svc->clearFaults();
  CloseMain();
  StartMain();
  EXPECT_EQ(SyncRequests(), syncsBefore + 2);
  EXPECT_TRUE(Rows(pc.queueDb(), "SELECT * FROM uploadqueue").isEmpty());
  EXPECT_EQ(service::SentenceRecordCount(*svc, "demo01", "ENG101"), 1);
  EXPECT_EQ(Rows(pc.userDb(), "SELECT qcode, Sentence FROM UserSntn"), QStringList{"E1Q1|I am a student."});
  EXPECT_EQ(Rows(pc.courseDb(), "SELECT UNITID, VISITED FROM unittree WHERE VISITED <> '1' ORDER BY UNITID"),
            (QStringList{"E1Q1|3", "E1Q5|3"}));
}

// A password the upload page refuses holds every sync ("56") while the
// answer waits; corrected in the account window, the next sync sends the
// answer with the new password and runs.
TEST_F(SyncWindow, WrongPasswordHoldsTheSyncUntilTheAccountWindowCorrectsIt) {
  Computer pc(svc.baseUrl());
  ASSERT_TRUE(SaveLearnerAccount("demo01", "wrong"));
  frmMain* f = StartMain();
  ASSERT_EQ(gsNowNodeKey, "QUIZ_E1Q1");
  f->txtInput->setText("I am a student.");
  f->PassStringToEngineLXR();
  ASSERT_TRUE(WaitUntil([] { return !uploadqueue::Sending(); }, 20000));
  EXPECT_EQ(Rows(pc.queueDb(), "SELECT qcode, pass FROM uploadqueue"), QStringList{"E1Q1|wrong"});
  EXPECT_FALSE(f->mnuSync_Click());
  EXPECT_TRUE(pc.Trace().contains("msgbox 56"));
  EXPECT_EQ(service::SentenceRecordCount(*svc, "demo01", "ENG101"), 0);

  QAction* account = f->findChild<QAction*>("mnuAccount");
  ASSERT_NE(account, nullptr);
  account->trigger();
  ASSERT_TRUE(frmAccountInstance::IsLoaded());
  frmAccount* w = frmAccountInstance::Get();
  EXPECT_EQ(w->txtPno->text(), "demo01");
  w->txtPassword->setText("demo");
  // The corrected account sends the held upload itself; the sync then
  // finds nothing of the learner's waiting.
  svc->clearLog();
  w->cmdOK_Click();
  EXPECT_TRUE(WaitUntil([] { return !frmAccountInstance::IsLoaded(); }, 5000));
  EXPECT_EQ(gsPassword, "demo");
  EXPECT_EQ(SetFileValue(gsSetupSetFile, "R", "password", ""), "demo");

  EXPECT_TRUE(f->mnuSync_Click());
  EXPECT_EQ(SyncRequests(), 2);
  EXPECT_TRUE(Rows(pc.queueDb(), "SELECT * FROM uploadqueue").isEmpty());
  EXPECT_EQ(service::SentenceRecordCount(*svc, "demo01", "ENG101"), 1);
  QStringList passwords;
  for (const auto& r : svc->log())
    if (r.page == "p_all_proc_sentence.asp") passwords << r.value("pass");
  EXPECT_EQ(passwords, QStringList{"demo"});
}

// A damaged queue never holds the sync for good. A kept file that may
// still hold uploads is named in the notice and in the sync's question:
// kept, it holds the sync back; let go, it stays beside the queue under a
// name that holds nothing back, and no later sync asks again. A damaged
// queue that held no upload asks nothing.
TEST_F(SyncWindow, ADamagedQueueNeverHoldsTheSyncForGood) {
  struct Case {
    const char* name;
    int rows;  // the learner's uploads in the queue when it was damaged
    const char* moved[2];  // units the server's progress moves on, one for each synced load
  };
  const Case cases[] = {{"with uploads", 3, {"E1Q5", "E1Q6"}}, {"without uploads", 0, {"E1Q7", "E1Q8"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Computer pc(svc.baseUrl());
    {
      auto db = Database::Create(gsTmpPath + "/scratch.mdb");
      ASSERT_TRUE(db && uploadqueue::Attach(*db));
      for (int i = 0; i < c.rows; ++i)
        ASSERT_TRUE(uploadqueue::Enqueue(*db, {0, "demo01", "demo", "ENG101", "E1Q2", "3", QStringLiteral("Lost %1.").arg(i), ""}));
      db->exec("DETACH DATABASE queue");
    }
    {
      // The queue's first page lost: what lies behind it cannot be read.
      QFile queue(pc.queueDb());
      ASSERT_TRUE(queue.open(QIODevice::ReadWrite));
      queue.write(QByteArray(4096, 'x'));
    }
    // The server's progress moved on: each load syncs.
    service::SetUnitProgress(*svc, "demo01", "ENG101", c.moved[0], "3");
    const int syncsBefore = SyncRequests();
    auto asked = [&] { return pc.Trace().count("msgbox 57"); };
    auto kept = [] { return QDir(gsTmpPath).entryList({"uploadqueue.mdb.damaged-*"}, QDir::Files); };

    if (c.rows > 0) {
      // Kept: the course loads, the sync does not run.
      qputenv("LEXORIN_AUTOANSWER", "CANCEL");
      StartMain();
      EXPECT_TRUE(pc.Trace().contains("msgbox 1008"));
      EXPECT_EQ(asked(), 1);
      EXPECT_EQ(SyncRequests(), syncsBefore);
      ASSERT_EQ(kept().size(), 1);
      const QString unread = gsTmpPath + "/" + kept().first();
      EXPECT_TRUE(unread.endsWith(".unread"));
      EXPECT_EQ(uploadqueue::ShownQueueFile(), unread);
      for (const char* id : {"1008", "57"}) EXPECT_TRUE(MessageText(id).contains(unread)) << id;
      CloseMain();
      qputenv("LEXORIN_AUTOANSWER", "OK");
    }
    StartMain();
    EXPECT_TRUE(pc.Trace().contains(c.rows > 0 ? "msgbox 1008" : "msgbox 1007"));
    EXPECT_EQ(asked(), c.rows > 0 ? 2 : 0);
    EXPECT_EQ(SyncRequests(), syncsBefore + 2);
    EXPECT_EQ(Rows(pc.courseDb(), QStringLiteral("SELECT VISITED FROM unittree WHERE UNITID = '%1'").arg(c.moved[0])), QStringList{"3"});
    ASSERT_EQ(kept().size(), 1);
    EXPECT_EQ(kept().first().endsWith(".skipped"), c.rows > 0);
    EXPECT_FALSE(uploadqueue::UnreadQueueKept());

    // The next load that syncs asks nothing.
    CloseMain();
    service::SetUnitProgress(*svc, "demo01", "ENG101", c.moved[1], "3");
    StartMain();
    EXPECT_EQ(asked(), c.rows > 0 ? 2 : 0);
    EXPECT_EQ(SyncRequests(), syncsBefore + 4);
    EXPECT_EQ(Rows(pc.courseDb(), QStringLiteral("SELECT VISITED FROM unittree WHERE UNITID = '%1'").arg(c.moved[1])), QStringList{"3"});
    CloseMain();
    qunsetenv("LEXORIN_TRACE");
  }
}

}  // namespace
