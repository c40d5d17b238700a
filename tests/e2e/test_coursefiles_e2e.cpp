// The real program started on a course whose files are missing, empty or
// garbage: what the learner is told, what is kept and what is made again.
#include "foundation/coursedb.h"
#include "platform/db.h"
#include "platform/files.h"
#include "tests/e2e/program.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

const QString kMarked = QStringLiteral("Marked sentence.");

QByteArray Garbage() {
  QByteArray b;
  for (int i = 0; i < 3000; ++i) b.append(static_cast<char>((i * 131 + 7) % 256));
  return b;
}

// A work root as an install leaves it, with a learner's record in it.
class InstalledCourse {
 public:
  // workFolder: where the work root lies below a fresh folder.
  explicit InstalledCourse(const QString& workFolder = QStringLiteral("work")) : workFolder_(workFolder) {
    testenv::WriteFile(work() + "/Lexorin/verify.set", "20130503-0830\r\n");
    testenv::WriteFile(work() + "/Lexorin/setup.set", "pno=demo01\r\npassword=demo\r\nlastCourse=ENG101\r\n");
    CopyFolderTree(QStringLiteral(LEXORIN_COURSE_BUILD_DIR "/ENG101"), work() + "/Lexorin");
    ExecuteSql(records(), "insert into UserSntn values ('m1', 'E1Q1', ?, '2026-12-01 10:00:00')", {kMarked});
    Database::ReleaseShared();
    testenv::WriteFile(servers(), ("default_server=" + svc_.baseUrl() + "\r\n").toUtf8());
    svc_->setSetting("news", "");
    // The server keeps the learner's plan.
    svc_->db().exec("INSERT INTO memos (pno, courseid, memo) VALUES ('demo01', 'ENG101', '40@2026/12/1@2027/1/9')");
  }
  QString work() const { return dir_.path() + "/" + workFolder_; }
  QString servers() const { return dir_.path() + "/servers.set"; }
  QString records() const { return work() + "/Lexorin/ENG101/userData.mdb"; }
  QStringList recordsLeft() const { return testenv::QueryRows(records(), "select Sentence from UserSntn"); }
  ProgramOptions options(const QStringList& script = {}) {
    ProgramOptions o;
    o.serverBase = svc_.baseUrl();
    o.workRoot = work();
    o.script = script;
    o.env = {{"LEXORIN_SERVERS", servers()}};
    return o;
  }
  // Files set aside beside path, as "<name>.damaged-<time>".
  QStringList aside(const QString& path) const {
    const QFileInfo fi(path);
    QStringList out;
    for (const QString& n : fi.dir().entryList({fi.fileName() + ".damaged-*"}, QDir::AllEntries | QDir::Hidden))
      out << fi.dir().filePath(n);
    return out;
  }

 private:
  QTemporaryDir dir_;
  QString workFolder_;
  testenv::LocalService svc_;
};

struct Damage {
  const char* name;
  const char* file;                   // below the work root; "servers.set" is the program's
  std::optional<QByteArray> bytes;    // nullopt: the file is missing
  QStringList told;                   // the notices the learner gets
  bool courseShown;                   // else the course list
  bool setAside;                      // the damaged file is kept beside, renamed
  std::function<void(InstalledCourse&)> repaired;  // what was made again
};

std::vector<Damage> Damages() {
  const QByteArray garbage = Garbage();
  auto plan = [](InstalledCourse& c) {
    QStringList lines;
    ASSERT_TRUE(ReadTextLines(c.work() + "/Lexorin/ENG101.ies", &lines, kSettingsFileLimit));
    // The course's title from its database, the plan from the server.
    EXPECT_EQ(lines, QStringList({"ENG101", "英文句型入門", "勤奮好學型", "40", "2026/12/1", "2027/1/9"}));
  };
  auto version = [](InstalledCourse& c) { EXPECT_EQ(ReadFirstLine(c.work() + "/Lexorin/ENG101/ENG101.ver"), "1.0"); };
  auto account = [](InstalledCourse& c) {
    EXPECT_TRUE(testenv::ReadFile(c.work() + "/Lexorin/setup.set").startsWith("pno=demo01\r\npassword=demo\r\n"));
  };
  // The cut password is not kept: the learner enters it again.
  auto accountNumber = [](InstalledCourse& c) {
    EXPECT_EQ(testenv::ReadFile(c.work() + "/Lexorin/setup.set"), "pno=demo01\r\n");
  };
  return {
      {"PlanMissing", "Lexorin/ENG101.ies", std::nullopt, {"2975"}, true, false, plan},
      {"PlanEmpty", "Lexorin/ENG101.ies", QByteArray(), {"2975"}, true, true, plan},
      {"PlanGarbage", "Lexorin/ENG101.ies", garbage, {"2975"}, true, true, plan},
      {"VersionMissing", "Lexorin/ENG101/ENG101.ver", std::nullopt, {}, true, false, version},
      {"VersionEmpty", "Lexorin/ENG101/ENG101.ver", QByteArray(), {}, true, false, version},
      {"VersionGarbage", "Lexorin/ENG101/ENG101.ver", garbage, {}, true, true, version},
      {"VersionCutShort", "Lexorin/ENG101/ENG101.ver", QByteArray("1."), {}, true, true, version},
      // The only course is gone: the list then rightly has none.
      {"CourseDbMissing", "Lexorin/ENG101/Lexorin.mdb", std::nullopt, {"2997", "2982"}, false, false, {}},
      {"CourseDbEmpty", "Lexorin/ENG101/Lexorin.mdb", QByteArray(), {"1006"}, false, false, {}},
      {"CourseDbGarbage", "Lexorin/ENG101/Lexorin.mdb", garbage, {"1006"}, false, false, {}},
      {"ServersMissing", "servers.set", std::nullopt, {"2980"}, true, false, {}},
      {"ServersEmpty", "servers.set", QByteArray(), {"2980"}, true, false, {}},
      {"ServersGarbage", "servers.set", garbage, {"2980"}, true, false, {}},
      {"SettingsMissing", "Lexorin/setup.set", std::nullopt, {}, false, false, {}},
      {"SettingsEmpty", "Lexorin/setup.set", QByteArray(), {"2976"}, false, true, {}},
      {"SettingsGarbage", "Lexorin/setup.set", garbage, {"2976"}, false, true, {}},
      {"SettingsGarbageAfterTheAccount", "Lexorin/setup.set",
       QByteArray("pno=demo01\r\npassword=demo\r\nlastCourse=ENG101\r\n") + garbage, {}, true, true, account},
      // Cut in the middle of a line: the cut line is not taken as whole.
      {"SettingsCutInThePassword", "Lexorin/setup.set", QByteArray("pno=demo01\r\npassword=de"), {"2976"}, false,
       true, accountNumber},
      {"SettingsCutAfterTheAccount", "Lexorin/setup.set", QByteArray("pno=demo01\r\npassword=demo\r\nlastCou"), {},
       false, true, account},
  };
}

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedCourseFile : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedCourseFile, TheLearnerIsToldAndNothingOfTheirsIsLost) {
  const Damage& d = GetParam();
  InstalledCourse course;
  const QString path = QString::fromLatin1(d.file) == "servers.set" ? course.servers() : course.work() + "/" + d.file;
  QFile::remove(path);
  if (d.bytes) testenv::WriteFile(path, *d.bytes);

  RunningProgram app(course.options());
  ASSERT_TRUE(app.waitFor(d.courseShown ? "frmMain tree filled 18 nodes" : "frmMain course list"))
      << app.traceText().toStdString();
  ASSERT_TRUE(app.waitFor("frmMain visible")) << app.traceText().toStdString();
  const QStringList trace = app.trace();
  for (const QString& id : d.told) EXPECT_TRUE(trace.contains("msgbox " + id)) << app.traceText().toStdString();
  // None of the notices that would send the learner the wrong way.
  for (const QString& wrong : QStringList{"1", "2974", "2982", "2997", "1006", "2975", "2976", "2980"}) {
    if (!d.told.contains(wrong)) {
      EXPECT_FALSE(trace.contains("msgbox " + wrong)) << wrong.toStdString();
    }
  }
  EXPECT_EQ(course.recordsLeft(), QStringList{kMarked});
  const QStringList aside = course.aside(path);
  ASSERT_EQ(aside.size(), d.setAside ? 1 : 0);
  if (d.setAside) {
    EXPECT_EQ(testenv::ReadFile(aside.first()), *d.bytes);
  }
  if (d.repaired) d.repaired(course);
}

INSTANTIATE_TEST_SUITE_P(CourseFilesEndToEnd, DamagedCourseFile, ::testing::ValuesIn(Damages()),
                         [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

// A work root whose path names the engine's settings file on its way: the
// learner's settings file is never taken for it, so it gets no engine
// header and is not set aside as damaged at the next start.
TEST(CourseFilesEndToEnd, AWorkRootNamedLikeTheEngineSettingsKeepsTheSettings) {
  InstalledCourse course(QStringLiteral("my.registry.settings/work"));
  const QString setup = course.work() + "/Lexorin/setup.set";
  // Edited by hand: the course load writes the file again in its own form.
  testenv::WriteFile(setup, "pno=demo01\r\npassword=demo\r\nlastCourse = ENG101\r\n");
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    RunningProgram app(course.options({"wait frmMain tree filled 18 nodes", "quit"}));
    EXPECT_TRUE(app.waitForExit(60000)) << app.traceText().toStdString();
    EXPECT_TRUE(app.trace().contains("frmMain tree filled 18 nodes")) << app.traceText().toStdString();
    EXPECT_EQ(testenv::ReadFile(setup), "pno=demo01\r\npassword=demo\r\nlastCourse=ENG101\r\n");
    EXPECT_TRUE(course.aside(setup).isEmpty());
  }
}

// A course database made to hang (its unit tree a view over a recursion
// that never ends, planted after the install): the learner is told to
// install the course again, the program stays usable, and the next start
// shows the course list instead of loading that course.
TEST(CourseFilesEndToEnd, ACourseDatabaseThatHangsIsToldAndNotLoadedAgain) {
  InstalledCourse course;
  {
    auto db = Database::Open(course.work() + "/Lexorin/ENG101/Lexorin.mdb");
    ASSERT_TRUE(db && db->execScript("ALTER TABLE unittree RENAME TO unittree_old; CREATE VIEW unittree AS WITH "
                                     "RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n || '0001' "
                                     "AS UNITID, '' AS PARENT, 'x' AS TEXT, '1' AS isexercise, '' AS teachnotes, "
                                     "'1' AS VISITED FROM r;"));
  }
  QElapsedTimer clock;
  clock.start();
  {
    RunningProgram app(course.options({"wait frmMain course list", "quit"}));
    ASSERT_TRUE(app.waitFor("msgbox 1006")) << app.traceText().toStdString();
    // Within the time a query may take, not at the end of a long wait.
    EXPECT_LT(clock.elapsed(), 30000 + kCourseQueryLimitMs);
    // The window answers: the list opens and the script's quit ends it.
    EXPECT_TRUE(app.waitForExit(60000)) << app.traceText().toStdString();
    EXPECT_TRUE(app.trace().contains("frmMain course list"));
  }
  EXPECT_EQ(course.recordsLeft(), QStringList{kMarked});
  RunningProgram again(course.options({"wait frmMain course list", "quit"}));
  EXPECT_TRUE(again.waitForExit(60000)) << again.traceText().toStdString();
  const QStringList trace = again.trace();
  EXPECT_TRUE(trace.contains("frmMain course list")) << again.traceText().toStdString();
  EXPECT_FALSE(trace.contains("progress 4001"));
  EXPECT_FALSE(trace.contains("msgbox 1006"));
}

}  // namespace
