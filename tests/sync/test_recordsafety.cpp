// The learner's records through the main window and the stand-in service
// when things go wrong: a damaged user database, a sentence holding the
// sync reply's separator, and a clean cut short by a kill or by a server
// that cannot be reached.
#include "dialogs/frmClassSelect.h"
#include "foundation/appforms.h"
#include "foundation/courserequests.h"
#include "foundation/globals.h"
#include "foundation/plan.h"
#include "foundation/settings.h"
#include "foundation/uploadqueue.h"
#include "foundation/userdb.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/maintenance.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "service/records.h"
#include "tests/support/testenv.h"
#include "tests/sync/fixture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using syncfixture::Rows;

namespace {

const QString kCourse = QStringLiteral("ENG101");

class RecordSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("LEXORIN_AUTOANSWER", "OK");
    RegisterMainWindowForms();
    RegisterCourseForms();
    root_.pointServersAt(svc_.baseUrl());
    gsEdition = "LXR";
    gsPno = "demo01";
    gsPassword = "demo";
    ASSERT_TRUE(root_.installBuiltCourse(kCourse));
    trace_ = root_.traceToFile();
  }
  void TearDown() override {
    CloseMain();
    RegisteredForms() = AppForms{};
    qunsetenv("LEXORIN_AUTOANSWER");
    qunsetenv("LEXORIN_TRACE");
  }
  frmMain* StartMain() { return syncfixture::StartMainOn(kCourse); }
  void CloseMain() { syncfixture::CloseMain(); }
  QString CourseFolder() const { return root_.work() + "/" + kCourse; }
  QString UserDb() const { return CourseFolder() + "/userData.mdb"; }
  QString CourseDb() const { return CourseFolder() + "/Lexorin.mdb"; }
  QString ConnUser() const { return "Data Source=" + UserDb() + ";"; }
  QString ConnCourse() const { return "Data Source=" + CourseDb() + ";"; }
  QString Traced() const { return QString::fromUtf8(testenv::ReadFile(trace_)); }
  QStringList LocalRecords() const {
    return Rows(UserDb(), "SELECT qcode, Sentence FROM UserSntn ORDER BY qcode, Sentence") +
           Rows(UserDb(), "SELECT sentence, errcode FROM errsentence ORDER BY sentence");
  }
  QStringList LocalProgress() const {
    return Rows(CourseDb(), "SELECT UNITID, VISITED FROM unittree WHERE VISITED <> '1' ORDER BY UNITID");
  }
  QStringList ServerProgress() {
    QStringList items;
    for (const QString& item : service::ProgressList(*svc_, "demo01", kCourse).split(',', Qt::SkipEmptyParts))
      if (!item.endsWith(":1")) items << QString(item).replace(u':', u'|');
    items.sort();
    return items;
  }
  QStringList DamagedCopies() const {
    return QDir(CourseFolder()).entryList({"userData.mdb.damaged-*"}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
  }
  // What another computer of the learner left on the server.
  void ServerHoldsRecords() {
    const QDateTime t(QDate(2013, 5, 3), QTime(9, 0, 0));
    service::StoreAttempt(*svc_, "demo01", kCourse, "E1Q4", "3", "", QStringLiteral("I’d like a cup of tea."), t);
    service::StoreAttempt(*svc_, "demo01", kCourse, "E1Q5", "2", "E0012", QStringLiteral("She like apples."), t);
  }
  bool Answer(frmMain* f, const QString& text) {
    f->txtInput->setText(text);
    f->PassStringToEngineLXR();
    return WaitUntil([] { return !uploadqueue::Sending(); }, 20000);
  }

  testenv::WorkRoot root_;
  testenv::LocalService svc_;
  QString trace_;
};

void Damage(const QString& path, qint64 at, qint64 length) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.seek(at));
  f.write(QByteArray(length, '\xA5'));
}

TEST(RecordSafetyUnit, QuickCheckFindsAHeaderOrPageDamage) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/userData.mdb";
  ASSERT_TRUE(CreateUserDatabase(path));
  EXPECT_TRUE(DatabaseIntact(path));
  EXPECT_TRUE(DatabaseIntact(dir.path() + "/missing.mdb"));
  QFile::copy(path, path + ".pages");
  Damage(path, 0, 32);
  QString detail;
  EXPECT_FALSE(DatabaseIntact(path, &detail));
  EXPECT_FALSE(detail.isEmpty());
  Damage(path + ".pages", 4096, 4096);  // the first table's page
  EXPECT_FALSE(DatabaseIntact(path + ".pages"));

  // A kill in the middle of a transaction leaves a journal: not damage.
  const QString killed = dir.path() + "/killed.mdb";
  ASSERT_TRUE(CreateUserDatabase(killed));
  {
    auto db = Database::Open(killed);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("PRAGMA cache_size = 1"));
    ASSERT_TRUE(db->exec("BEGIN"));
    for (int i = 0; i < 200; ++i)
      ASSERT_TRUE(db->exec("INSERT INTO UserSntn VALUES(?, 'E1Q1', ?, '2026-12-12 10:00:00')",
                           {QString::number(i), QString(300, QChar('a' + i % 26))}));
    ASSERT_TRUE(QFile::exists(killed + "-journal"));
    // What the disk holds at the kill.
    ASSERT_TRUE(QFile::copy(killed, dir.path() + "/copy.mdb"));
    ASSERT_TRUE(QFile::copy(killed + "-journal", dir.path() + "/copy.mdb-journal"));
  }
  EXPECT_TRUE(DatabaseIntact(dir.path() + "/copy.mdb"));
  EXPECT_EQ(Rows(dir.path() + "/copy.mdb", "SELECT count(*) FROM UserSntn"), QStringList{"0"});
}

// A damaged user database found at course load, or one that is no
// database of the learner's records at all (empty, a folder) or none at
// all: said plainly, kept aside, a fresh one made, the records and the
// error counters brought back by a sync although the progress agrees, and
// the next attempt recorded and delivered.
TEST_F(RecordSafety, DamagedUserDatabaseAtCourseLoadIsReplacedAndRefilled) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> damage;
    int keptAside;
  } cases[] = {
      {"header", [](const QString& p) { Damage(p, 0, 100); }, 1},
      {"pages", [](const QString& p) { Damage(p, 4096, 8192); }, 1},
      {"empty", [](const QString& p) { ASSERT_TRUE(QFile::resize(p, 0)); }, 1},
      {"folder", [](const QString& p) {
         ASSERT_TRUE(QFile::remove(p));
         ASSERT_TRUE(QDir().mkpath(p + "/inside"));
       }, 1},
      {"missing", [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerHoldsRecords();
    StartMain();
    const QStringList before = LocalRecords();
    ASSERT_EQ(before.size(), 2);
    CloseMain();
    c.damage(UserDb());
    ASSERT_FALSE(UserDatabaseProblem(UserDb()).isEmpty());
    QFile::remove(trace_);  // this case's notices only

    frmMain* f = StartMain();
    EXPECT_TRUE(Traced().contains("msgbox 1005"));
    EXPECT_EQ(DamagedCopies().size(), c.keptAside);
    EXPECT_TRUE(UserDatabaseProblem(UserDb()).isEmpty());
    EXPECT_EQ(LocalRecords(), before);  // the progress agreed, yet the sync ran
    EXPECT_EQ(Rows(UserDb(), "SELECT Errcode, times FROM mistakes"), QStringList{"E0012|1"});
    EXPECT_FALSE(UserRecordsNeedSync(kCourse));
    ASSERT_TRUE(gsNowNodeKey.startsWith("QUIZ_"));
    const QString qcode = gsNowNodeKey.mid(5);
    ASSERT_TRUE(Answer(f, "I am a student."));
    EXPECT_EQ(Rows(UserDb(), "SELECT Sentence FROM UserSntn WHERE qcode = '" + qcode + "'"),
              QStringList{"I am a student."});
    EXPECT_TRUE(Rows(UserDb(), "SELECT * FROM uploadqueue").isEmpty());
    EXPECT_EQ(service::SentenceRecordCount(*svc_, "demo01", kCourse), 2);
    CloseMain();
    // The next case starts from an empty server and a local copy out of step.
    for (const QString& old : DamagedCopies()) {
      QFile::remove(CourseFolder() + "/" + old);
      QDir(CourseFolder() + "/" + old).removeRecursively();
    }
    for (CleanKind k : {CleanKind::Errors, CleanKind::Sentences, CleanKind::Progress})
      ResetProgressOnServer(CleanTypeName(k), "demo01", kCourse);
    syncfixture::Exec(CourseDb(), "UPDATE unittree SET VISITED = '1'");
    QFile::remove(CourseFolder() + "/node.set");  // from the first exercise again
  }
}

// The file damaged or deleted while the course is open: the attempt goes
// into a fresh file and reaches the server; the next load brings the rest
// back.
TEST_F(RecordSafety, AttemptIsKeptWhenItsFileIsDamagedMeanwhile) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> damage;
    int keptAside;
  } cases[] = {
      {"damaged", [](const QString& p) { Damage(p, 0, 100); }, 1},
      {"deleted", [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(trace_);
    ServerHoldsRecords();
    frmMain* f = StartMain();
    ASSERT_EQ(gsNowNodeKey, "QUIZ_E1Q1");
    c.damage(UserDb());
    ASSERT_TRUE(Answer(f, "I am a student."));
    const QString traced = Traced();
    EXPECT_TRUE(traced.contains("engine check: user database:")) << traced.toStdString();
    EXPECT_FALSE(traced.contains("course database"));
    EXPECT_TRUE(traced.contains("msgbox 1005"));
    EXPECT_FALSE(traced.contains("msgbox 1004"));
    EXPECT_EQ(DamagedCopies().size(), c.keptAside);
    EXPECT_EQ(Rows(UserDb(), "SELECT qcode, Sentence FROM UserSntn"), QStringList{"E1Q1|I am a student."});
    EXPECT_TRUE(Rows(UserDb(), "SELECT * FROM uploadqueue").isEmpty());
    EXPECT_EQ(service::SentenceRecordCount(*svc_, "demo01", kCourse), 2);

    CloseMain();
    StartMain();
    EXPECT_EQ(LocalRecords(), (QStringList{"E1Q1|I am a student.", QStringLiteral("E1Q4|I’d like a cup of tea."),
                                           "She like apples.|E0012"}));
    CloseMain();
    // The next case starts from an empty server and the first exercise.
    for (const QString& old : DamagedCopies()) QFile::remove(CourseFolder() + "/" + old);
    for (CleanKind k : {CleanKind::Errors, CleanKind::Sentences, CleanKind::Progress})
      ResetProgressOnServer(CleanTypeName(k), "demo01", kCourse);
    syncfixture::Exec(CourseDb(), "UPDATE unittree SET VISITED = '1'");
    QFile::remove(CourseFolder() + "/node.set");
  }
}

// "<@>" separates the records of a sync reply: typed into the answer box
// (with or without Alt or AltGr held) it never reaches the record, and the
// records survive the sync whole.
TEST_F(RecordSafety, SentenceTypedWithTheSyncSeparatorSurvivesTheSync) {
  frmMain* f = StartMain();
  ASSERT_EQ(gsNowNodeKey, "QUIZ_E1Q1");
  f->txtInput->setFocus();
  f->txtInput->clear();
  QTest::keyClicks(f->txtInput, "I am <@>");
  for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::AltModifier),
                                     Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)}) {
    QTest::keyClick(f->txtInput, Qt::Key_Less, mods);
    QTest::keyClick(f->txtInput, Qt::Key_At, mods);
    QTest::keyClick(f->txtInput, Qt::Key_Greater, mods);
  }
  QTest::keyClicks(f->txtInput, " a student.");
  EXPECT_EQ(f->txtInput->text(), "I am a student.");
  QTest::keyClick(f->txtInput, Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return Traced().contains("engine check recorded"); }, 20000));
  ASSERT_TRUE(WaitUntil([] { return !uploadqueue::Sending(); }, 20000));

  // Text that reached the check some other way is cleaned before it is
  // recorded.
  ASSERT_TRUE(Answer(f, "He is a <@> teacher<<@>@>."));
  const QStringList before = LocalRecords();
  ASSERT_EQ(before.size(), 2);
  for (const QString& r : before) EXPECT_FALSE(r.contains("<@>")) << r.toStdString();

  EXPECT_TRUE(f->mnuSync_Click());
  PumpFor(1500);
  EXPECT_EQ(LocalRecords(), before);
  EXPECT_FALSE(Traced().contains("short records"));
}

// The order of a clean: the note, the server's reset (the local records
// still there), the plan memo for progress, then the local half and the
// note in one step. A server that fails leaves the local clean done and
// says so; a local step that fails keeps the note for the next load.
TEST_F(RecordSafety, CleanResetsTheServerFirstThenTheLocalRecordsWithTheNote) {
  syncfixture::Exec(UserDb(), "INSERT INTO UserSntn VALUES('1', 'E1Q1', 'I am Tom.', '2026-12-12 10:00:00')");
  syncfixture::Exec(CourseDb(), "UPDATE unittree SET VISITED = '3' WHERE UNITID = 'E1Q1'");
  QStringList calls;
  CleanServer server;
  server.reset = [&](const QString& type, const QString& pno, const QString& course) {
    calls << "reset " + type + " " + pno + " " + course + " notes " +
                 QString::number(PendingCleans(ConnUser()).size()) + " local " +
                 Rows(UserDb(), "SELECT count(*) FROM UserSntn").value(0) +
                 Rows(CourseDb(), "SELECT VISITED FROM unittree WHERE UNITID = 'E1Q1'").value(0);
    return QStringLiteral("OK");
  };
  server.memo = [&](const QString& act, const QString& memo, const QString&, const QString&) {
    calls << act + " " + memo;
    return QStringLiteral("OK");
  };
  auto plan = [&] {
    calls << "plan";
    return QStringLiteral("20@2026/12/12@2027/1/1");
  };

  CleanOutcome out = RunClean(CleanKind::Sentences, ConnUser(), ConnCourse(), "demo01", kCourse, server, plan);
  EXPECT_TRUE(out.ok && out.serverDone);
  out = RunClean(CleanKind::Progress, ConnUser(), ConnCourse(), "demo01", kCourse, server, plan);
  EXPECT_TRUE(out.ok && out.serverDone);
  EXPECT_EQ(calls, (QStringList{"reset sentence demo01 ENG101 notes 1 local 13", "reset progress demo01 ENG101 notes 1 local 03",
                                "plan", "PUT 20@2026/12/12@2027/1/1"}));
  EXPECT_EQ(Rows(UserDb(), "SELECT count(*) FROM UserSntn"), QStringList{"0"});
  EXPECT_EQ(Rows(CourseDb(), "SELECT DISTINCT VISITED FROM unittree"), QStringList{"1"});
  EXPECT_TRUE(PendingCleans(ConnUser()).isEmpty());

  // The server fails: cleared here all the same, and the caller is told.
  server.reset = [](const QString&, const QString&, const QString&) { return QStringLiteral("ERR_CONNECT_FAILED"); };
  out = RunClean(CleanKind::Errors, ConnUser(), ConnCourse(), "demo01", kCourse, server);
  EXPECT_TRUE(out.ok);
  EXPECT_FALSE(out.serverDone);
  EXPECT_TRUE(PendingCleans(ConnUser()).isEmpty());

  // The local step fails (the course database is gone): the note stays.
  ASSERT_TRUE(QFile::rename(CourseDb(), CourseDb() + ".away"));
  out = RunClean(CleanKind::Progress, ConnUser(), ConnCourse(), "", kCourse, server);
  EXPECT_FALSE(out.ok);
  ASSERT_EQ(PendingCleans(ConnUser()).size(), 1);
  EXPECT_EQ(PendingCleans(ConnUser())[0].kind, CleanKind::Progress);
}

// A kill between the steps of a clean leaves a note; the next course load
// finishes the clean as the menu does, the learner's queued attempt sent
// before the server's reset, so the local and the server copy agree and
// the attempt brings no cleared record back.
TEST_F(RecordSafety, CleanCutShortByAKillIsFinishedAtTheNextLoad) {
  struct Case {
    const char* name;
    CleanKind kind;
    bool serverDone;  // the kill came after the server's reset
  } cases[] = {
      {"errors before the server", CleanKind::Errors, false},
      {"errors after the server", CleanKind::Errors, true},
      {"sentences before the server", CleanKind::Sentences, false},
      {"sentences after the server", CleanKind::Sentences, true},
      {"progress before the server", CleanKind::Progress, false},
      {"progress after the server", CleanKind::Progress, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerHoldsRecords();
    syncfixture::Exec(CourseDb(), "UPDATE unittree SET VISITED = '1'");  // out of step: the load syncs
    StartMain();
    ASSERT_EQ(LocalRecords().size(), 2);
    ASSERT_EQ(LocalProgress(), (QStringList{"E1Q4|3", "E1Q5|2"}));
    CloseMain();

    // What the clean leaves on disk and on the server when it is killed,
    // with an attempt recorded and its upload still queued from before.
    {
      auto db = Database::Open(UserDb());
      ASSERT_TRUE(db && uploadqueue::Attach(*db));
      Transaction tx(*db);
      ASSERT_TRUE(db->exec("INSERT INTO errsentence VALUES('q1', 'He go to school.', 'E0012', '2026-12-12 10:00:00', 'N')"));
      uploadqueue::Upload u{0, "demo01", "demo", kCourse, "E1Q6", "2", QStringLiteral("He go to school."), "E0012"};
      ASSERT_TRUE(uploadqueue::Enqueue(*db, u));
      ASSERT_TRUE(tx.commit());
    }
    ASSERT_TRUE(NoteClean(c.kind, ConnUser(), "demo01"));
    if (c.serverDone) ResetProgressOnServer(CleanTypeName(c.kind), "demo01", kCourse);

    StartMain();
    EXPECT_EQ(uploadqueue::PendingCount(), 0);
    EXPECT_TRUE(PendingCleans(ConnUser()).isEmpty());
    const int serverSentences = service::SentenceRecordCount(*svc_, "demo01", kCourse);
    const int serverErrors = service::ErrorRecordCount(*svc_, "demo01", kCourse);
    EXPECT_EQ(Rows(UserDb(), "SELECT count(*) FROM UserSntn"), QStringList{QString::number(serverSentences)});
    EXPECT_EQ(Rows(UserDb(), "SELECT count(*) FROM errsentence"), QStringList{QString::number(serverErrors)});
    EXPECT_EQ(LocalProgress(), ServerProgress());
    switch (c.kind) {
      case CleanKind::Errors:
        EXPECT_EQ(serverErrors, 0);
        EXPECT_EQ(Rows(UserDb(), "SELECT count(*) FROM mistakes"), QStringList{"0"});
        break;
      case CleanKind::Sentences: EXPECT_EQ(serverSentences, 0); break;
      case CleanKind::Progress: EXPECT_TRUE(LocalProgress().isEmpty()); break;
    }
    CloseMain();
    // Start the next case from an empty server.
    for (CleanKind k : {CleanKind::Errors, CleanKind::Sentences, CleanKind::Progress})
      ResetProgressOnServer(CleanTypeName(k), "demo01", kCourse);
  }
}

// Clearing the progress restarts the plan on the server as well: the next
// load with the server up keeps the restarted plan.
TEST_F(RecordSafety, RestartedPlanStaysAfterTheNextLoad) {
  const QString oldMemo = "40@2013/5/3@2013/6/12";
  ASSERT_FALSE(SetMemoOnServer("PUT", oldMemo, "demo01", kCourse).startsWith("ERR"));
  frmMain* f = StartMain();
  auto plan = ReadPlanFile(PlanFilePath(kCourse));
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->start, "2013/5/3");

  f->mnuCleanSchedule_Click();
  const QDate today = QDate::currentDate();
  const QString todayText = today.toString("yyyy/M/d");
  CloseMain();
  StartMain();
  plan = ReadPlanFile(PlanFilePath(kCourse));
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->days, "40");
  EXPECT_EQ(plan->start, todayText);
  EXPECT_EQ(plan->end, today.addDays(40).toString("yyyy/M/d"));
  EXPECT_EQ(SetMemoOnServer("GET", "", "demo01", kCourse),
            "OK#40@" + todayText + "@" + today.addDays(40).toString("yyyy/M/d"));
  EXPECT_FALSE(Traced().contains("msgbox 2999"));
}

// A clean the server cannot take now (it is away) clears the records here
// and says so. Its reset waits in the upload queue behind the attempt
// queued before the clean and ahead of one made after it, and no sync runs
// before it has gone: the next load that reaches the server sends them in
// that order, so the cleared records stay cleared and the later attempt
// stays on the server and here.
TEST_F(RecordSafety, CleanCutShortByAnUnreachableServerIsFinishedAtALaterLoad) {
  struct Case {
    const char* name;
    CleanKind kind;
    void (frmMain::*command)();
    int queuedAfter;  // the attempts and the server requests waiting after the clean
  } cases[] = {
      {"errors", CleanKind::Errors, &frmMain::mnuCleanError_Click, 2},
      {"sentences", CleanKind::Sentences, &frmMain::mnuCleanRec_Click, 2},
      {"progress", CleanKind::Progress, &frmMain::mnuCleanSchedule_Click, 3},  // the plan memo too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerHoldsRecords();
    syncfixture::Exec(CourseDb(), "UPDATE unittree SET VISITED = '1'");  // out of step: the load syncs
    frmMain* f = StartMain();
    ASSERT_EQ(LocalRecords().size(), 2);

    // The server goes away with an attempt of before the clean still queued.
    svc_->setFault("p_getconn.asp", {service::FaultMode::Error, 0});
    {
      auto db = Database::Open(UserDb());
      ASSERT_TRUE(db && uploadqueue::Attach(*db));
      ASSERT_TRUE(db->exec("ATTACH DATABASE ? AS crs", {CourseDb()}));
      Transaction tx(*db);
      ASSERT_TRUE(db->exec("INSERT INTO errsentence VALUES('q1', 'He go to school.', 'E0012', '2026-12-12 10:00:00', 'N')"));
      ASSERT_TRUE(db->exec("UPDATE crs.unittree SET VISITED = '2' WHERE UNITID = 'E1Q6'"));
      uploadqueue::Upload u{0, "demo01", "demo", kCourse, "E1Q6", "2", QStringLiteral("He go to school."), "E0012"};
      ASSERT_TRUE(uploadqueue::Enqueue(*db, u));
      ASSERT_TRUE(tx.commit());
    }
    const int toldBefore = Traced().count("msgbox 2999");
    (f->*c.command)();
    EXPECT_EQ(Traced().count("msgbox 2999"), toldBefore + 1);
    EXPECT_TRUE(PendingCleans(ConnUser()).isEmpty());
    switch (c.kind) {
      case CleanKind::Errors: EXPECT_EQ(Rows(UserDb(), "SELECT count(*) FROM errsentence"), QStringList{"0"}); break;
      case CleanKind::Sentences: EXPECT_EQ(Rows(UserDb(), "SELECT count(*) FROM UserSntn"), QStringList{"0"}); break;
      case CleanKind::Progress: EXPECT_TRUE(LocalProgress().isEmpty()); break;
    }
    EXPECT_EQ(uploadqueue::PendingCountFor("demo01", kCourse), c.queuedAfter);
    // Nothing brings the cleared records back while the reset waits.
    EXPECT_FALSE(uploadqueue::DrainAndWait(kCourse));

    // An attempt after the clean, queued behind the reset.
    f->SelectNode(f->NodeByKey("QUIZ_E1Q1"));
    f->treMain_NodeClick(f->NodeByKey("QUIZ_E1Q1"));
    ASSERT_EQ(gsNowNodeKey, "QUIZ_E1Q1");
    ASSERT_TRUE(Answer(f, "I am a student."));
    EXPECT_EQ(uploadqueue::PendingCountFor("demo01", kCourse), c.queuedAfter + 1);
    CloseMain();

    // The server is back: the load sends all three in order, and a sync
    // after that brings back nothing the clean cleared.
    svc_->clearFaults();
    f = StartMain();
    ASSERT_TRUE(WaitUntil([] { return !uploadqueue::Sending(); }, 20000));
    EXPECT_EQ(uploadqueue::PendingCount(), 0);
    EXPECT_TRUE(f->mnuSync_Click());
    const int serverSentences = service::SentenceRecordCount(*svc_, "demo01", kCourse);
    const int serverErrors = service::ErrorRecordCount(*svc_, "demo01", kCourse);
    EXPECT_EQ(Rows(UserDb(), "SELECT count(*) FROM UserSntn"), QStringList{QString::number(serverSentences)});
    EXPECT_EQ(Rows(UserDb(), "SELECT count(*) FROM errsentence"), QStringList{QString::number(serverErrors)});
    EXPECT_EQ(LocalProgress(), ServerProgress());
    EXPECT_TRUE(LocalRecords().contains("E1Q1|I am a student."));
    switch (c.kind) {
      case CleanKind::Errors:
        EXPECT_EQ(serverErrors, 0);
        EXPECT_EQ(Rows(UserDb(), "SELECT count(*) FROM mistakes"), QStringList{"0"});
        break;
      case CleanKind::Sentences: EXPECT_EQ(serverSentences, 1); break;
      case CleanKind::Progress: EXPECT_EQ(LocalProgress(), QStringList{"E1Q1|3"}); break;
    }
    CloseMain();
    // Start the next case from an empty server.
    for (CleanKind k : {CleanKind::Errors, CleanKind::Sentences, CleanKind::Progress})
      ResetProgressOnServer(CleanTypeName(k), "demo01", kCourse);
  }
}

}  // namespace
