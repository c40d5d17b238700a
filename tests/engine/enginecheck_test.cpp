// The web-engine check without windows: reply, request, exchange loop,
// recording, upload and links.
#include "exercise/enginecheck.h"
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "platform/big5.h"
#include "platform/db.h"
#include "tests/engine/enginefixture.h"
#include "tests/support/testenv.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace enginecheck;

namespace {

// Each row gives a raw engine reply and what ParseEngineReply must make of it. A verdict needs an
// exact "OK_" prefix, a class of 0, 1 or 2, and a code for classes 1 and 2. Fields split on '#'
// and are trimmed, so the page is always the third field even when more follow. Class 0 reads its
// code as "0" even when the field is empty.
TEST(EngineReply, Table) {
  struct Case {
    const char* reply;
    bool answered;
    const char* cls;
    const char* code;
    const char* page;
  };
  const Case cases[] = {
      {"OK_0##p_engine_result.asp?id=3#He goes<@> home.", true, "0", "0", "p_engine_result.asp?id=3"},
      {"OK_1#041001#r/1.htm#I eat a apple.", true, "1", "041001", "r/1.htm"},
      {"OK_2# 031001 # r/2.htm ", true, "2", "031001", "r/2.htm"},
      {"OK_2#!031001#extra#r/2.htm", true, "2", "!031001", "extra"},  // reduced later by GetEngineErrCode
      {"OK_0", true, "0", "0", ""},                                     // missing fields read as ""
      // Never a verdict: not "OK_", a class outside 0..2, a fault without a code.
      {"ERR_BUSY", false, "", "", ""},
      {"ok_1#041001#r.htm", false, "", "", ""},
      {" OK_1#041001#r.htm", false, "", "", ""},
      {"OK_3#041001#r.htm", false, "", "", ""},
      {"OK_#041001#r.htm", false, "", "", ""},
      {"OK_1##r.htm", false, "", "", ""},
      {"OK_2#  #r.htm", false, "", "", ""},
      {"OK_1#!!!#r.htm", false, "", "", ""},
      {"<html><body>#!garbled reply</body></html>", false, "", "", ""},
  };
  // Every field is compared, unanswered rows included, so a reply that is not a verdict must leave
  // all three strings empty.
  for (const Case& c : cases) {
    const EngineAnswer a = ParseEngineReply(QString::fromUtf8(c.reply));
    EXPECT_EQ(a.answered, c.answered) << c.reply;
    EXPECT_EQ(a.cls, QString::fromUtf8(c.cls)) << c.reply;
    EXPECT_EQ(a.errCode, QString::fromUtf8(c.code)) << c.reply;
    EXPECT_EQ(a.pagePath, QString::fromUtf8(c.page)) << c.reply;
  }
}

// The counter sits behind a shared_ptr because the lambda is captured by value; every copy of the
// returned source then advances one common index, cycling through values.
RandomSource Fixed(std::vector<double> values) {
  auto i = std::make_shared<size_t>(0);
  return [values, i] { return values[(*i)++ % values.size()]; };
}

// The expected strings fit two numbers from 1 to 49 followed by their sum, each written as two
// digits: 0.25 gives 13, 0.5 gives 25, and 13 + 25 is 38.
TEST(EngineRequest, TokenDigits) {
  EXPECT_EQ(MakeRequestToken(Fixed({0.25, 0.5})), "132538");   // 13, 25, 38
  EXPECT_EQ(MakeRequestToken(Fixed({0.0, 0.0})), "010102");     // leading zeros kept
  EXPECT_EQ(MakeRequestToken(Fixed({0.999, 0.999})), "494998");  // both at their top
}

// Blanks at both ends and inside, an apostrophe, Chinese text and '+' check the checksum and the
// encoding of s together.
TEST(EngineRequest, BodyFieldsInOrder) {
  const QString sentence = QStringLiteral(" I'm in 台北+ ");
  const QByteArray body =
      BuildEngineRequestBody("A123", sentence, "3", MakeRequestToken(Fixed({0.25, 0.5})), "Q0002");
  auto md5 = [](const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex(); };
  // The checksum is taken over the sentence's Big5 bytes with every blank dropped, while s keeps
  // the blanks and is percent-encoded byte by byte.
  const QByteArray big5NoBlanks = QByteArray("I'min") + QByteArray::fromHex("a578a55f") + "+";
  const QByteArray expected = "key=quillmarigold&pno=A123&pnomd5=" + md5("A123") + "&checksum=" +
                              md5(big5NoBlanks) + "&p1=beta&p2=3&p3=132538&cidx=Q0002" +
                              "&s=%20I%27m%20in%20%A5x%A5_%2B%20";
  EXPECT_EQ(body, expected);
  // The service reads back exactly the sentence that was checked.
  const auto fields = service::Service::ParseForm(body);
  // Nine fields are key, pno, pnomd5, checksum, p1, p2, p3, cidx and s; the last must decode back
  // to the sentence with its blanks.
  ASSERT_EQ(fields.size(), 9);
  EXPECT_EQ(fields.last().second, sentence);
}

// ---- the exchange loop ----------------------------------------------------

struct FakeTransport : IEngineTransport {
  std::function<bool(int)> onlineAt = [](int) { return true; };
  std::function<ServerReply(int)> checkAt = [](int) { return ServerReply{true, "OK_1#041001#r.htm"}; };
  int locates = 0, onlines = 0, checks = 0;
  int maxTimeout = 0;
  QString locate(int ms) override {
    ++locates;
    maxTimeout = qMax(maxTimeout, ms);
    return "http://engine.test/";
  }
  bool online(int ms) override {
    maxTimeout = qMax(maxTimeout, ms);
    return onlineAt(onlines++);
  }
  ServerReply check(const QByteArray&, int ms) override {
    maxTimeout = qMax(maxTimeout, ms);
    return checkAt(checks++);
  }
};

// Counts timeouts of a running timer; RunEngineExchange reads the count as its tick clock.
struct Ticker {
  int ticks = 0;
  QTimer timer;
  explicit Ticker(int ms) {
    timer.setInterval(ms);
    timer.setTimerType(Qt::PreciseTimer);  // a coarse timer may tick up to 5% early
    QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
    timer.start();
  }
};

class EngineExchange : public ::testing::Test {
 protected:
  testenv::WorkRoot root;
  // The third value, 200 ms, is the request timeout that every call must stay within.
  ExchangeTiming timing{30, 20, 200, 50};  // 30 ticks of 20 ms, turns every 50 ms
};

TEST_F(EngineExchange, SilentEngineGivesUpAtTheTickLimit) {
  gsWebEngineURL = "http://engine.test/";
  FakeTransport t;
  t.checkAt = [](int) { return ServerReply{false, {}}; };
  Ticker tick(timing.tickMs);
  QElapsedTimer clock;
  clock.start();
  const ExchangeResult r = RunEngineExchange("body", [&] { return tick.ticks; }, timing, t);
  EXPECT_FALSE(r.answered);
  // 30 ticks of 20 ms (the clock keeps the limit when the timer lags).
  EXPECT_GE(clock.elapsed(), 570);
  EXPECT_LT(clock.elapsed(), 3000);
  // Paced: about one turn per 50 ms over 600 ms, not a busy loop.
  EXPECT_GE(r.turns, 5);
  EXPECT_LE(r.turns, 16);
  EXPECT_EQ(t.locates, 0);  // the engine stayed online
  EXPECT_LE(t.maxTimeout, timing.requestTimeoutMs);
}

// Trace: online, check busy; offline, locate; offline, locate; online, check busy; online, check
// answered. That gives five turns, two locator calls and three checks.
TEST_F(EngineExchange, LocatorOnlyAfterFailedConnectionTest) {
  gsWebEngineURL = "http://old.test/";
  FakeTransport t;
  t.onlineAt = [](int n) { return n != 1 && n != 2; };  // online, offline twice, online again
  t.checkAt = [](int n) { return n < 2 ? ServerReply{true, "ERR_BUSY"} : ServerReply{true, "OK_2#031001#r.htm"}; };
  Ticker tick(timing.tickMs);
  const ExchangeResult r = RunEngineExchange("body", [&] { return tick.ticks; }, timing, t);
  ASSERT_TRUE(r.answered);
  EXPECT_EQ(r.answer.cls, "2");
  EXPECT_EQ(r.turns, 5);       // busy, offline, offline, busy, answered
  EXPECT_EQ(r.locatorAsks, 2);  // after each failed test, not on every turn
  EXPECT_EQ(gsWebEngineURL, "http://engine.test/");
}

// With no address the locator runs before the first connection test, and one turn answers.
TEST_F(EngineExchange, NoAddressAsksTheLocatorFirst) {
  gsWebEngineURL.clear();
  FakeTransport t;
  Ticker tick(timing.tickMs);
  const ExchangeResult r = RunEngineExchange("body", [&] { return tick.ticks; }, timing, t);
  EXPECT_TRUE(r.answered);
  EXPECT_EQ(t.locates, 1);
  EXPECT_EQ(r.turns, 1);
}

// A transport error after a good connection test and a reply that cannot
// be recorded are both no answer: the next turn asks again.
TEST_F(EngineExchange, TransportErrorAndUnusableReplyAreNoAnswer) {
  gsWebEngineURL = "http://engine.test/";
  FakeTransport t;
  // Turn 0 fails in transport, turn 1 has class 7, turn 2 is a fault with no code; only turn 3 is
  // a verdict.
  t.checkAt = [](int n) {
    switch (n) {
      case 0: return ServerReply{false, {}};
      case 1: return ServerReply{true, "OK_7#041001#r.htm"};
      case 2: return ServerReply{true, "OK_1##r.htm"};
      default: return ServerReply{true, "OK_0##r0.htm"};
    }
  };
  Ticker tick(timing.tickMs);
  const ExchangeResult r = RunEngineExchange("body", [&] { return tick.ticks; }, timing, t);
  ASSERT_TRUE(r.answered);
  EXPECT_EQ(r.turns, 4);
  EXPECT_EQ(r.answer.cls, "0");
  EXPECT_EQ(r.answer.pagePath, "r0.htm");
}

// No request may run past the ticks that are left.
TEST_F(EngineExchange, RequestTimeoutShrinksNearTheLimit) {
  gsWebEngineURL = "http://engine.test/";
  int ticks = 20;
  std::vector<int> seen;
  struct Recording : FakeTransport {
    std::vector<int>* seen;
    int* ticks;
    ServerReply check(const QByteArray&, int ms) override {
      seen->push_back(ms);
      *ticks += 3;  // the request used three ticks
      return ServerReply{false, {}};
    }
  } rec;
  rec.seen = &seen;
  rec.ticks = &ticks;
  const ExchangeResult r = RunEngineExchange("body", [&] { return ticks; }, ExchangeTiming{30, 1000, 10000, 1}, rec);
  EXPECT_FALSE(r.answered);
  EXPECT_EQ(seen, (std::vector<int>{10000, 7000, 4000, 1000}));
}

// ---- recording ------------------------------------------------------------

TEST(Recording, StateTable) {
  struct Case {
    const char* old;
    const char* flag;
    const char* now;
  };
  // A correct attempt (flag "0") sets 3 unless the old state is empty, which stays empty. Any
  // other flag, "4" included, sets 2, even on an exercise already at 3.
  for (const Case& c : {Case{"1", "0", "3"}, Case{"2", "0", "3"}, Case{"3", "0", "3"}, Case{"", "0", ""},
                        Case{"1", "1", "2"}, Case{"2", "2", "2"}, Case{"3", "1", "2"}, Case{"1", "4", "2"}}) {
    EXPECT_EQ(NewProgressState(c.old, c.flag), c.now) << c.old << " x " << c.flag;
  }
}

class RecordingDb : public ::testing::Test {
 protected:
  enginefixture::Course course;
  // Ids are unique per call through n_. The date carries a time, but the stored rows below show
  // only the day.
  AttemptRecord attempt(const QString& flag, const QString& sentence, const QString& code = {}) {
    AttemptRecord a;
    a.qcode = "Q0002";
    a.unitId = "U01";
    a.sentence = sentence;
    a.recordedText = sentence;
    a.flag = flag;
    a.errCode = code;
    a.id = "123456789" + QString::number(++n_);
    a.date = QDateTime(QDate(2026, 12, 12), QTime(13, 45, 10));
    return a;
  }
  int n_ = 0;
};

TEST_F(RecordingDb, CorrectSentenceStoredOnceAndExerciseDone) {
  const RecordOutcome first = RecordAttempt(attempt("0", "He goes home."), gsConnUser, gsConnCourse);
  ASSERT_TRUE(first.ok) << first.error.toStdString();
  EXPECT_EQ(first.oldState, "1");
  EXPECT_EQ(first.newState, "3");
  EXPECT_EQ(first.openSiblings, 1);  // Q0003 still open
  EXPECT_EQ(first.uploadText, "He goes home.");
  // A second correct attempt on the same exercise, here differing only in case, adds no UserSntn
  // row; the first row and its id stay.
  const RecordOutcome again = RecordAttempt(attempt("0", "he goes home."), gsConnUser, gsConnCourse);
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.oldState, "3");
  EXPECT_EQ(course.rows("select id, qcode, Sentence, date from UserSntn"),
            QStringList{"1234567891|Q0002|He goes home.|2026-12-12 00:00:00"});
  EXPECT_EQ(course.visited("Q0002"), "3");
  EXPECT_TRUE(course.rows("select * from errsentence").isEmpty());
}

TEST_F(RecordingDb, FaultyAttemptsAddErrorRowsAndCountMistakes) {
  ASSERT_TRUE(RecordAttempt(attempt("1", QStringLiteral("I eat a apple’s."), "041001"), gsConnUser, gsConnCourse).ok);
  ASSERT_TRUE(RecordAttempt(attempt("2", "He go to a office.", "031001"), gsConnUser, gsConnCourse).ok);
  const RecordOutcome third = RecordAttempt(attempt("1", "I eat a egg.", "041001"), gsConnUser, gsConnCourse);
  ASSERT_TRUE(third.ok);
  EXPECT_EQ(third.newState, "2");
  EXPECT_EQ(course.rows("select sentence, errcode, date, synced from errsentence order by id"),
            (QStringList{QStringLiteral("I eat a apple’s.|041001|2026-12-12 00:00:00|N"),
                         "He go to a office.|031001|2026-12-12 00:00:00|N",
                         "I eat a egg.|041001|2026-12-12 00:00:00|N"}));
  // mistakes holds one row per error code with a running count: 041001 was seen twice.
  EXPECT_EQ(course.rows("select Errcode, times from mistakes order by Errcode"),
            (QStringList{"031001|1", "041001|2"}));
  EXPECT_EQ(course.visited("Q0002"), "2");
  // A later correct answer finishes it.
  EXPECT_EQ(RecordAttempt(attempt("0", "I eat an egg."), gsConnUser, gsConnCourse).newState, "3");
}

// Q0003 was the only sibling still open in the fixture, so marking it done leaves none.
TEST_F(RecordingDb, LastOpenExerciseReportsNoOpenSiblings) {
  course.exec("update unittree set VISITED = '3' where UNITID = 'Q0003'");
  EXPECT_EQ(RecordAttempt(attempt("0", "Done."), gsConnUser, gsConnCourse).openSiblings, 0);
}

// One attempt is one transaction: a failing statement leaves nothing.
TEST_F(RecordingDb, FailureWritesNothing) {
  // With mistakes gone, a later statement of the attempt fails. The errsentence row and the
  // progress change made before it are rolled back too.
  course.execUser("drop table mistakes");
  const RecordOutcome r = RecordAttempt(attempt("1", "I eat a apple.", "041001"), gsConnUser, gsConnCourse);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isEmpty());
  EXPECT_TRUE(course.rows("select * from errsentence").isEmpty());
  EXPECT_EQ(course.visited("Q0002"), "1");
}

TEST_F(RecordingDb, MissingCourseDatabaseIsNotCreated) {
  const QString missing = course.root.path() + "/nowhere/Lexorin.mdb";
  // The connection string names a folder that does not exist. The attempt fails as a whole,
  // creating no file and leaving the user database untouched.
  EXPECT_FALSE(RecordAttempt(attempt("0", "x."), gsConnUser, "Data Source=" + missing + ";").ok);
  EXPECT_FALSE(QFileInfo::exists(missing));
  EXPECT_TRUE(course.rows("select * from UserSntn").isEmpty());
}

TEST(Recording, HistoryKeepsTheLastTwenty) {
  testenv::WorkRoot root;
  // Twenty-one pushes into a history of twenty. The oldest, 101, is dropped and the rest shift
  // down, so slot 1 holds 102 and slot 20 holds 121.
  for (int q = 1; q <= 21; ++q) PushQuizHistory(q + 100);
  EXPECT_EQ(giQuizHistoryCount, 20);
  EXPECT_EQ(giQuizHistoryPos, 20);
  EXPECT_EQ(giQuizHistory[1], 102);
  EXPECT_EQ(giQuizHistory[20], 121);
}

// ---- the upload -------------------------------------------------------------

TEST(Upload, FieldsAsTheServiceReceivedThem) {
  testenv::WorkRoot root;
  testenv::LocalService svc;
  root.pointServersAt(svc.baseUrl());
  service::SetAccount(*svc, "A123", "pw");
  gsSoftCode = "lxr";
  const QString s = QStringLiteral("It’s \"台北\" & <b>+1</b> ");
  EXPECT_EQ(InsertSentenceProc("A123", "pw", "C01", "Q0002", "2", s, "041001"), "OK_FINISH");
  QList<service::Request> posts;
  for (const auto& r : svc->log())
    if (r.page == "p_all_proc_sentence.asp") posts << r;
  ASSERT_EQ(posts.size(), 1);
  QStringList names, values;
  for (const auto& f : posts[0].fields) {
    names << f.first;
    values << f.second;
  }
  // The service must see the fields in exactly this order, softcode first and s last.
  EXPECT_EQ(names, (QStringList{"softcode", "key", "pno", "pass", "courseId", "qcode", "flag", "errcode", "s"}));
  EXPECT_EQ(values, (QStringList{"lxr", "quillmarigold", "A123", "pw", "C01", "Q0002", "2", "041001", s}));
  // The value went as Big5: "’" is A1 A6.
  EXPECT_TRUE(posts[0].rawBody.contains("s=It%A1%A6s%20"));
  // The service's database is shared with its request thread, so the query runs under its mutex.
  // The stored sentence must equal the one sent, after the round trip through Big5.
  std::lock_guard<std::recursive_mutex> lock(svc->dbMutex());
  Recordset rs = Recordset::Query(svc->db(), "SELECT sentence FROM engine_attempts WHERE pno = 'A123'");
  EXPECT_EQ(rs.Field(0), s);
}

TEST(Upload, OfflineSendsNothing) {
  testenv::WorkRoot root;
  // Port 9 on the loopback address is expected to refuse the connection. LEXORIN_AUTOANSWER lets
  // the failure's message be answered without a person, and is cleared so later tests see it
  // unset.
  root.pointServersAt("http://127.0.0.1:9/");
  qputenv("LEXORIN_AUTOANSWER", "OK");
  EXPECT_EQ(InsertSentenceProc("A123", "pw", "C01", "Q0002", "2", "x", "041001"), kConnectFailed);
  qunsetenv("LEXORIN_AUTOANSWER");
}

// ---- links ------------------------------------------------------------------

TEST(ResultLinks, Classifier) {
  struct Case {
    const char* url;
    LinkAction action;
    const char* code;
  };
  // Only the lowercase "cmd:errcode:" prefix is stripped to leave the code. Any other cmd: link,
  // uppercase included, passes the whole URL on as its code. rem: links and every scheme outside
  // http, https, about and file cancel, and so does the empty string.
  const Case cases[] = {
      {"cmd:errcode:041001", LinkAction::ErrorExamples, "041001"},
      {"cmd:other", LinkAction::ErrorExamples, "cmd:other"},  // the rest, "cmd:" included
      {"CMD:errcode:051001", LinkAction::ErrorExamples, "CMD:errcode:051001"},
      {"rem:errcode:041001", LinkAction::Cancel, ""},
      {"rem:clear", LinkAction::Cancel, ""},
      {"http://127.0.0.1:18080/p_engine_result.asp?id=1", LinkAction::Navigate, ""},
      {"https://example.test/", LinkAction::Navigate, ""},
      {"about:blank", LinkAction::Navigate, ""},
      {"file:///tmp/page.htm", LinkAction::Navigate, ""},
      {"mailto:someone@example.test", LinkAction::Cancel, ""},
      {"javascript:alert(1)", LinkAction::Cancel, ""},
      {"ms-settings:privacy", LinkAction::Cancel, ""},
      {"ftp://example.test/x", LinkAction::Cancel, ""},
      {"", LinkAction::Cancel, ""},
  };
  for (const Case& c : cases) {
    const LinkDecision d = ClassifyResultLink(c.url);
    EXPECT_EQ(d.action, c.action) << c.url;
    EXPECT_EQ(d.code, QString::fromUtf8(c.code)) << c.url;
  }
}

}  // namespace
