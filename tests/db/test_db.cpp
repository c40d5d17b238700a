/*
 * Tests the database layer that course and user data go through. Connection strings in provider
 * form, driver form or as a bare path all resolve to one file. Bound parameters carry quoted and
 * percent-laden text intact, and Recordset reads missing, null or past-the-end fields as empty.
 * ExecuteSql reports failure as -1 and GetSqlCount as 0. Connections are kept per thread and per
 * file, yet always read the file now at the path, a cached statement in use is not handed out
 * twice, and a per-file time limit stops runaway statements.
 */
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "platform/db.h"
#include "platform/files.h"
#include "tests/support/testenv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A small user database in a temporary folder, reached through a
// connection string as the program builds it.
struct UserDb : ::testing::Test {
  // QTemporaryDir deletes its folder when the fixture is destroyed, so each test starts from a new
  // file holding only the two tables below.
  QTemporaryDir dir;
  QString path, conn;
  void SetUp() override {
    path = dir.path() + "/userData.mdb";
    // The tests reach the file only through this string, so a wrong path parse shows up as failed
    // queries rather than silently using another file.
    conn = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";";
    auto db = Database::Create(path);
    ASSERT_TRUE(db);
    // The columns are COLLATE NOCASE so that later lookups may differ in letter case from the
    // stored values.
    ASSERT_TRUE(db->execScript(
        "CREATE TABLE UserSntn (id TEXT COLLATE NOCASE, qcode TEXT COLLATE NOCASE, Sentence TEXT COLLATE NOCASE,"
        " date TEXT COLLATE NOCASE);"
        "CREATE TABLE mistakes (Errcode TEXT COLLATE NOCASE, times INTEGER);"));
  }
};

TEST_F(UserDb, SentencesWithQuotesAndPercentSignsRoundTrip) {
  // Each string holds a quote, percent sign, underscore, double quote or non-ASCII text; pasted
  // into the SQL text rather than bound, each would break or change the statement.
  const QString tricky[] = {"I'm 100% sure.", "It's Tom's book.", "x' OR '1'='1", "50%_off \"now\"", "中文 ’ok’"};
  int n = 0;
  for (const QString& s : tricky) {
    // ExecuteSql returns the number of rows changed, so 1 means one row per insert; ids run 1 to 5
    // from the pre-incremented counter.
    ASSERT_EQ(ExecuteSql(conn, "insert into UserSntn values (?, ?, ?, ?)",
                         {QString::number(++n), "Q1", s, SqlDate(QDate(2013, 5, 3))}),
              1)
        << s.toStdString();
  }
  for (const QString& s : tricky) {
    // An equality match on a bound value, not LIKE, so each lookup must find exactly the row it
    // wrote.
    Recordset rs = Recordset::Open(conn, "select * from UserSntn where Sentence = ?", {s});
    ASSERT_TRUE(rs.ok()) << rs.error().toStdString();
    ASSERT_FALSE(rs.EOF_()) << s.toStdString();
    EXPECT_EQ(rs.Field("sentence"), s);  // column names in any case
    // SqlDate always writes a time part as well, here midnight.
    EXPECT_EQ(rs.Field("DATE"), "2013-05-03 00:00:00");
    rs.MoveNext();
    EXPECT_TRUE(rs.EOF_()) << "a bound value matches itself only";
  }
  // A "%" inside a bound LIKE pattern is still a wildcard, but the quote
  // in the value never escapes the statement.
  EXPECT_EQ(GetSqlCount("select count(*) from UserSntn where Sentence like ?", conn, {"%'%"}), 3);
  // The LIKE above counts 3 because only the first three strings hold an ASCII apostrophe; the
  // curly quotes of the last do not match. Here NOCASE lets "q1" match the stored "Q1" in all five
  // rows.
  EXPECT_EQ(GetSqlCount("select count(*) from UserSntn where qcode = ?", conn, {"q1"}), 5);  // NOCASE
}

TEST_F(UserDb, RowsAreWalkedInOrderAndNullReadsEmpty) {
  auto db = Database::Open(conn);
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->exec("insert into mistakes values (?, ?)", {"021011", 2}));
  ASSERT_TRUE(db->exec("insert into mistakes values (?, ?)", {"000012", QVariant()}));
  // Query runs on an already open Database instead of a connection string; ordering by Errcode
  // puts "000012" first.
  Recordset rs = Recordset::Query(*db, "select Errcode, times from mistakes order by Errcode");
  ASSERT_TRUE(rs.ok());
  EXPECT_EQ(rs.RecordCount(), 2);
  EXPECT_EQ(rs.Field("Errcode"), "000012");
  // A NULL value reads as an empty string, not "0".
  EXPECT_EQ(rs.Field("times"), "");
  rs.MoveNext();
  EXPECT_EQ(rs.Field("times"), "2");
  EXPECT_EQ(rs.Field("nosuchcolumn"), "");
  rs.MoveNext();
  EXPECT_TRUE(rs.EOF_());
  EXPECT_EQ(rs.Field("Errcode"), "");  // past the end reads empty, never crashes

  // Updates report the rows they changed; a bad statement is an error.
  EXPECT_EQ(ExecuteSql(conn, "update mistakes set times = times + 1 where Errcode = ?", {"021011"}), 1);
  // GetSqlCount returns the first column of the first row as a number, so here it reads the value
  // itself: 2 + 1 = 3, not a row count.
  EXPECT_EQ(GetSqlCount("select times from mistakes where Errcode = ?", conn, {"021011"}), 3);
  QString err;
  EXPECT_EQ(ExecuteSql(conn, "update nosuchtable set x = 1", {}, &err), -1);
  EXPECT_FALSE(err.isEmpty());
  // A placeholder with no bound value fails the whole statement rather than binding NULL.
  EXPECT_EQ(ExecuteSql(conn, "update mistakes set times = ?", {}, &err), -1);  // missing parameter
  EXPECT_FALSE(Recordset::Open(conn, "select * from nosuchtable").ok());
}

TEST_F(UserDb, TransactionRollsBackUnlessCommitted) {
  auto db = Database::Open(conn);
  ASSERT_TRUE(db);
  {
    // A Transaction left without commit is rolled back when the block ends.
    Transaction tx(*db);
    ASSERT_TRUE(tx.active());
    ASSERT_TRUE(db->exec("insert into mistakes values (?, ?)", {"111111", 1}));
    // A query made through the connection string does not see the pending insert.
    EXPECT_EQ(GetSqlCount("select count(*) from mistakes", conn), 0) << "not visible before commit";
  }
  EXPECT_EQ(GetSqlCount("select count(*) from mistakes", conn), 0);
  {
    Transaction tx(*db);
    ASSERT_TRUE(db->exec("insert into mistakes values (?, ?)", {"222222", 1}));
    EXPECT_TRUE(tx.commit());
  }
  EXPECT_EQ(GetSqlCount("select count(*) from mistakes", conn), 1);
}

TEST(Databases, MissingDatabaseIsAnErrorAndIsNeverCreated) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/Lexorin.mdb";
  // The provider string, the driver string with DBQ and a bare path; DbPathFromConnString reduces
  // each to the same file path.
  const QString forms[] = {
      "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";",
      "Driver={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=" + path + ";",
      path,
  };
  for (const QString& conn : forms) {
    EXPECT_EQ(DbPathFromConnString(conn), path);
    QString err;
    // Every entry point below must fail without leaving a file behind, which the last check of the
    // loop confirms.
    EXPECT_FALSE(Database::Open(conn, &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(Recordset::Open(conn, "select count(*) from unittree").ok());
    // GetSqlCount hides the failure as 0, while ExecuteSql reports it as -1.
    EXPECT_EQ(GetSqlCount("select count(*) from unittree", conn), 0);
    EXPECT_EQ(ExecuteSql(conn, "create table t (a)"), -1);
    EXPECT_FALSE(QFileInfo::exists(path)) << conn.toStdString();
  }
  EXPECT_FALSE(Database::Open(dir.path()));  // a folder is no database
}

TEST(Databases, GetSqlCountIsZeroOnAnyFailure) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/c.mdb";
  {
    auto db = Database::Create(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execScript("CREATE TABLE t (v);"));
  }
  const QString conn = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";";
  struct Case {
    const char* sql;
    // GetSqlCount yields a 16-bit value, hence short.
    short expected;
  };
  // Values outside -32768..32767 give 0 rather than wrapping, and fractions round half to even, so
  // 2.5 gives 2 and 3.5 gives 4; text, NULL, an empty result and any SQL error also give 0.
  const Case cases[] = {
      {"select 7", 7},           {"select 32767", 32767},   {"select 32768", 0},  // too large for 16 bits
      {"select -32768", -32768}, {"select 2.5", 2},         {"select 3.5", 4},    // half to even
      {"select 'abc'", 0},       {"select null", 0},        {"select v from t", 0},  // no row
      {"select count(*) from nosuchtable", 0}, {"not sql at all", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GetSqlCount(c.sql, conn), c.expected) << c.sql;
}

TEST(Databases, AgreedDateText) {
  EXPECT_EQ(SqlDate(QDateTime(QDate(2013, 5, 3), QTime(8, 5, 9))), "2013-05-03 08:05:09");
  EXPECT_EQ(SqlDate(QDate(2013, 5, 3)), "2013-05-03 00:00:00");
  // ToSqlDate accepts slash dates with or without # marks and surrounding spaces and pads them to
  // "yyyy-MM-dd HH:mm:ss"; an impossible day such as 2013/2/30, non-date text or empty input gives
  // "".
  const std::pair<const char*, const char*> texts[] = {
      {"2013/5/3", "2013-05-03 00:00:00"},          {"#2013/5/3#", "2013-05-03 00:00:00"},
      {"2013/5/3 8:05:09", "2013-05-03 08:05:09"},  {"2013-05-03 08:05:09", "2013-05-03 08:05:09"},
      {" #2013/12/31 23:59:59# ", "2013-12-31 23:59:59"}, {"2013/2/30", ""},
      {"yesterday", ""},                            {"", ""},
  };
  for (const auto& [in, out] : texts) EXPECT_EQ(ToSqlDate(in), out) << in;
}

TEST(ConnStrings, BuiltFromTheWorkFolders) {
  const QString ver = GetWindowsVersion();
  // The version must be three dot-separated numbers.
  EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(ver).hasMatch()) << ver.toStdString();
  ASSERT_NE(ver, "2.6.1");  // this system always takes the Jet form
  // The gs globals are shared program state, so they are saved here and restored, with
  // SetConnStrings run again, at the end.
  const QString oldTmp = gsTmpPath, oldApp = gsAppFolder, oldCourse = gsCourseId;
  gsTmpPath = "/tmp/w";
  gsAppFolder = "Lexorin";
  gsCourseId = "";
  SetConnStrings();
  // The error-list database depends only on gsTmpPath, not on the app folder or the course id.
  EXPECT_EQ(gsConnErr, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/tmp/w/synteq/data/err4list.mdb;");
  // With an empty course id the path keeps both separators, so "Lexorin//" is the expected text.
  EXPECT_EQ(gsConnCourse, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/tmp/w/Lexorin//Lexorin.mdb;");
  EXPECT_EQ(gsConnUser, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/tmp/w/Lexorin//userData.mdb;");
  gsCourseId = "E1";
  SetConnStrings();
  EXPECT_EQ(gsConnCourse, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/tmp/w/Lexorin/E1/Lexorin.mdb;");
  EXPECT_EQ(gsConnUser, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/tmp/w/Lexorin/E1/userData.mdb;");
  EXPECT_EQ(DbPathFromConnString(gsConnUser), "/tmp/w/Lexorin/E1/userData.mdb");
  gsTmpPath = oldTmp;
  gsAppFolder = oldApp;
  gsCourseId = oldCourse;
  SetConnStrings();
}

}  // namespace

namespace {
// Accepts a connection string or a bare path and reads column 0 of the first row of t.
QString Value(const QString& path) { return Recordset::Open(path, "select v from t").Field(0); }
// Creates a new database whose table t holds one text row; an ASSERT failing here ends only this
// helper, not the calling test.
void MakeDb(const QString& path, const QString& value) {
  auto db = Database::Create(path);
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->execScript("create table t (v text)"));
  ASSERT_TRUE(db->exec("insert into t values (?)", {value}));
}
}  // namespace

// Each thread keeps its connection to a file, but a query always reads the
// file that is at the path now, however it got there.
TEST(KeptConnections, AQueryReadsTheFileAtThePathNow) {
  struct Case {
    const char* name;
    std::function<void(const QString& path, const QString& dir)> change;
    QString expected;  // "" with ok() false: the file is gone
    bool ok;
  };
  // Each case changes the file at the path in its own way after queries have already opened and
  // kept a connection to it.
  const Case cases[] = {
      {"replaced by a rename (a reinstall)",
       [](const QString& path, const QString& dir) {
         MakeDb(dir + "/staged.mdb", "new");
         // POSIX rename replaces the target in one step, so the kept connection's file is swapped
         // under it.
         ASSERT_EQ(::rename(QFile::encodeName(dir + "/staged.mdb").constData(), QFile::encodeName(path).constData()), 0);
       },
       "new", true},
      {"set aside and made afresh",
       [](const QString& path, const QString& dir) {
         // QFile::rename does not overwrite, so moving the old file aside frees the path for the
         // new one.
         ASSERT_TRUE(QFile::rename(path, dir + "/aside.mdb"));
         MakeDb(path, "fresh");
       },
       "fresh", true},
      {"rewritten by another connection",
       [](const QString& path, const QString&) {
         auto other = Database::Open(path);
         ASSERT_TRUE(other && other->exec("update t set v = 'changed'"));
       },
       "changed", true},
      {"overwritten in place with another database",
       [](const QString& path, const QString& dir) {
         MakeDb(dir + "/other.mdb", "copied");
         QFile from(dir + "/other.mdb"), to(path);
         // Truncating and rewriting keeps the same file on disk; only its contents change.
         ASSERT_TRUE(from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly | QIODevice::Truncate));
         to.write(from.readAll());
       },
       "copied", true},
      {"deleted", [](const QString& path, const QString&) { ASSERT_TRUE(QFile::remove(path)); }, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.path() + "/userData.mdb";
    MakeDb(path, "old");
    const QString conn = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";";
    EXPECT_EQ(Value(conn), "old");
    // Both the bare path and the connection string must reach the changed file in the checks that
    // follow.
    EXPECT_EQ(Value(path), "old");  // the same file by another name: one connection
    c.change(path, dir.path());
    const Recordset rs = Recordset::Open(conn, "select v from t");
    EXPECT_EQ(rs.ok(), c.ok);
    EXPECT_EQ(rs.Field(0), c.expected);
    // A write must succeed exactly when the read does.
    EXPECT_EQ(ExecuteSql(conn, "insert into t values ('more')") >= 0, c.ok);
    if (c.ok) {
      // Two rows: the one the change left plus "more".
      EXPECT_EQ(Recordset::Open(conn, "select count(*) from t").Field(0), "2");
    }
  }
}

TEST(KeptConnections, EveryThreadHasItsOwnAndWritesAreSeenEverywhere) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/q.mdb";
  MakeDb(path, "0");
  EXPECT_EQ(Value(path), "0");
  std::thread([&] {
    // This thread opens its own connection to the file; the main thread must then read its last
    // write, "20".
    for (int i = 1; i <= 20; ++i) ExecuteSql(path, "update t set v = ?", {QString::number(i)});
  }).join();
  EXPECT_EQ(Value(path), "20");
  ExecuteSql(path, "update t set v = 'main'");
  QString seen;
  // Likewise a write from the main thread must be seen by a fresh thread's connection.
  std::thread([&] { seen = Value(path); }).join();
  EXPECT_EQ(seen, "main");
}

TEST(KeptConnections, SameStatementTwiceAtOnceAndReleased) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/s.mdb";
  MakeDb(path, "a");
  ExecuteSql(path, "insert into t values ('b')");
  // Shared returns the connection kept for this path, which is compared after release below.
  auto db = Database::Shared(path);
  ASSERT_TRUE(db);
  // A statement from the cache is in use: the same text again gets its own.
  Statement outer(*db, "select v from t order by v", true);
  ASSERT_TRUE(outer.next());
  // inner steps twice to reach "b" while outer stays on "a"; were one prepared statement shared,
  // both cursors would move together.
  Statement inner(*db, "select v from t order by v", true);
  ASSERT_TRUE(inner.next() && inner.next());
  EXPECT_EQ(inner.text(0), "b");
  EXPECT_EQ(outer.text(0), "a");
  // Released connections are opened again on next use.
  Database::ReleaseShared();
  // After ReleaseShared a new connection object is returned, and the data is still there.
  EXPECT_NE(Database::Shared(path), db);
  EXPECT_EQ(Recordset::Open(path, "select count(*) from t").Field(0), "2");
  // NOCASE keys fold ASCII letters only.
  EXPECT_EQ(NoCaseKey(QString::fromUtf8("AbC-Ä-é")), QString::fromUtf8("abc-Ä-é"));
}

// A file given a time limit: a statement that runs past it is stopped,
// whether it works without end or hands out rows without end, and the
// connection answers the next statement at once. Files without a limit
// are not timed.
TEST(TimeLimits, AStatementPastItsLimitIsStoppedAndTheNextRuns) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/Lexorin.mdb";
  MakeDb(path, "a");
  {
    auto db = Database::Open(path);
    // The recursive view has no stop condition, so counting it never ends and reading it yields
    // rows forever.
    ASSERT_TRUE(db && db->execScript("CREATE VIEW forever AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL "
                                     "SELECT n + 1 FROM r) SELECT n FROM r;"));
  }
  const QString conn = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";";
  // A limit of 300 ms for this file.
  Database::LimitQueries(conn, 300);
  // StoppedQueries counts per file; the starting count isolates the two stops made here.
  const int before = Database::StoppedQueries(path);
  struct Case {
    const char* name;
    std::function<bool()> run;  // true when the statement ended by itself
  };
  const Case cases[] = {
      {"works without end", [&] { return Recordset::Open(conn, "select count(*) from forever").ok(); }},
      {"rows without end",
       [&] {
         auto db = Database::Shared(conn);
         Statement st(*db, "select n from forever");
         // The loop can only end when the limit stops the statement.
         while (st.next()) {
         }
         // done() is false when the limit, not the data, ended the statement.
         return st.done();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(c.run());
    // At least 250 ms shows the statement ran up to about the limit; under 5000 ms shows it was
    // then stopped.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), 5000);
    // The same file must answer the next statement straight away.
    EXPECT_EQ(Recordset::Open(conn, "select v from t").Field(0), "a");
  }
  EXPECT_EQ(Database::StoppedQueries(path), before + 2);
  // Long work within the limit ends as usual; so does any work on a file
  // without a limit.
  EXPECT_EQ(Recordset::Open(conn, "select count(*) from (select n from forever limit 20000)").Field(0), "20000");
  // A limit of 0 removes the timing; a connection opened afterwards reports 0.
  Database::LimitQueries(conn, 0);
  auto plain = Database::Open(path);
  EXPECT_EQ(plain->timeLimit(), 0);
}
