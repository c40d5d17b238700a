// The progress rows, the state counts and the error overview must come out
// byte for byte as they did when every unit cost four queries of its own:
// the hashes below were taken from that code on the demo courses and on
// the large generated course. A changed hash means a changed page.
#include "bench/bigcourse/bigcourse.h"
#include "mainwindow/errorrecords.h"
#include "mainwindow/progresspage.h"
#include "platform/db.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace progresspage;

namespace {

std::string Hash(const QString& text) {
  return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().toStdString();
}

// What each course gives: the plan rows, the rows of an assignment, the
// counts over the course and over the assignment, and the overview.
struct Pages {
  std::string planRows, workRows, counts, overview;
};

Pages Build(const QString& courseDb, const QString& userDb, const QString& errDb, const QString& workReply) {
  Pages p;
  p.planRows = Hash(BuildRows(courseDb));
  const SetWork work = ParseSetWorkReply(workReply);
  p.workRows = Hash(BuildRows(courseDb, &work));
  qint64 c1 = 0, c2 = 0, c3 = 0, w1 = 0, w2 = 0, w3 = 0;
  CountStates(courseDb, nullptr, &c1, &c2, &c3);
  CountStates(courseDb, &work, &w1, &w2, &w3);
  p.counts = QStringLiteral("%1 %2 %3 / %4 %5 %6").arg(c1).arg(c2).arg(c3).arg(w1).arg(w2).arg(w3).toStdString();
  p.overview = Hash(errorrecords::BuildOverviewPage(errDb, userDb, QStringLiteral("/work/Lexorin/basic")).html);
  return p;
}

void Expect(const Pages& got, const Pages& want, const char* course) {
  EXPECT_EQ(got.planRows, want.planRows) << course << " plan rows";
  EXPECT_EQ(got.workRows, want.workRows) << course << " work rows";
  EXPECT_EQ(got.counts, want.counts) << course << " counts";
  EXPECT_EQ(got.overview, want.overview) << course << " overview";
}

// Error records for the demo: every third code of the real error list,
// some written in another case, and one code the list does not know.
void AddDemoErrors(const QString& errDb, const QString& userDb) {
  auto user = Database::Create(userDb);
  ASSERT_TRUE(user);
  ASSERT_TRUE(user->execScript(
      "CREATE TABLE errsentence (id TEXT COLLATE NOCASE, sentence TEXT COLLATE NOCASE, errcode TEXT COLLATE NOCASE,"
      " date TEXT COLLATE NOCASE, fromserver TEXT COLLATE NOCASE);"));
  Recordset codes = Recordset::Open(errDb, "select errcode from errmain order by errcode");
  ASSERT_TRUE(codes.ok());
  int i = 0;
  for (; !codes.EOF_(); codes.MoveNext(), ++i) {
    if (i % 3) continue;
    for (int k = 0; k <= i % 4; ++k)
      ExecuteSql(userDb, "insert into errsentence values (?, 'x', ?, '', 'N')",
                 {QString::number(i * 10 + k), k == 2 ? codes.Field(0).toLower() : codes.Field(0)});
  }
  ExecuteSql(userDb, "insert into errsentence values ('x1', 'x', '999999', '', 'N')");
}

TEST(SameBytes, DemoCourses) {
  const QString errDb = QStringLiteral(LEXORIN_ERRLIST_DB);
  ASSERT_TRUE(QFile::exists(errDb)) << qPrintable(errDb);
  QTemporaryDir dir;
  AddDemoErrors(errDb, dir.path() + "/userData.mdb");
  struct Case {
    const char* id;
    const char* work;
    Pages want;
  };
  const Case cases[] = {
      {"ENG101",
       "OK_2027/2/28#3#E1U1|E1U3",
       {"f6693b9b2b74a0d8d2a3757ac182c3fa48cf043b8949ede86024f8f51bfcce8c",
        "8b8820379713f554513b92cabf6924950e68aa44e03eda35d4560a289ea6ae61", "13 0 0 / 6 0 0",
        "f41769f3a783f91ea7eb63cd3b0bfb7ec8410c825ddbe61522df4116ffb81e9f"}},
      {"ENG102",
       "OK_2027/2/28#5#E2U2",
       {"40315ed31fcd17627e57f997891a9f3cb3a4b42399d11214a4ac43f2160f818a",
        "f63f12a0a56b9ac515e3dbd7a039ae1411ed37f434476714df35573e73b88676", "3 0 0 / 0 0 0",
        "f41769f3a783f91ea7eb63cd3b0bfb7ec8410c825ddbe61522df4116ffb81e9f"}},
  };
  for (const Case& c : cases) {
    const QString courseDb = QStringLiteral(LEXORIN_COURSE_BUILD_DIR "/%1/%1/Lexorin.mdb").arg(c.id);
    ASSERT_TRUE(QFile::exists(courseDb)) << qPrintable(courseDb);
    Expect(Build(courseDb, dir.path() + "/userData.mdb", errDb, c.work), c.want, c.id);
  }
}

TEST(SameBytes, LargeCourse) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/BIG";
  QString error;
  ASSERT_TRUE(bigcourse::Make(folder, dir.path() + "/err4list.mdb", {}, &error)) << qPrintable(error);
  const Pages want{"d90a1b375505b593f2970e78f417a449e263db14430972ceed79804db9632c23",
                   "cfb9df352e51f4023403f5debd35bb18d5e9362b47ef9c96f5e4750780111cd5", "3326 3291 3383 / 3 9 3",
                   "bb7c8b762d3202e40c35895334f1677c6e3f6bc85061011fd4d468e504039e24"};
  Expect(Build(folder + "/Lexorin.mdb", folder + "/userData.mdb", dir.path() + "/err4list.mdb",
               "OK_2027/1/31#500#CH03U010|CH07U099|CH07U100"),
         want, "large course");
}

}  // namespace
