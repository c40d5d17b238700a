// The upload queue: every recorded attempt reaches the stand-in service
// exactly once, whatever the upload page does meanwhile and even when the
// program ends between the record and its upload.
#include "dialogs/account.h"
#include "dialogs/courseload.h"
#include "exercise/enginecheck.h"
#include "foundation/globals.h"
#include "foundation/requests.h"
#include "foundation/uploadqueue.h"
#include "platform/pump.h"
#include "tests/engine/enginefixture.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace enginecheck;

namespace {

struct QuietWindow : ICheckWindow {
  void showProgress() override {}
  void setChecking(bool) override {}
  void stopHintFlash() override {}
  void startEngineTicks() override {}
  void stopEngineTicks() override {}
  int engineTicks() const override { return 0; }
  void showResultPage(const QString&) override {}
  void setTreeIcon(int, int, int) override {}
  void setTreeNowSelect(int) override {}
  void afterCheck() override {}
  void openNextNode() override {}
  void backToAnswer() override {}
  void showStatus(const QString&) override {}
};

class UploadQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("LEXORIN_AUTOANSWER", "OK");
    // The course fixture's learner, known to the stand-in: the upload page
    // refuses unknown accounts.
    service::SetAccount(*svc, "A123", "pw");
    // A silent page gives up after a second instead of half a minute.
    SetRequestTimeouts(1000, 1500);
  }
  void TearDown() override {
    WaitUntil([] { return !uploadqueue::Sending(); }, 20000);
    svc->clearFaults();
    SetRequestTimeouts(0, 0);
    qunsetenv("LEXORIN_AUTOANSWER");
  }
  // Answers the open exercise (Q0002) with a sentence the local verdict
  // accepts, so that only the upload talks to the server.
  CheckResult Answer(const QString& sentence, std::function<void()> sendQueued = {}) {
    CheckDeps deps;
    deps.localVerdict = [](const QString&) { return QStringLiteral("OK|4|x"); };
    deps.sendQueued = std::move(sendQueued);
    QuietWindow window;
    return RunSentenceCheck(window, sentence, deps);
  }
  static QStringList QueueRows(const QString& sql) { return testenv::QueryRows(uploadqueue::QueuePath(), sql); }
  static void WaitForRound() { ASSERT_TRUE(WaitUntil([] { return !uploadqueue::Sending(); }, 20000)); }
  // Attempts of this sentence the stand-in has stored.
  int Received(const QString& sentence) {
    std::lock_guard<std::recursive_mutex> lock(svc->dbMutex());
    Recordset rs = Recordset::Query(svc->db(), "SELECT count(*) FROM engine_attempts WHERE sentence = ?", {sentence});
    return rs.Field(0).toInt();
  }

  testenv::LocalService svc;
};

TEST_F(UploadQueue, EveryFaultOfTheUploadPageEndsInExactlyOneDelivery) {
  struct Case {
    const char* name;
    service::Fault fault;
    // A garbled 2xx reply counts as received: the page ran and the reply
    // has no fixed form. Every other fault keeps the upload queued.
    bool keptDuringFault;
  };
  const Case cases[] = {
      {"error", {service::FaultMode::Error, 0}, true},
      {"malformed", {service::FaultMode::Malformed, 0}, false},
      {"busy", {service::FaultMode::Busy, 0}, true},
      {"no answer", {service::FaultMode::NoAnswer, 3000}, true},
      {"dropped", {service::FaultMode::Drop, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enginefixture::Course course;
    course.root.pointServersAt(svc.baseUrl());
    const QString sentence = QStringLiteral("Fault %1 = 100% 好.").arg(c.name);
    svc->setFault("p_all_proc_sentence.asp", c.fault);

    const CheckResult r = Answer(sentence);
    // The check ended without waiting for the upload: a silent page still
    // holds it.
    if (c.fault.mode == service::FaultMode::NoAnswer) EXPECT_TRUE(uploadqueue::Sending());
    WaitForRound();
    ASSERT_TRUE(r.recorded);
    EXPECT_EQ(course.rows("select Sentence from UserSntn"), QStringList{sentence});
    EXPECT_EQ(uploadqueue::PendingCount(), c.keptDuringFault ? 1 : 0);
    EXPECT_EQ(Received(sentence), c.keptDuringFault ? 0 : 1);

    // Asked again while the fault lasts: still nothing lost, nothing sent twice.
    uploadqueue::SendQueued();
    WaitForRound();
    EXPECT_EQ(uploadqueue::PendingCount(), c.keptDuringFault ? 1 : 0);

    svc->clearFaults();
    EXPECT_TRUE(uploadqueue::DrainAndWait(gsCourseId));
    EXPECT_EQ(Received(sentence), 1);
    // Nothing is left to send again.
    uploadqueue::SendQueued();
    WaitForRound();
    EXPECT_EQ(Received(sentence), 1);
    EXPECT_TRUE(QueueRows("select * from uploadqueue").isEmpty());
  }
}

TEST_F(UploadQueue, OldestFirstAndTheFieldsOfTheUpload) {
  enginefixture::Course course;
  course.root.pointServersAt(svc.baseUrl());
  svc->setFault("p_getconn.asp", {service::FaultMode::Drop, 0});  // offline
  gsNowNodeKey = "QUIZ_Q0002";
  Answer("First.");
  gsNowNodeKey = "QUIZ_Q0003";
  Answer("Second.");
  WaitForRound();
  EXPECT_EQ(QueueRows("select qcode, flag, s from uploadqueue order by seq"),
            (QStringList{"Q0002|3|First.", "Q0003|3|Second."}));
  svc->clearFaults();
  svc->clearLog();
  ASSERT_TRUE(uploadqueue::DrainAndWait(gsCourseId));
  QList<service::Request> posts;
  for (const auto& r : svc->log())
    if (r.page == "p_all_proc_sentence.asp") posts << r;
  ASSERT_EQ(posts.size(), 2);
  EXPECT_EQ(posts[0].value("s"), "First.");
  EXPECT_EQ(posts[1].value("s"), "Second.");
  QStringList names;
  for (const auto& f : posts[0].fields) names << f.first;
  EXPECT_EQ(names, (QStringList{"softcode", "key", "pno", "pass", "courseId", "qcode", "flag", "errcode", "s"}));
  EXPECT_EQ(posts[0].value("pass"), "pw");
  EXPECT_EQ(posts[0].value("courseId"), "C01");
}

TEST_F(UploadQueue, EndingBetweenTheRecordAndItsUploadLosesNothing) {
  const QString sentence = QStringLiteral("He goes home.");
  {
    enginefixture::Course course;
    course.root.pointServersAt(svc.baseUrl());
    // The program ends right after the attempt was committed: the upload
    // never starts.
    const CheckResult r = Answer(sentence, [] {});
    ASSERT_TRUE(r.recorded);
    EXPECT_EQ(Received(sentence), 0);
    EXPECT_EQ(uploadqueue::PendingCount(), 1);

    // The next start: the globals as a new process has them, then the
    // course load.
    const QString pno = gsPno, pass = gsPassword;
    ResetGlobalsForTest();
    gsSoftCode = "lxr";
    gsAppFolder = "Lexorin";
    gsEdition = "LXR";
    gsTmpPath = course.root.path();
    gsSetupSetFile = gsTmpPath + "/Lexorin/setup.set";
    gsRegistrySetFile = gsTmpPath + "/synteq/registry.set";
    gsPno = pno;
    gsPassword = pass;
    course.root.pointServersAt(svc.baseUrl());
    CourseLoadHost host;
    LoadCourse("C01", QString(), host);
    WaitForRound();
    EXPECT_EQ(Received(sentence), 1);
    EXPECT_EQ(course.rows("select Sentence from UserSntn"), QStringList{sentence});
    EXPECT_EQ(uploadqueue::PendingCount(), 0);
  }
}

// The page refuses a wrong password for ever: the queue holds the attempt
// until the learner corrects the account, and the next round sends it with
// the corrected password. A row of another account keeps its own.
TEST_F(UploadQueue, ACorrectedPasswordReleasesWhatAWrongOneHeld) {
  enginefixture::Course course;
  course.root.pointServersAt(svc.baseUrl());
  service::SetAccount(*svc, "B456", "theirs");
  gsPassword = "wrong";
  Answer("Refused at first.");
  WaitForRound();
  ExecuteSql(uploadqueue::QueuePath(),
             "insert into uploadqueue (pno, pass, courseId, qcode, flag, errcode, s, queued)"
             " values ('B456', 'theirs', 'C01', 'Q0003', '3', '', 'Another learner.', '2026-01-01 00:00:00')");
  EXPECT_EQ(QueueRows("select pno, pass, s from uploadqueue order by seq"),
            (QStringList{"A123|wrong|Refused at first.", "B456|theirs|Another learner."}));
  EXPECT_FALSE(uploadqueue::DrainAndWait(gsCourseId));
  EXPECT_EQ(Received("Refused at first."), 0);
  EXPECT_EQ(uploadqueue::PendingCount(), 2);

  ASSERT_TRUE(SaveLearnerAccount("A123", "pw"));
  svc->clearLog();
  EXPECT_TRUE(uploadqueue::DrainAndWait(gsCourseId));
  EXPECT_EQ(Received("Refused at first."), 1);
  EXPECT_EQ(Received("Another learner."), 1);
  QStringList sent;
  for (const auto& r : svc->log())
    if (r.page == "p_all_proc_sentence.asp") sent << r.value("pno") + "|" + r.value("pass");
  EXPECT_EQ(sent, (QStringList{"A123|pw", "B456|theirs"}));
}

// The server refusing the learner's account is told once, until the
// account changes; the attempts wait in the queue and go with the account
// the learner puts right.
TEST_F(UploadQueue, ARefusedAccountIsToldOnceAndItsUploadsWaitForTheRightOne) {
  enginefixture::Course course;
  course.root.pointServersAt(svc.baseUrl());
  const QString traceFile = course.root.traceToFile();
  auto told = [&] { return QString::fromUtf8(testenv::ReadFile(traceFile)).count("msgbox 57\n"); };
  gsPassword = "mistyped";
  Answer("Refused once.");
  WaitForRound();
  EXPECT_TRUE(WaitUntil([&] { return told() == 1; }, 3000));
  Answer("Refused twice.");
  WaitForRound();
  PumpFor(400);
  EXPECT_EQ(told(), 1);
  EXPECT_EQ(uploadqueue::PendingCount(), 2);
  EXPECT_EQ(Received("Refused once."), 0);

  ASSERT_TRUE(SaveLearnerAccount("A123", "pw"));  // sends the queue itself
  EXPECT_TRUE(WaitUntil([] { return uploadqueue::PendingCount() == 0; }, 10000));
  EXPECT_EQ(Received("Refused once."), 1);
  EXPECT_EQ(Received("Refused twice."), 1);
  EXPECT_EQ(told(), 1);
  qunsetenv("LEXORIN_TRACE");
}

// An upload queued under an account number the server does not know (one
// typed wrong, then corrected) is refused for ever; it stays queued, but
// the learner's own uploads behind it still go out and the sync may run.
// The refused row was queued by an earlier version in the course's own
// records: the course load moves it to the queue database first.
TEST_F(UploadQueue, AnotherAccountsRefusedUploadHoldsNothingUp) {
  enginefixture::Course course;
  course.root.pointServersAt(svc.baseUrl());
  course.execUser("create table if not exists uploadqueue (seq integer primary key autoincrement, pno text, pass text,"
                  " courseId text, qcode text, flag text, errcode text, s text, queued text)");
  course.execUser("insert into uploadqueue (pno, pass, courseId, qcode, flag, errcode, s, queued)"
                  " values ('NOSUCH', 'x', 'C01', 'Q0003', '3', '', 'Typed under a wrong number.', '2026-01-01 00:00:00')");
  ASSERT_TRUE(uploadqueue::MigrateCourseQueue(gsConnUser));
  gsPno = "a123";  // the same account, typed in lower case
  Answer("Mine after it.");
  EXPECT_TRUE(uploadqueue::DrainAndWait(gsCourseId));
  EXPECT_EQ(Received("Mine after it."), 1);
  EXPECT_EQ(QueueRows("select pno, s from uploadqueue"), (QStringList{"NOSUCH|Typed under a wrong number."}));
}

// Rows an earlier version queued in a course's userData.mdb move to the
// owner-only queue database in the work root, in their order, and leave
// no password behind in the course folder, which pages can read.
TEST_F(UploadQueue, QueuedRowsMoveOutOfTheCourseFolder) {
  enginefixture::Course course;
  course.execUser("create table uploadqueue (seq integer primary key autoincrement, pno text, pass text,"
                  " courseId text, qcode text, flag text, errcode text, s text, queued text)");
  for (const char* s : {"One.", "Two.", "Three."})
    ExecuteSql(gsConnUser,
               "insert into uploadqueue (pno, pass, courseId, qcode, flag, errcode, s, queued)"
               " values ('A123', 'Secret-Pass-42', 'C01', 'Q0002', '3', '', ?, '2026-01-01 00:00:00')",
               {QString::fromLatin1(s)});
  ASSERT_TRUE(uploadqueue::MigrateCourseQueue(gsConnUser));
  EXPECT_EQ(QueueRows("select pass, s from uploadqueue order by seq"),
            (QStringList{"Secret-Pass-42|One.", "Secret-Pass-42|Two.", "Secret-Pass-42|Three."}));
  EXPECT_TRUE(course.rows("select name from sqlite_master where name = 'uploadqueue'").isEmpty());
  QFile user(course.folder + "/userData.mdb");
  ASSERT_TRUE(user.open(QIODevice::ReadOnly));
  EXPECT_FALSE(user.readAll().contains("Secret-Pass-42"));
  EXPECT_FALSE(uploadqueue::QueuePath().startsWith(course.folder));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(uploadqueue::QueuePath()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing left to move: a second load changes nothing.
  ASSERT_TRUE(uploadqueue::MigrateCourseQueue(gsConnUser));
  EXPECT_EQ(uploadqueue::PendingCount(), 3);
}

// The move is one transaction: a queue database that cannot take the rows
// leaves them where they were.
TEST_F(UploadQueue, AFailedMoveKeepsTheRowsInTheCourse) {
  enginefixture::Course course;
  course.execUser("create table uploadqueue (seq integer primary key autoincrement, pno text, pass text,"
                  " courseId text, qcode text, flag text, errcode text, s text, queued text)");
  course.execUser("insert into uploadqueue (pno, s) values ('A123', 'Kept.')");
  Database::Create(uploadqueue::QueuePath())->execScript("create table uploadqueue (seq integer primary key, pno text)");
  EXPECT_FALSE(uploadqueue::MigrateCourseQueue(gsConnUser));
  EXPECT_EQ(course.rows("select pno, s from uploadqueue"), QStringList{"A123|Kept."});
  EXPECT_TRUE(QueueRows("select * from uploadqueue").isEmpty());
}

TEST_F(UploadQueue, RecordAndUploadAreWrittenTogetherOrNotAtAll) {
  enginefixture::Course course;
  course.root.pointServersAt(svc.baseUrl());
  // The queue cannot take the upload: the attempt is not recorded either.
  Database::Create(uploadqueue::QueuePath())->execScript("create table uploadqueue (seq integer primary key, pno text)");
  const CheckResult r = Answer("She reads.");
  EXPECT_FALSE(r.recorded);
  EXPECT_TRUE(course.rows("select * from UserSntn").isEmpty());
  EXPECT_EQ(course.visited("Q0002"), "1");
}

TEST_F(UploadQueue, RepliesThatMeanReceived) {
  struct Case {
    bool transport;
    int status;
    const char* body;
    bool delivered;
  } cases[] = {
      {true, 200, "OK_FINISH", true},
      {true, 200, "<html><body>thanks</body></html>", true},
      {true, 204, "", true},
      {true, 200, "ERR_STORE", false},
      {true, 200, "  ERR_BUSY", false},
      {true, 500, "OK_FINISH", false},
      {true, 302, "", false},
      {false, 0, "", false},
  };
  for (const Case& c : cases) {
    HttpResponse res;
    res.ok = c.transport;
    res.status = c.status;
    res.body = c.body;
    EXPECT_EQ(uploadqueue::Delivered(res), c.delivered) << c.status << " " << c.body;
  }
}

}  // namespace
