// The course tool: a built course read back, its checks of the sources,
// the packages and the demo install script.
#include "foundation/digest.h"
#include "foundation/helpers.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/gizformat.h"
#include "tests/support/testenv.h"
#include "tools/coursetool/course.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Demo course sources; their pages folder holds the .htm files compared below.
QString DemoSource() { return testenv::SourceDir() + "/data/courses/ENG101"; }

// The folder above the binaries, made canonical so the install script gets a plain absolute path.
QString BuildDir() { return QFileInfo(testenv::BinDir() + "/..").canonicalFilePath(); }

// Returns the first column of the first row as a number, or -1 when the query yields no row; a
// failing query is also reported as a test failure with its SQL and error.
int Count(const QString& db, const QString& sql, const SqlParams& params = {}) {
  Recordset rs = Recordset::Open(db, sql, params);
  EXPECT_TRUE(rs.ok()) << sql.toStdString() << ": " << rs.error().toStdString();
  return rs.EOF_() ? -1 : rs.Field(0).toInt();
}

QStringList Columns(const QString& db, const QString& table) {
  QStringList names;
  for (Recordset rs = Recordset::Open(db, "select name from pragma_table_info(?)", {table}); !rs.EOF_(); rs.MoveNext())
    names << rs.Field("name");
  return names;
}

class BuiltDemo : public ::testing::Test {
 protected:
  // Each test builds the demo afresh into its own temporary folder; a failed build stops the test
  // before course_ and db_ are set.
  void SetUp() override {
    QString error;
    ASSERT_TRUE(coursetool::BuildCourse(DemoSource(), out_.path(), &error)) << error.toStdString();
    course_ = out_.path() + "/ENG101";
    db_ = course_ + "/Lexorin.mdb";
  }
  QTemporaryDir out_;
  QString course_, db_;
};

TEST_F(BuiltDemo, UnitTreeHasOneRootAndUnitsOfThreeOrFourExercises) {
  // LIKE '%0001' matches any id ending in 0001, and E10001 is the demo's root.
  Recordset root = Recordset::Open(db_, "select * from unittree where unitid like '%0001' order by UNITID");
  ASSERT_FALSE(root.EOF_());
  EXPECT_EQ(root.Field("UNITID"), "E10001");
  EXPECT_EQ(root.Field("TEXT"), "英文句型入門");
  EXPECT_EQ(root.RecordCount(), 1) << "only the root may end in 0001";

  int units = 0;
  // Children of the root are units, not exercises, each holding three or four exercises, and at
  // least three units are required.
  for (Recordset u = Recordset::Open(db_, "select * from unittree where PARENT = ? order by UNITID", {"E10001"});
       !u.EOF_(); u.MoveNext()) {
    ++units;
    EXPECT_EQ(u.Field("isexercise"), "0");
    const int ex = Count(db_, "select count(*) from unittree where PARENT = ? and isexercise = '1'", {u.Field("UNITID")});
    EXPECT_GE(ex, 3) << u.Field("UNITID").toStdString();
    EXPECT_LE(ex, 4) << u.Field("UNITID").toStdString();
  }
  EXPECT_GE(units, 3);
  EXPECT_EQ(Count(db_, "select count(*) from unittree where VISITED <> '1'"), 0) << "a new course starts unvisited";
  // Every exercise has answers, hint rows and its row of per-question texts.
  for (Recordset ex = Recordset::Open(db_, "select UNITID from unittree where isexercise = '1'"); !ex.EOF_();
       ex.MoveNext()) {
    const QString q = ex.Field("UNITID");
    EXPECT_GT(Count(db_, "select count(*) from writ_ans where qcode = ?", {q}), 0) << q.toStdString();
    EXPECT_GT(Count(db_, "select count(*) from writhint where qcode = ?", {q}), 0) << q.toStdString();
    // Exactly one writtran row per exercise has a non-empty recite name.
    EXPECT_EQ(Count(db_, "select count(*) from writtran where qcode = ? and recite <> ''", {q}), 1) << q.toStdString();
  }
  // Every node with a page name has its page.
  for (Recordset rs = Recordset::Open(db_, "select teachnotes from unittree where teachnotes <> ''"); !rs.EOF_();
       rs.MoveNext())
    EXPECT_TRUE(FileExists(course_ + "/" + rs.Field("teachnotes") + ".xtm")) << rs.Field("teachnotes").toStdString();
}

TEST_F(BuiltDemo, TextColumnsCompareWithoutCaseAndOrderColumnsAsNumbers) {
  // Lower-case "sunday" finds the capitalised entry and "e1q1" the E1Q1 answer, which holds only
  // if these columns compare without case.
  EXPECT_EQ(Count(db_, "select count(*) from chkuplowerr where word = ?", {"sunday"}), 1);
  // Exactly one row matches either spelling, with or without the full stop.
  EXPECT_EQ(Count(db_, "select count(*) from chkuplowerr where word like ? or word like ?", {"mr", "mr."}), 1);
  EXPECT_EQ(Count(db_, "select count(*) from writ_ans where qcode = ?", {"e1q1"}), 1);
  // Thirteen pairs: text ordering would put 10 before 2.
  Recordset rs = Recordset::Open(db_, "select w_order from ansequal where qcode = ? order by w_order", {"E1Q13"});
  QStringList order;
  for (; !rs.EOF_(); rs.MoveNext()) order << rs.Field("w_order");
  EXPECT_EQ(order.join(","), "1,2,3,4,5,6,7,8,9,10,11,12,13");
  // Empty hints are NULL, so the hint pane shows no empty bullet.
  EXPECT_EQ(Count(db_, "select count(*) from writhint where hint1 = '' or hint2 = ''"), 0);
  // At least one row must have a NULL second hint, so the empty-to-NULL rule is really exercised.
  EXPECT_GT(Count(db_, "select count(*) from writhint where hint2 is null"), 0);
}

TEST_F(BuiltDemo, PagesDescrambleToTheirSources) {
  const QDir pages(DemoSource() + "/pages");
  const QStringList names = pages.entryList({"*.htm"}, QDir::Files);
  ASSERT_FALSE(names.isEmpty());
  for (const QString& name : names) {
    QByteArray src;
    ASSERT_TRUE(ReadAllBytes(pages.filePath(name), &src, kListFileLimit));
    QString expected = QString::fromUtf8(src);
    // The built page declares Big5, so the expected text swaps the charset before comparing.
    expected.replace("charset=utf-8", "charset=big5");
    const QString xtm = course_ + "/" + QFileInfo(name).completeBaseName() + ".xtm";
    const QString stored = ReadBig5File(xtm);
    // The text after the stored page's fixed prefix must differ from the source's opening, so the
    // page is not stored in clear, while HtmlDecode must give back the whole source.
    EXPECT_NE(stored.mid(kHtmlPrefixLength, 40), expected.left(40)) << "stored in clear: " << name.toStdString();
    EXPECT_EQ(HtmlDecode(stored), expected) << name.toStdString();
  }
  EXPECT_TRUE(FileExists(course_ + "/css/lesson.css"));
  EXPECT_TRUE(FileExists(course_ + "/pic/pattern-svo.svg"));
}

TEST_F(BuiltDemo, UserTablesAreEmptyWithTheirColumnsInOrder) {
  const QString user = course_ + "/userData.mdb";
  // Column order matters because inserts such as the one in the install test supply values by
  // position.
  EXPECT_EQ(Columns(user, "UserSntn"), QStringList({"id", "qcode", "Sentence", "date"}));
  // errsentence fixes only its first four columns and its count of five.
  EXPECT_EQ(Columns(user, "errsentence").mid(0, 4), QStringList({"id", "sentence", "errcode", "date"}));
  EXPECT_EQ(Columns(user, "errsentence").size(), 5);
  EXPECT_EQ(Columns(user, "mistakes"), QStringList({"Errcode", "times"}));
  for (const char* table : {"UserSntn", "errsentence", "mistakes"})
    EXPECT_EQ(Count(user, QString("select count(*) from %1").arg(table)), 0) << table;
}

TEST_F(BuiltDemo, VersionAndPlanFiles) {
  QByteArray ver;
  ASSERT_TRUE(ReadAllBytes(course_ + "/ENG101.ver", &ver, kListFileLimit));
  // The version file holds exactly 1.0 followed by CR LF.
  EXPECT_EQ(ver, "1.0\r\n");
  QStringList plan;
  ASSERT_TRUE(ReadTextLines(out_.path() + "/ENG101.ies", &plan, kListFileLimit));
  // The plan file holds six lines starting with the course id and title.
  EXPECT_EQ(plan, QStringList({"ENG101", "英文句型入門", "NONE", "0", "2000/1/1", "2000/1/1"}));
}

TEST_F(BuiltDemo, RebuildGivesIdenticalPages) {
  QByteArray first;
  ASSERT_TRUE(ReadAllBytes(course_ + "/E1U1.xtm", &first, kListFileLimit));
  QString error;
  ASSERT_TRUE(coursetool::BuildCourse(DemoSource(), out_.path(), &error)) << error.toStdString();
  QByteArray second;
  ASSERT_TRUE(ReadAllBytes(course_ + "/E1U1.xtm", &second, kListFileLimit));
  // A second build into the same folder must be byte-identical, and its working folder
  // ENG101.building must not be left behind.
  EXPECT_EQ(first, second);
  EXPECT_FALSE(FolderExists(out_.path() + "/ENG101.building"));
}

// A minimal course source; each case below breaks one thing in it.
const char* kGoodCourse = R"({
  "id": "T1", "version": "1", "title": "測試", "root": "T0001",
  "units": [{"id": "TU1", "text": "單元", "page": "TU1", "exercises": [
    {"id": "TQ1", "text": "題", "page": "",
     "answers": {"A": ["I can swim."]},
     "equal": [["can", "am able to"]],
     "hints": {"A": [{"wgroup": "主詞", "ptn_part": "S", "hintlast": "I", "hint1": "我"}]}}]}],
  "capitals": [["Sunday", "000012"]]
})";
// The body tag carries a class attribute; one broken case removes it to reach the "<body " check.
const char* kGoodPage = "<html><body class=\"lesson\">第一課</body></html>";

// An empty from leaves course.json as kGoodCourse and an empty page keeps kGoodPage, so each case
// breaks exactly one input.
struct BrokenCase {
  const char* name;
  QString from, to;  // replaced in kGoodCourse
  QString page;      // the page text, when not kGoodPage
  const char* message;
};

// Each case uses fresh source and output folders.
TEST(CourseToolChecks, BrokenSourcesAreRejectedAndLeaveTheOldBuild) {
  const BrokenCase cases[] = {
      {"no hints", R"("hints": {"A": [{"wgroup": "主詞", "ptn_part": "S", "hintlast": "I", "hint1": "我"}]})",
       R"("hints": {})", {}, "no hint rows"},
      {"apostrophe", "I can swim.", "I can't swim.", {}, "apostrophe"},
      {"no end mark", "I can swim.", "I can swim", {}, "must end with"},
      {"bad group", R"({"A": ["I can swim."]})", R"({"AB": ["I can swim."]})", {}, "one letter"},
      {"second group without hints", R"({"A": ["I can swim."]})", R"({"A": ["I can swim."], "B": ["I swim."]})", {},
       "own hint rows"},
      {"unit id like a root", R"("id": "TU1")", R"("id": "TU0001")", {}, "only the root"},
      {"missing page", R"("page": "TU1")", R"("page": "TU9")", {}, "missing lesson pages"},
      {"page outside the course folder", R"("page": "TU1")", R"("page": "../TU1")", {}, "page name"},
      {"page outside Big5", {}, {}, "<html><body class=\"x\">ＡＢＣ 😀</body></html>", "outside Big5"},
      {"body tag the program cannot extend", {}, {}, "<html><body>第一課</body></html>", "<body "},
      {"bad error code", R"("000012")", R"("12")", {}, "six-digit"},
      {"lower-case id", R"("id": "T1")", R"("id": "t1")", {}, "upper-case"},
  };
  for (const BrokenCase& c : cases) {
    QTemporaryDir src, out;
    testenv::WriteFile(src.path() + "/course.json", QByteArray(kGoodCourse));
    testenv::WriteFile(src.path() + "/pages/TU1.htm", QByteArray(kGoodPage));
    QString error;
    // A good build comes first, so each failure below must leave this output intact.
    ASSERT_TRUE(coursetool::BuildCourse(src.path(), out.path(), &error)) << c.name << ": " << error.toStdString();
    ASSERT_TRUE(FileExists(out.path() + "/T1/Lexorin.mdb"));

    QString json = QString::fromUtf8(kGoodCourse);
    if (!c.from.isEmpty()) {
      // The replacement must find its text, otherwise a case would quietly test the good course.
      ASSERT_TRUE(json.contains(c.from)) << c.name;
      json.replace(c.from, c.to);
    }
    testenv::WriteFile(src.path() + "/course.json", json.toUtf8());
    if (!c.page.isEmpty()) testenv::WriteFile(src.path() + "/pages/TU1.htm", c.page.toUtf8());
    error.clear();
    // Rebuilding into the same output must fail with the case's message while T1's database and
    // page from the good build remain.
    EXPECT_FALSE(coursetool::BuildCourse(src.path(), out.path(), &error)) << c.name;
    EXPECT_TRUE(error.contains(c.message)) << c.name << ": " << error.toStdString();
    EXPECT_TRUE(FileExists(out.path() + "/T1/Lexorin.mdb")) << c.name << ": the previous build must survive";
    EXPECT_TRUE(FileExists(out.path() + "/T1/TU1.xtm")) << c.name;
  }
}

// Both course packages built beside the test binaries are unpacked into an empty product folder.
TEST(CoursePackages, ExtractIntoTheProductFolderLayout) {
  for (const QString id : {"ENG101", "ENG102"}) {
    const QString giz = testenv::BinDir() + "/courses/" + id + ".giz";
    ASSERT_TRUE(FileExists(giz)) << giz.toStdString();
    QTemporaryDir product;
    // Run the package as the program does: "-d" and the product folder.
    QProcess p;
    // The package runs as a program with "-d" joined directly to the folder and a trailing slash,
    // and must exit with 0 within 30 seconds.
    p.start(giz, {"-d" + product.path() + "/"});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    for (const QString& rel : {id + ".ies", id + "/Lexorin.mdb", id + "/" + id + ".ver", id + "/css/lesson.css",
                               id + "/pic/pencil.svg"})
      EXPECT_TRUE(FileExists(product.path() + "/" + rel)) << rel.toStdString();
    // The learner's records are the program's to make, never a package's.
    EXPECT_FALSE(FileExists(product.path() + "/" + id + "/userData.mdb"));
    EXPECT_GT(QDir(product.path() + "/" + id).entryList({"*.xtm"}, QDir::Files).size(), 3);
  }
}

class InstallScript : public ::testing::Test {
 protected:
  // Runs the script with the build folder and the temporary root, returning -1 on a 60-second
  // timeout and keeping stderr for failure messages.
  int run() {
    QProcess p;
    p.start("bash", {testenv::SourceDir() + "/scripts/install-demo-courses.sh", BuildDir(), root_.path()});
    if (!p.waitForFinished(60000)) return -1;
    output_ = p.readAllStandardError();
    return p.exitCode();
  }
  // The script installs under Lexorin inside the temporary root.
  QString product() const { return root_.path() + "/Lexorin"; }
  QTemporaryDir root_;
  QByteArray output_;
};

TEST_F(InstallScript, InstallsCoursesStampAndLastCourse) {
  ASSERT_EQ(run(), 0) << output_.toStdString();
  QByteArray bytes;
  ASSERT_TRUE(ReadAllBytes(product() + "/verify.set", &bytes, kListFileLimit));
  // The stamp and the last-course line are written with CR LF endings.
  EXPECT_EQ(bytes, "20130503-0830\r\n");
  ASSERT_TRUE(ReadAllBytes(product() + "/setup.set", &bytes, kListFileLimit));
  EXPECT_EQ(bytes, "lastCourse=ENG101\r\n");
  for (const QString id : {"ENG101", "ENG102"}) {
    EXPECT_TRUE(FileExists(product() + "/" + id + ".ies")) << id.toStdString();
    EXPECT_TRUE(FileExists(product() + "/" + id + "/Lexorin.mdb")) << id.toStdString();
    EXPECT_TRUE(FileExists(product() + "/" + id + "/userData.mdb")) << id.toStdString();
  }
}

TEST_F(InstallScript, SecondRunKeepsRecordsPlanAndChosenCourse) {
  ASSERT_EQ(run(), 0) << output_.toStdString();
  const QString course = product() + "/ENG101";
  // The learner's sentence and a visited mark stand for records the second run must keep.
  ASSERT_EQ(ExecuteSql(course + "/userData.mdb", "insert into UserSntn values (?, ?, ?, ?)",
                       {"1", "E1Q1", "I am a student.", "2026-12-12 10:00:00"}),
            1);
  ASSERT_EQ(ExecuteSql(course + "/Lexorin.mdb", "update unittree set VISITED = '3' where UNITID = ?", {"E1Q1"}), 1);
  // An older course database: one accepted answer fewer.
  ASSERT_EQ(ExecuteSql(course + "/Lexorin.mdb", "delete from writ_ans where qcode = ?", {"E1Q3"}), 2);
  // The version file is lowered, and the plan, settings and one page are changed or removed before
  // the rerun.
  ASSERT_TRUE(WriteTextLines(course + "/ENG101.ver", {"0.9"}));
  const QStringList plan{"ENG101", "英文句型入門", "勤奮好學型", "40", "2026/12/1", "2027/1/9"};
  ASSERT_TRUE(WriteTextLines(product() + "/ENG101.ies", plan));
  ASSERT_TRUE(WriteTextLines(product() + "/setup.set", {"userName=amy", "lastCourse=ENG102"}));
  ASSERT_TRUE(DeleteFile(course + "/E1U1.xtm"));

  // After the rerun, learner records, visited marks, the plan and setup.set survive, while course
  // tables, the version and the missing page come from the package.
  ASSERT_EQ(run(), 0) << output_.toStdString();
  EXPECT_EQ(Count(course + "/userData.mdb", "select count(*) from UserSntn"), 1);
  EXPECT_EQ(Count(course + "/Lexorin.mdb", "select count(*) from unittree where VISITED = '3'"), 1);
  EXPECT_EQ(Count(course + "/Lexorin.mdb", "select count(*) from unittree where UNITID = ? and VISITED = '3'", {"E1Q1"}),
            1);
  EXPECT_EQ(Count(course + "/Lexorin.mdb", "select count(*) from writ_ans where qcode = ?", {"E1Q3"}), 2)
      << "the course tables come from the package";
  EXPECT_EQ(ReadFirstLine(course + "/ENG101.ver"), "1.0");
  QStringList lines;
  ASSERT_TRUE(ReadTextLines(product() + "/ENG101.ies", &lines, kListFileLimit));
  EXPECT_EQ(lines, plan);
  ASSERT_TRUE(ReadTextLines(product() + "/setup.set", &lines, kListFileLimit));
  EXPECT_EQ(lines, QStringList({"userName=amy", "lastCourse=ENG102"}));
  EXPECT_TRUE(FileExists(course + "/E1U1.xtm")) << "pages come back from the package";
}

TEST_F(InstallScript, WrongStampIsReplacedSoStartUpKeepsTheCourses) {
  // verify.set is seeded with a wrong stamp before the script has run.
  testenv::WriteFile(product() + "/verify.set", "19990101-0000\r\n");
  // A settings file cut short (its last line without its end) is the
  // program's to set aside: a line end added here would make the cut
  // line look whole. One cut between CR and LF lost nothing.
  struct Case {
    QByteArray before, after;
  } cases[] = {
      {"userName=amy", "userName=amy"},
      {"userName=amy\r", "userName=amy\r\nlastCourse=ENG101\r\n"},
  };
  // The stamp is wrong only before the first case, so the second case checks that a correct stamp
  // also stays correct.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.toStdString());
    testenv::WriteFile(product() + "/setup.set", c.before);
    ASSERT_EQ(run(), 0) << output_.toStdString();
    QByteArray bytes;
    ASSERT_TRUE(ReadAllBytes(product() + "/verify.set", &bytes, kListFileLimit));
    EXPECT_EQ(bytes, "20130503-0830\r\n");
    ASSERT_TRUE(ReadAllBytes(product() + "/setup.set", &bytes, kListFileLimit));
    EXPECT_EQ(bytes, c.after);
  }
}

}  // namespace
