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

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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
    if (c.fault.mode == service::FaultMode::NoAnswer) {
      EXPECT_TRUE(uploadqueue::Sending());
    }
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
// (and the sync waits for it) until the learner corrects the account, and
// the next round sends it with the corrected password. A row of another
// account keeps its own and is not held up.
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
  EXPECT_EQ(Received("Another learner."), 1);
  EXPECT_EQ(uploadqueue::PendingCount(), 1);

  // Saving the account starts a round of its own, which may deliver at
  // once: the log is cleared before it, so every post after is seen.
  svc->clearLog();
  ASSERT_TRUE(SaveLearnerAccount("A123", "pw"));
  EXPECT_TRUE(uploadqueue::DrainAndWait(gsCourseId));
  EXPECT_EQ(Received("Refused at first."), 1);
  EXPECT_EQ(Received("Another learner."), 1);
  QStringList sent;
  for (const auto& r : svc->log())
    if (r.page == "p_all_proc_sentence.asp") sent << r.value("pno") + "|" + r.value("pass");
  EXPECT_EQ(sent, (QStringList{"A123|pw"}));
}

// The server refusing the learner's account is told once, until the
// account changes; the attempts wait in the queue and go with the account
// the learner puts right.
TEST_F(UploadQueue, ARefusedAccountIsToldOnceAndItsUploadsWaitForTheRightOne) {
  enginefixture::Course course;
  course.root.pointServersAt(svc.baseUrl());
  const QString traceFile = course.root.traceToFile();
  auto told = [&] { return QString::fromUtf8(testenv::ReadFile(traceFile)).count("msgbox 58\n"); };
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
  // A sound queue that cannot take the upload (as on a full disk): the
  // attempt is not recorded either.
  ASSERT_TRUE(uploadqueue::EnsureQueue());
  ExecuteSql(uploadqueue::QueuePath(),
             "create trigger full before insert on uploadqueue begin select raise(abort, 'disk full'); end");
  const CheckResult r = Answer("She reads.");
  EXPECT_FALSE(r.recorded);
  EXPECT_TRUE(course.rows("select * from UserSntn").isEmpty());
  EXPECT_EQ(course.visited("Q0002"), "1");
}

namespace {
// Uploads of the fixture's learner and course, queued as the recording
// queues them, with sentences long enough to fill several pages.
QStringList QueueUploads(int n, const QString& tag, const QString& courseId = "C01", const QString& qcode = "Q0001") {
  QStringList sentences;
  auto db = Database::Create(gsTmpPath + "/scratch.mdb");
  EXPECT_TRUE(db && uploadqueue::Attach(*db));
  Transaction tx(*db);
  for (int i = 0; i < n; ++i) {
    uploadqueue::Upload u;
    u.pno = "A123";
    u.pass = "pw";
    u.courseId = courseId;
    u.qcode = qcode;
    u.flag = "3";
    u.sentence = QStringLiteral("Queued %1 %2 %3 ").arg(tag, courseId).arg(i) + QString(300, QChar('x')) + ".";
    EXPECT_TRUE(uploadqueue::Enqueue(*db, u));
    sentences << u.sentence;
  }
  EXPECT_TRUE(tx.commit());
  db->exec("DETACH DATABASE queue");
  return sentences;
}

QStringList DamagedQueues() {
  return QDir(gsTmpPath).entryList({"uploadqueue.mdb.damaged-*"}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}
}  // namespace

// A queue file that is damaged or cannot serve: while it cannot be read it
// counts as holding uploads, so the sync's guard refuses; the next attempt
// is recorded all the same; the file is set aside untouched and the learner
// told; the uploads that could be read of it go out. A kept file that may
// still hold uploads (a queue row's stamp is left in it) holds the sync
// back until the learner goes on without it, and stays beside the queue;
// one that holds none (garbage, zeros, a folder, an empty queue) holds
// back nothing.
TEST_F(UploadQueue, DamagedQueueFileIsSetAsideAndNoAttemptIsLost) {
  struct Case {
    const char* name;
    int rows;  // uploads queued before the damage
    std::function<void(const QString& path)> damage;
    bool readable;   // the queue can still be counted before it is mended
    bool holdsBack;  // the kept file may still hold uploads
    bool whole;      // every upload in it can be read
  };
  auto junk = [](int n) {
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i) bytes[i] = char((i * 7919 + 13) % 251);
    return bytes;
  };
  auto rewrite = [](const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  };
  auto overwriteHeader = [&](const QString& p) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(junk(4096));
  };
  const Case cases[] = {
      {"garbage", 40, [&](const QString& p) { rewrite(p, junk(4096)); }, false, false, false},
      {"folder", 40, [](const QString& p) {
         ASSERT_TRUE(QFile::remove(p));
         ASSERT_TRUE(QDir().mkdir(p));
       }, false, false, false},
      {"zeroed", 40, [&](const QString& p) { rewrite(p, QByteArray(QFileInfo(p).size(), '\0')); }, false, false, false},
      // Rows fill the file from its end: the first half holds none of them.
      {"half", 40, [](const QString& p) { ASSERT_TRUE(QFile::resize(p, QFileInfo(p).size() / 2)); }, false, false, false},
      {"last page lost", 40, [](const QString& p) { ASSERT_TRUE(QFile::resize(p, QFileInfo(p).size() - 4096)); },
       false, true, false},
      // Its first page lost: the rows behind it are there, but unreadable.
      {"header", 40, overwriteHeader, false, true, false},
      {"header of an empty queue", 0, overwriteHeader, false, false, false},
      // The file grown far past any queue (sparse): its uploads still read.
      {"huge", 40, [](const QString& p) { ASSERT_TRUE(QFile::resize(p, 2LL << 30)); }, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enginefixture::Course course;
    course.root.pointServersAt(svc.baseUrl());
    const QString trace = course.root.traceToFile();
    const QString queue = uploadqueue::QueuePath();
    const QStringList queued = QueueUploads(c.rows, c.name);
    c.damage(queue);
    const QByteArray damaged = QFileInfo(queue).isFile() && !c.readable ? testenv::ReadFile(queue) : QByteArray();

    // The sync's guard: nothing that cannot be read counts as empty.
    EXPECT_EQ(uploadqueue::PendingCountFor("A123", "C01"), c.readable ? c.rows : -1);
    if (!c.readable) {
      EXPECT_FALSE(uploadqueue::DrainAndWait("C01"));
    }
    for (const QString& q : queued) EXPECT_EQ(Received(q), 0);

    const QString answer = QStringLiteral("After the damage, %1.").arg(c.name);
    const CheckResult r = Answer(answer);
    WaitForRound();
    EXPECT_TRUE(r.recorded);
    EXPECT_EQ(course.rows("select Sentence from UserSntn"), QStringList{answer});
    // The next course load finds what the attempt did not trip over.
    CourseLoadHost host;
    LoadCourse("C01", QString(), host);
    WaitForRound();

    const QString traced = QString::fromUtf8(testenv::ReadFile(trace));
    EXPECT_FALSE(traced.contains("msgbox 1004"));
    EXPECT_TRUE(traced.contains(c.holdsBack ? "msgbox 1008" : "msgbox 1007")) << traced.toStdString();
    const QStringList aside = DamagedQueues();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(aside[0].endsWith(".unread"), c.holdsBack);
    const QString kept = gsTmpPath + "/" + aside[0];
    if (!damaged.isEmpty()) {
      EXPECT_EQ(testenv::ReadFile(kept), damaged);
    }
    EXPECT_EQ(QFileInfo(kept).isDir(), QString(c.name) == "folder");

    EXPECT_EQ(Received(answer), 1);
    int delivered = 0;
    for (const QString& q : queued) delivered += Received(q);
    if (c.whole) {
      EXPECT_EQ(delivered, queued.size());
    } else if (c.rows > 0) {
      EXPECT_LT(delivered, queued.size());
    }
    if (c.holdsBack) {
      // What could not be read may be anyone's uploads: no sync until the
      // learner goes on without them. The file stays for whoever wants to
      // read it, under a name that holds nothing back.
      EXPECT_EQ(uploadqueue::PendingCountFor("A123", "C01"), -1);
      EXPECT_FALSE(uploadqueue::DrainAndWait("C01"));
      EXPECT_EQ(uploadqueue::UnreadQueuesKept(), QStringList{kept});
      QString skipped;
      EXPECT_TRUE(uploadqueue::SkipUnreadQueue(kept, &skipped));
      EXPECT_TRUE(skipped.endsWith(".skipped"));
      EXPECT_EQ(testenv::ReadFile(skipped), damaged);
      EXPECT_FALSE(uploadqueue::UnreadQueueKept());
    }
    EXPECT_TRUE(uploadqueue::DrainAndWait("C01"));
    qunsetenv("LEXORIN_TRACE");
  }
}

// Going on without a kept queue never fails for want of a name: one taken
// (by anything) gets a number, and the kept file holds nothing back.
TEST(KeptQueue, ANameTakenForTheLetGoFileGetsANumber) {
  testenv::WorkRoot root;
  const QString kept = uploadqueue::QueuePath() + ".damaged-20261213-000000.unread";
  testenv::WriteFile(kept, "kept bytes");
  ASSERT_TRUE(QDir().mkpath(uploadqueue::QueuePath() + ".damaged-20261213-000000.skipped"));
  ASSERT_TRUE(uploadqueue::UnreadQueueKept());
  QString skipped;
  EXPECT_TRUE(uploadqueue::SkipUnreadQueue(kept, &skipped));
  EXPECT_TRUE(skipped.endsWith(".skipped-2")) << skipped.toStdString();
  EXPECT_EQ(testenv::ReadFile(skipped), "kept bytes");
  EXPECT_FALSE(uploadqueue::UnreadQueueKept());
}

// Two courses share the queue. A row the server refuses as it stands
// ("ERR_FIELDS") is kept, tried again and traced, but holds up neither the
// other course's rows nor the learner's other rows of its own course, and
// no sync waits for it; a busy server holds every row, and the sync waits.
TEST_F(UploadQueue, ARefusedRowHoldsBackNoOtherRowAndNoSync) {
  enginefixture::Course course;
  course.root.pointServersAt(svc.baseUrl());
  const QString trace = course.root.traceToFile();
  QueueUploads(1, "refused", "OTHER1", "");  // no exercise
  const QStringList mine = QueueUploads(2, "mine");
  QueueUploads(1, "refused", "C01", "");  // of the course that syncs
  const QStringList after = QueueUploads(1, "after");

  svc->setFault("p_all_proc_sentence.asp", {service::FaultMode::Busy, 0});
  EXPECT_FALSE(uploadqueue::DrainAndWait("C01"));
  EXPECT_EQ(uploadqueue::PendingCount(), 5);

  svc->clearFaults();
  EXPECT_TRUE(uploadqueue::DrainAndWait("C01"));
  for (const QString& s : mine + after) EXPECT_EQ(Received(s), 1) << s.left(12).toStdString();
  EXPECT_EQ(QueueRows("select courseId, qcode from uploadqueue order by seq"), (QStringList{"OTHER1|", "C01|"}));
  EXPECT_EQ(uploadqueue::DeliverableCountFor("A123", "C01"), 0);
  EXPECT_EQ(uploadqueue::PendingCountFor("A123", "C01"), 1);
  EXPECT_EQ(QString::fromUtf8(testenv::ReadFile(trace)).count("upload refused"), 2);

  // Tried again by the next round, still kept.
  svc->clearLog();
  uploadqueue::SendQueued();
  WaitForRound();
  int posts = 0;
  for (const auto& r : svc->log()) posts += r.page == "p_all_proc_sentence.asp";
  EXPECT_EQ(posts, 2);
  EXPECT_EQ(uploadqueue::PendingCount(), 2);
  qunsetenv("LEXORIN_TRACE");
}

// A drain in a process of its own, killed (SIGKILL) at each step of an
// upload, the first one and one well inside the queue, then run again to
// the end: nothing is lost, and only the upload whose reply was read but
// whose row was not yet removed reaches the server twice.
TEST_F(UploadQueue, AKillDuringADrainSendsAtMostOneUploadTwice) {
  const struct {
    const char* step;
    int seq;
    int duplicates;
  } cases[] = {{"sending", 1, 0},  {"replied", 1, 1},  {"removed", 1, 0},
               {"sending", 70, 0}, {"replied", 70, 1}, {"removed", 70, 0}};
  const QString child = QCoreApplication::applicationDirPath() + "/queue_drain_child";
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.step).arg(c.seq).toStdString());
    testenv::WorkRoot root;
    const QStringList queued = QueueUploads(100, QStringLiteral("kill %1 %2").arg(c.step).arg(c.seq));
    QProcess killed;
    killed.start(child, {root.path(), svc.baseUrl(), c.step, QString::number(c.seq)});
    ASSERT_TRUE(killed.waitForFinished(60000));
    EXPECT_EQ(killed.exitStatus(), QProcess::CrashExit);

    QProcess again;
    again.start(child, {root.path(), svc.baseUrl()});
    ASSERT_TRUE(again.waitForFinished(60000));
    EXPECT_EQ(again.exitCode(), 0);
    int duplicates = 0;
    for (const QString& s : queued) {
      const int copies = Received(s);
      EXPECT_GE(copies, 1) << s.left(20).toStdString();
      duplicates += qMax(0, copies - 1);
    }
    EXPECT_EQ(duplicates, c.duplicates);
    EXPECT_EQ(uploadqueue::PendingCount(), 0);
  }
}

// What a reply means for the upload, the round and the sync.
TEST_F(UploadQueue, RepliesThatMeanReceivedWaitingOrRefused) {
  using R = uploadqueue::UploadReply;
  struct Case {
    bool transport;
    int status;
    const char* body;
    R reply;
  } cases[] = {
      {true, 200, "OK_FINISH", R::Delivered},
      {true, 200, "<html><body>thanks</body></html>", R::Delivered},
      {true, 204, "", R::Delivered},
      {true, 200, "ERR_STORE", R::ServerAway},
      {true, 200, "  ERR_BUSY", R::ServerAway},
      {true, 500, "OK_FINISH", R::ServerAway},
      {true, 302, "", R::ServerAway},
      {false, 0, "", R::ServerAway},
      {true, 200, "ERR_PASS", R::AccountRefused},
      {true, 200, "ERR_FIELDS", R::RowRefused},
      {true, 200, "ERR_KEY", R::RowRefused},
  };
  for (const Case& c : cases) {
    HttpResponse res;
    res.ok = c.transport;
    res.status = c.status;
    res.body = c.body;
    EXPECT_EQ(uploadqueue::JudgeUploadReply(res), c.reply) << c.status << " " << c.body;
  }
}

}  // namespace
