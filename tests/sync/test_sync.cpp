// Records synchronisation: reply parsing, the exchange with the stand-in
// service, and that a failure anywhere leaves every local record.
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "mainwindow/sync.h"
#include "service/records.h"
#include "tests/support/testenv.h"
#include "tests/sync/fixture.h"

#include <QSet>
#include <gtest/gtest.h>

using syncfixture::Rows;

namespace {

// Each case feeds one raw reply to ParseSyncRecords. A count of -1 means the parser returns no
// value, so the whole reply is rejected; 0 means the reply is accepted but holds no records. The
// first two fields and the date are taken from the ends of a record, so a sentence may itself hold
// "#". For example, "1#U1#Room #5 is # big.#2013/5/3" keeps "Room #5 is # big." whole and gets the
// date "2013-05-03 00:00:00".
TEST(SyncReply, RecordFieldsComeFromBothEndsAndShortRecordsAreSkipped) {
  struct Case {
    const char* reply;
    int count;  // -1: rejected
    // The fields default to empty, so rejected and empty cases list only the reply and the count.
    QString f0{}, f1{}, sentence{}, date{};
  };
  // Every accepted date comes out as "yyyy-MM-dd HH:mm:ss": "下午 03:04:05" becomes 15:04:05 and
  // "12:04 AM" becomes 00:04:00. A plain apostrophe comes out as a right quote. After an empty
  // piece between two "<@>" only one record is expected, while a single trailing "<@>" is ignored.
  // A bad first record such as "x#y" is skipped, but an impossible date such as 2013/2/30 rejects
  // the whole reply.
  const Case cases[] = {
      {"", 0},
      {"1#U1#I am here.#2013/5/3 10:11:12", 1, "1", "U1", "I am here.", "2013-05-03 10:11:12"},
      {"1#U1#Room #5 is # big.#2013/5/3", 1, "1", "U1", "Room #5 is # big.", "2013-05-03 00:00:00"},
      {"E01#7#It's Tom's.#2013-05-03 08:00:00<@>", 1, "E01", "7", "It’s Tom’s.", "2013-05-03 08:00:00"},
      {"1#U1#A.#2013/5/3<@>2#U2#B.#2013/5/4", 2, "1", "U1", "A.", "2013-05-03 00:00:00"},
      {"1#U1#A.#2013/5/3<@><@>2#U2#B.#2013/5/4", 1, "1", "U1", "A.", "2013-05-03 00:00:00"},
      {"1#U1##2013/5/3", 1, "1", "U1", "", "2013-05-03 00:00:00"},
      {"1#U1#A.#2013/5/3 下午 03:04:05", 1, "1", "U1", "A.", "2013-05-03 15:04:05"},
      {"1#U1#A.#2013/5/3 12:04 AM\r\n", 1, "1", "U1", "A.", "2013-05-03 00:04:00"},
      {"1#U1#A.#2013/5/3<@>\r\n", 1, "1", "U1", "A.", "2013-05-03 00:00:00"},     // trailing separator
      {"\r\n", 0},                                                              // a blank line only
      {"x#y<@>1#U1#A.#2013/5/3<@>2#U2", 1, "1", "U1", "A.", "2013-05-03 00:00:00"},  // short records skipped
      {"1#U1#A.#2013/2/30", -1},
      {"ERR_BUSY", -1},
      {" ERR_PARAM\r\n", -1},
      {"<html><body>#!garbled reply</body></html>", -1},  // no record in it at all
      {"1#U1#no date", -1},
      {"1#U1#A.#yesterday", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // The reply is decoded as UTF-8 so that the Chinese afternoon marker reaches the parser
    // intact.
    const auto recs = ParseSyncRecords(QString::fromUtf8(c.reply));
    // has_value separates a rejected reply from an accepted empty one, so both checks are needed.
    if (c.count < 0) {
      EXPECT_FALSE(recs.has_value());
      continue;
    }
    ASSERT_TRUE(recs.has_value());
    // An ASSERT failure returns from the whole test, so any cases after a wrong count are not run.
    ASSERT_EQ(recs->size(), c.count);
    // With no records, at(0) would be out of range, so the field checks are skipped.
    if (c.count == 0) continue;
    EXPECT_EQ(recs->at(0).field0, c.f0);
    EXPECT_EQ(recs->at(0).field1, c.f1);
    EXPECT_EQ(recs->at(0).sentence, c.sentence);
    EXPECT_EQ(recs->at(0).date, c.date);
  }
}

// Progress replies are "unit:state" items joined by commas. States 1 to 3 are counted, and 0 or 4
// are skipped. A piece without a colon is skipped when good items surround it. An empty piece ends
// the reading, so "U1:3,,U2:2" yields one item. A missing unit, a two-digit state, a lone "U1" or
// an error word rejects the reply.
TEST(SyncReply, ProgressItemsWithOtherStatesAreSkipped) {
  struct Case {
    const char* reply;
    int count;  // -1: rejected
  };
  const Case cases[] = {{"", 0},
                        {"U1:3,U2:2,U3:1", 3},
                        {"U1:3,,U2:2", 1},
                        {"U1:3,", 1},
                        {"U1:3,\r\n", 1},
                        {"U1:3,U2:0,U3:2", 2},  // another state: U2 stays "1"
                        {"U1:4", 0},
                        {"U1:3,U1,U2:2", 2},    // a piece that is no item is skipped
                        {"ERR_BUSY", -1},
                        {":3", -1},
                        {"U1:33", -1},
                        {"U1", -1},
                        {"<html><body>#!garbled reply</body></html>", -1},
                        {"ERR_CONNECT_FAILED", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const auto items = ParseSyncProgress(QString::fromUtf8(c.reply));
    if (c.count < 0) {
      EXPECT_FALSE(items.has_value());
      continue;
    }
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(items->size(), c.count);
  }
}

// Each test gets a fresh service and work root as members. SetConnStrings runs after the course is
// made, and Sync passes the gsConnUser and gsConnCourse connection strings on to ApplySyncData.
class SyncExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    root.pointServersAt(svc.baseUrl());
    gsPno = "demo01";
    gsCourseId = "ENG101";
    syncfixture::MakeCourse(root.path(), "ENG101", "英文句型入門");
    SetConnStrings();
    userDb = root.path() + "/Lexorin/ENG101/userData.mdb";
    courseDb = root.path() + "/Lexorin/ENG101/Lexorin.mdb";
    // What this computer holds before the sync.
    syncfixture::Exec(userDb, "INSERT INTO UserSntn VALUES ('L1', 'U3', 'Local only.', '2012-01-01 00:00:00')");
    syncfixture::Exec(userDb, "INSERT INTO errsentence VALUES ('L2', 'local error', 'E9', '2012-01-01 00:00:00', 'N')");
    // The local state is one sentence, one error record, and U3 marked '3', so any replacement or
    // reset shows in LocalState.
    syncfixture::Exec(courseDb, "UPDATE unittree SET VISITED = '3' WHERE UNITID = 'U3'");
  }
  // Four attempts go to the server. The one from "other" must never reach demo01's records. The
  // two error attempts at t+60 and t+120 become the 10:12:12 and 10:13:12 error rows.
  void StoreServerRecords() {
    const QDateTime t(QDate(2013, 5, 3), QTime(10, 11, 12));
    service::StoreAttempt(*svc, "demo01", "ENG101", "U1", "3", "", "Room #5 is big.", t);
    service::StoreAttempt(*svc, "demo01", "ENG101", "U2", "2", "E01", "It’s a book #2 .", t.addSecs(60));
    service::StoreAttempt(*svc, "demo01", "ENG101", "U10", "2", "E02", "He go.", t.addSecs(120));
    service::StoreAttempt(*svc, "other", "ENG101", "U1", "3", "", "Not mine.", t);
  }
  // The && means ApplySyncData never runs when the fetch fails, and error is filled by whichever
  // step failed.
  bool Sync(QString* error = nullptr) {
    const auto data = FetchSyncData(error);
    return data && ApplySyncData(gsConnUser, gsConnCourse, *data, error);
  }
  // Each query is ordered, so two snapshots of an unchanged state compare equal.
  QStringList LocalState() {
    return Rows(userDb, "SELECT id, qcode, Sentence, date FROM UserSntn ORDER BY id") +
           Rows(userDb, "SELECT * FROM errsentence ORDER BY id") +
           Rows(courseDb, "SELECT UNITID, VISITED FROM unittree ORDER BY UNITID");
  }

  testenv::LocalService svc;
  testenv::WorkRoot root;
  QString userDb, courseDb;
};

// After the sync, the local-only rows L1 and L2 are gone. U3, which was '3' here but is not in the
// server's progress, is back at '1'.
TEST_F(SyncExchange, ServerRecordsAndProgressReplaceTheLocalOnes) {
  StoreServerRecords();
  QString error;
  ASSERT_TRUE(Sync(&error)) << error.toStdString();
  EXPECT_EQ(Rows(userDb, "SELECT qcode, Sentence, date FROM UserSntn ORDER BY date"),
            QStringList{"U1|Room #5 is big.|2013-05-03 10:11:12"});
  EXPECT_EQ(Rows(userDb, "SELECT sentence, errcode, date, fromserver FROM errsentence ORDER BY date"),
            (QStringList{"It’s a book #2 .|E01|2013-05-03 10:12:12|Y", "He go.|E02|2013-05-03 10:13:12|Y"}));
  // Listed units take their state, every other unit is open again.
  EXPECT_EQ(Rows(courseDb, "SELECT UNITID, VISITED FROM unittree ORDER BY UNITID"),
            (QStringList{"R0001|1", "U0|1", "U1|3", "U10|2", "U2|2", "U3|1"}));
  // The sentence request carries frompno, the error request does not.
  int okRequests = 0;
  // Only requests to the sync page are counted. Exactly one of them, the tp=ok request, carries
  // frompno.
  for (const auto& r : svc->log()) {
    if (r.page != "p_all_sync_client.asp") continue;
    EXPECT_EQ(r.has("frompno"), r.value("tp") == "ok");
    okRequests += r.value("tp") == "ok";
  }
  EXPECT_EQ(okRequests, 1);
}

TEST_F(SyncExchange, ApostropheInARecordIsStoredAsRightQuote) {
  // A record holding a plain apostrophe reaches the program as sent.
  svc->addPage("p_all_sync_client.asp", [](const service::Request& r) {
    // Only the tp=ok request gets a record; every other request to this page gets an empty reply.
    return service::Reply::Text(r.value("tp") == "ok" ? QStringLiteral("9#U1#Don't stop.#2013/5/3 1:2:3")
                                                      : QString());
  });
  ASSERT_TRUE(Sync());
  EXPECT_EQ(Rows(userDb, "SELECT Sentence FROM UserSntn"), QStringList{"Don’t stop."});
}

TEST_F(SyncExchange, FailureAtAnyStepLeavesEveryLocalRecord) {
  StoreServerRecords();
  const QStringList before = LocalState();
  // The 8 rows are one sentence, one error record and six unit rows: R0001, U0, U1, U10, U2 and
  // U3.
  ASSERT_EQ(before.size(), 8);
  struct Case {
    const char* page;
    service::FaultMode mode;
  };
  const Case faults[] = {{"p_all_getprogress.asp", service::FaultMode::Error},
                         {"p_all_getprogress.asp", service::FaultMode::Busy},
                         {"p_all_getprogress.asp", service::FaultMode::Drop},
                         {"p_all_sync_client.asp", service::FaultMode::Malformed},
                         {"p_all_sync_client.asp", service::FaultMode::Busy}};
  for (const Case& c : faults) {
    SCOPED_TRACE(std::string(c.page) + " " + std::to_string(int(c.mode)));
    // The second value of the fault is passed as 0 here, as in every other use in these tests.
    svc->setFault(c.page, {c.mode, 0});
    EXPECT_FALSE(Sync());
    // The fault is cleared before the comparison, so the next case starts on a healthy service.
    svc->clearFaults();
    EXPECT_EQ(LocalState(), before);
  }
}

// An accepted exchange replaces the local sentences even when the sentence reply is empty, and it
// resets every unlisted unit to '1'. In the second case, for example, "Local only." is gone and U3
// goes from '3' to '1'. A rejected reply or a failed request leaves both tables as they were.
TEST_F(SyncExchange, OddRepliesAreSkippedAndUnusableExchangesChangeNothing) {
  struct Case {
    const char* name;
    const char* ok;        // sentence records reply
    const char* err;       // error records reply
    const char* progress;  // progress reply
    service::FaultMode fault;  // on p_all_sync_client.asp
    bool applied;
    QStringList sentences, units;
  };
  const QStringList untouched = {"Local only."};
  const QStringList untouchedUnits = {"R0001|1", "U0|1", "U1|1", "U10|1", "U2|1", "U3|3"};
  const Case cases[] = {
      {"trailing separator", "1#U1#Good one.#2013/5/3 1:2:3<@>\r\n", "", "U1:3,\r\n", service::FaultMode::None, true,
       {"Good one."}, {"R0001|1", "U0|1", "U1|3", "U10|1", "U2|1", "U3|1"}},
      {"short record among good ones", "1#U1#A.#2013/5/3<@>only#two<@>2#U2#B.#2013/5/4", "", "",
       service::FaultMode::None, true, {"A.", "B."}, {"R0001|1", "U0|1", "U1|1", "U10|1", "U2|1", "U3|1"}},
      {"U2:0 among good items", "", "", "U1:3,U2:0,U10:2", service::FaultMode::None, true, {},
       {"R0001|1", "U0|1", "U1|3", "U10|2", "U2|1", "U3|1"}},
      {"ERR reply", "ERR_BUSY", "", "U1:3", service::FaultMode::None, false, untouched, untouchedUnits},
      {"ERR progress reply", "", "", "ERR_PNO", service::FaultMode::None, false, untouched, untouchedUnits},
      {"HTTP 500", "", "", "U1:3", service::FaultMode::Error, false, untouched, untouchedUnits},
      {"unreadable date", "1#U1#A.#2013/13/45", "", "", service::FaultMode::None, false, untouched, untouchedUnits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the same local state.
    syncfixture::Exec(userDb, "DELETE FROM UserSntn");
    syncfixture::Exec(userDb, "INSERT INTO UserSntn VALUES ('L1', 'U3', 'Local only.', '2012-01-01 00:00:00')");
    // The CASE sets U3 to '3' and every other unit to '1', which matches untouchedUnits.
    syncfixture::Exec(courseDb, "UPDATE unittree SET VISITED = CASE WHEN UNITID = 'U3' THEN '3' ELSE '1' END");
    const QString ok = QString::fromUtf8(c.ok), err = QString::fromUtf8(c.err);
    const QString progress = QString::fromUtf8(c.progress);
    // addPage replaces the previous case's handlers. The lambdas capture copies of the reply
    // strings, so they stay valid after this iteration ends.
    svc->addPage("p_all_sync_client.asp", [ok, err](const service::Request& r) {
      return service::Reply::Text(r.value("tp") == "ok" ? ok : err);
    });
    svc->addPage("p_all_getprogress.asp", [progress](const service::Request&) { return service::Reply::Text(progress); });
    svc->clearFaults();
    // Faults are cleared at 395 first, so only the cases that name one fail the sync page.
    if (c.fault != service::FaultMode::None) svc->setFault("p_all_sync_client.asp", {c.fault, 0});
    EXPECT_EQ(Sync(), c.applied);
    EXPECT_EQ(Rows(userDb, "SELECT Sentence FROM UserSntn ORDER BY Sentence"), c.sentences);
    EXPECT_EQ(Rows(courseDb, "SELECT UNITID, VISITED FROM unittree ORDER BY UNITID"), c.units);
  }
  svc->clearFaults();
}

// The first part checks that a failure late in the user database, after its deletes and inserts,
// undoes all of them. The second part checks that a failing course database also leaves the user
// database untouched.
TEST_F(SyncExchange, FailingStatementRollsBackBothDatabases) {
  StoreServerRecords();
  // The second error record cannot be stored: the user database refuses
  // it after the deletes and the sentence inserts already ran.
  syncfixture::Exec(userDb,
                    "CREATE TRIGGER refuse BEFORE INSERT ON errsentence WHEN NEW.errcode = 'E02' "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const QStringList before = LocalState();
  EXPECT_FALSE(Sync());
  EXPECT_EQ(LocalState(), before);

  // A course database that cannot take the unit states: nothing changes
  // in the user database either.
  syncfixture::Exec(userDb, "DROP TRIGGER refuse");
  // Without a unittree table, writing the unit states is the step that fails.
  syncfixture::Exec(courseDb, "ALTER TABLE unittree RENAME TO unittree_gone");
  const QStringList userBefore = Rows(userDb, "SELECT * FROM UserSntn") + Rows(userDb, "SELECT * FROM errsentence");
  EXPECT_FALSE(Sync());
  EXPECT_EQ(Rows(userDb, "SELECT * FROM UserSntn") + Rows(userDb, "SELECT * FROM errsentence"), userBefore);
}

TEST_F(SyncExchange, LongProgressListReachesEveryUnit) {
  // More units than one update statement takes.
  QStringList items;
  // Unit Xi gets state i % 3 + 1, so states 1, 2 and 3 each go to 150 of the 450 units.
  for (int i = 1; i <= 450; ++i) {
    const QString id = QString("X%1").arg(i);
    syncfixture::Exec(courseDb, "INSERT INTO unittree VALUES (?, 'U0', ?, '1', '', '1')", {id, id});
    items << id + ":" + QString::number(i % 3 + 1);
  }
  svc->addPage("p_all_getprogress.asp", [items](const service::Request&) {
    return service::Reply::Text(items.join(','));
  });
  ASSERT_TRUE(Sync());
  EXPECT_EQ(Rows(courseDb, "SELECT VISITED, count(*) FROM unittree WHERE UNITID LIKE 'X%' GROUP BY VISITED"),
            (QStringList{"1|150", "2|150", "3|150"}));
  // X449 gives 449 % 3 = 2, so state 3; X450 gives 0, so state 1. These last units show the tail
  // of the list was applied.
  EXPECT_EQ(Rows(courseDb, "SELECT VISITED FROM unittree WHERE UNITID IN ('X449', 'X450')"), (QStringList{"3", "1"}));
}

TEST_F(SyncExchange, ManyRecordsGetDistinctIds) {
  for (int i = 0; i < 400; ++i)
    service::StoreAttempt(*svc, "demo01", "ENG101", "U1", "3", i % 2 ? "" : "E01", QString("Sentence %1.").arg(i));
  ASSERT_TRUE(Sync());
  const QStringList ids = Rows(userDb, "SELECT id FROM UserSntn") + Rows(userDb, "SELECT id FROM errsentence");
  EXPECT_EQ(ids.size(), 400);
  // Building a set drops duplicates, so 400 here means no id repeats across the two tables.
  EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 400);
}

TEST_F(SyncExchange, ImportMergesTheSecondAccountFirst) {
  service::StoreAttempt(*svc, "demo01", "ENG101", "U1", "2", "E01", "Mine wrong.");
  service::StoreAttempt(*svc, "second", "ENG101", "U1", "3", "", "From the other account.");
  service::StoreAttempt(*svc, "second", "ENG101", "U2", "2", "E02", "Other error.");
  // gsFromPno names the account whose records come in along with demo01's own.
  gsFromPno = "second";
  ASSERT_TRUE(Sync());
  EXPECT_EQ(Rows(userDb, "SELECT Sentence FROM UserSntn"), QStringList{"From the other account."});
  EXPECT_EQ(Rows(userDb, "SELECT sentence FROM errsentence ORDER BY sentence"),
            (QStringList{"Mine wrong.", "Other error."}));
  // U1 ends at '3' from the second account, not at '2' from demo01's own attempt.
  EXPECT_EQ(Rows(courseDb, "SELECT VISITED FROM unittree WHERE UNITID IN ('U1', 'U2') ORDER BY UNITID"),
            (QStringList{"3", "2"}));
  EXPECT_EQ(service::SentenceRecordCount(*svc, "demo01", "ENG101"), 1);
}

}  // namespace
