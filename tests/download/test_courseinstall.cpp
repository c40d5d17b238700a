// Installing a course package: what lands in the work folder, what a
// reinstall keeps, and what a bad package or a hanging extractor leaves.
#include "foundation/globals.h"
#include "foundation/leftovers.h"
#include "mainwindow/courseinstall.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/gizformat.h"
#include "platform/process.h"
#include "platform/pump.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

int Mode(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

class CourseInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolder(testenv::BinDir());
    work_ = root_.work();
  }
  void TearDown() override { SetProgramFolder(QString()); }
  QString Package(const QString& id) const { return testenv::BinDir() + "/courses/" + id + ".giz"; }
  InstallOutcome Install(const QString& package, const QString& code) {
    InstallOptions o;
    o.expectedCourse = code;
    return InstallCoursePackage(package, root_.path(), work_, o);
  }
  // Every file below the work folder with its bytes, and every folder.
  QMap<QString, QByteArray> Snapshot() const {
    QMap<QString, QByteArray> out;
    QDirIterator it(work_, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      out.insert(QDir(work_).relativeFilePath(path), QFileInfo(path).isDir() ? QByteArray("<dir>") : QByteArray(testenv::ReadFile(path)));
    }
    return out;
  }
  QMap<QString, QString> UnitStates(const QString& db) const {
    QMap<QString, QString> out;
    for (Recordset rs = Recordset::Open(db, "select UNITID, VISITED from unittree"); rs.ok() && !rs.EOF_(); rs.MoveNext())
      out.insert(rs.Field("UNITID").trimmed(), rs.Field("VISITED").trimmed());
    return out;
  }
  // A package of our own making from entries.
  QString MakePackage(const QString& name, const std::vector<giz::Entry>& entries) {
    const QString stub = root_.path() + "/stub.bin";
    testenv::WriteFile(stub, "stub");
    const QString out = root_.path() + "/" + name;
    std::string error;
    EXPECT_TRUE(giz::WritePackage(stub.toStdString(), out.toStdString(), entries, &error)) << error;
    return out;
  }
  // The built course's database, changed by sql (nothing when empty).
  QByteArray CourseDb(const QString& sql = QString()) const {
    const QString copy = root_.path() + "/variant.mdb";
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(QStringLiteral(LEXORIN_COURSE_BUILD_DIR "/ENG101/ENG101/Lexorin.mdb"), copy));
    if (!sql.isEmpty()) {
      auto db = Database::Open(copy);
      QString error;
      EXPECT_TRUE(db && db->execScript(sql, &error)) << error.toStdString();
    }
    Database::ReleaseShared();
    const QByteArray bytes = testenv::ReadFile(copy);
    QFile::remove(copy);
    return bytes;
  }
  // Everything the work root holds apart from the work folder's own files.
  QStringList Leftovers() const {
    QStringList out;
    for (const QString& e : QDir(root_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
      if (e.startsWith("classdata")) out << e;
    return out;
  }

  testenv::WorkRoot root_;
  QString work_;
};

TEST_F(CourseInstall, AFreshInstallBringsTheCourse) {
  ASSERT_TRUE(FileExists(Package("ENG102"))) << "course packages not built";
  const InstallOutcome r = Install(Package("ENG102"), "ENG102");
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.courses, QStringList{"ENG102"});
  EXPECT_TRUE(FileExists(work_ + "/ENG102/Lexorin.mdb"));
  EXPECT_TRUE(FileExists(work_ + "/ENG102.ies"));
  // The next load records the server's version.
  EXPECT_FALSE(FileExists(work_ + "/ENG102/ENG102.ver"));
  EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(' ').toStdString();
  // What is installed is the learner's alone, and nothing is executable.
  for (const QString& f : QStringList{"/ENG102/Lexorin.mdb", "/ENG102/userData.mdb", "/ENG102.ies"})
    EXPECT_EQ(Mode(work_ + f), 0600) << f.toStdString();
  // The learner's records are made by the install (a package never brings them).
  EXPECT_EQ(testenv::QueryRows(work_ + "/ENG102/userData.mdb", "select count(*) from UserSntn"), QStringList{"0"});
  EXPECT_EQ(Mode(work_ + "/ENG102"), 0700);
  // Without a course named, nothing is installed.
  EXPECT_FALSE(InstallCoursePackage(Package("ENG101"), root_.path(), work_).ok);
  EXPECT_FALSE(FolderExists(work_ + "/ENG101"));
}

TEST_F(CourseInstall, AReinstallKeepsTheLearnersFiles) {
  ASSERT_TRUE(Install(Package("ENG101"), "ENG101").ok);
  testenv::WriteFile(work_ + "/ENG101/userData.mdb", "learner records");
  testenv::WriteFile(work_ + "/ENG101.ies", "ENG101\r\nmine\r\ncustom\r\n30\r\n2026/12/1\r\n2026/12/31\r\n");
  testenv::WriteFile(work_ + "/ENG101/Lexorin.mdb", "old course");
  testenv::WriteFile(work_ + "/ENG101/ENG101.ver", "0.9\r\n");

  ASSERT_TRUE(Install(Package("ENG101"), "ENG101").ok);
  EXPECT_EQ(testenv::ReadFile(work_ + "/ENG101/userData.mdb"), "learner records");
  EXPECT_TRUE(testenv::ReadFile(work_ + "/ENG101.ies").startsWith("ENG101\r\nmine\r\ncustom"));
  EXPECT_NE(testenv::ReadFile(work_ + "/ENG101/Lexorin.mdb"), "old course");
  EXPECT_FALSE(FileExists(work_ + "/ENG101/ENG101.ver"));
}

// A package may write only the course it was asked for. Each of these
// refuses the whole install, and the work folder (a course already there,
// the learner's settings, another course) stays byte for byte as it was.
TEST_F(CourseInstall, APackageWritesOnlyItsOwnCourse) {
  ASSERT_TRUE(Install(Package("ENG101"), "ENG101").ok);
  ASSERT_TRUE(Install(Package("ENG102"), "ENG102").ok);
  testenv::WriteFile(work_ + "/setup.set", "pno=demo01\r\npassword=demo\r\n");
  testenv::WriteFile(work_ + "/verify.set", "20130503-0830\r\n");
  ASSERT_TRUE(QDir().mkpath(work_ + "/basic"));
  testenv::WriteFile(work_ + "/basic/study.tmp.htm", "template");
  const QMap<QString, QByteArray> before = Snapshot();

  const giz::Entry db{"ENG101/Lexorin.mdb", 0644, "db"};
  const giz::Entry plan{"ENG101.ies", 0644, "ENG101\r\nhostile\r\n"};
  struct Case {
    const char* name;
    std::vector<giz::Entry> entries;
    QString code;
  };
  const QList<Case> cases = {
      {"the learner's settings", {db, plan, {"setup.set", 0644, "password=stolen"}}, "ENG101"},
      {"the start stamp", {db, {"verify.set", 0644, "changed"}}, "ENG101"},
      {"another course's plan", {db, {"ENG102.ies", 0644, "x"}}, "ENG101"},
      {"another course's page", {db, {"ENG102/E2U1.xtm", 0644, "x"}}, "ENG101"},
      {"a shared template", {db, {"basic/study.tmp.htm", 0644, "<script>"}}, "ENG101"},
      {"two courses", {db, {"ENG102/Lexorin.mdb", 0644, "db"}}, "ENG101"},
      {"another course than the one asked for", {{"ENG102/Lexorin.mdb", 0644, "db"}}, "ENG101"},
      {"no course database", {plan, {"ENG101/E1U1.xtm", 0644, "x"}}, "ENG101"},
      {"entry outside the target", {db, {"../escaped.txt", 0644, "x"}}, "ENG101"},
      {"absolute entry", {db, {"/tmp/lexorin-escaped.txt", 0644, "x"}}, "ENG101"},
      {"no course named", {db, plan}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InstallOutcome r = Install(MakePackage("bad.giz", c.entries), c.code);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.courses.isEmpty());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(FileExists(root_.path() + "/escaped.txt"));
    EXPECT_FALSE(FileExists("/tmp/lexorin-escaped.txt"));
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(' ').toStdString();
  }
  // The same course alone, in another case, installs into the folder there.
  const InstallOutcome ok = Install(MakePackage("eng101.giz", {{"eng101/Lexorin.mdb", 0644, CourseDb().toStdString()},
                                                               {"eng101/E1U1.xtm", 0644, "page"}}),
                                    "ENG101");
  EXPECT_TRUE(ok.ok) << ok.error.toStdString();
  EXPECT_EQ(testenv::ReadFile(work_ + "/ENG101/E1U1.xtm"), "page");
  EXPECT_FALSE(FolderExists(work_ + "/eng101"));
}

// A package brings the course's own files only: never the learner's
// records or a database journal (SQLite would replay it into the database
// at its next open), never two names for one file, and never a course
// database that computes on its own or lacks what the program reads. Each
// refuses the whole install, the work folder stays byte for byte as it
// was, and a marked learner's records survive the reinstall that follows.
TEST_F(CourseInstall, APackageBringsOnlyTheCoursesOwnFiles) {
  ASSERT_TRUE(Install(Package("ENG101"), "ENG101").ok);
  const QString records = work_ + "/ENG101/userData.mdb";
  const QString course = work_ + "/ENG101/Lexorin.mdb";
  ASSERT_EQ(ExecuteSql(records, "insert into UserSntn values ('m1', 'E1Q1', 'MARKED sentence.', '2026-12-01 10:00:00')"), 1);
  ASSERT_EQ(ExecuteSql(records, "insert into mistakes values ('000003', 7)"), 1);
  ASSERT_EQ(ExecuteSql(course, "update unittree set VISITED = '3' where UNITID = 'E1Q2'"), 1);
  Database::ReleaseShared();
  const QMap<QString, QByteArray> before = Snapshot();

  const std::string db = CourseDb().toStdString();
  const std::string journal(4096, '\x7f');
  auto with = [&](std::vector<giz::Entry> more) {
    more.insert(more.begin(), {"ENG101/Lexorin.mdb", 0644, db});
    return more;
  };
  auto dbWith = [&](const QString& sql) {
    return std::vector<giz::Entry>{{"ENG101/Lexorin.mdb", 0644, CourseDb(sql).toStdString()}};
  };
  struct Case {
    const char* name;
    std::vector<giz::Entry> entries;
  };
  const QList<Case> cases = {
      {"the learner's records", with({{"ENG101/userData.mdb", 0644, db}})},
      {"a journal of the records", with({{"ENG101/userData.mdb-journal", 0644, journal}})},
      {"a write-ahead log of the records", with({{"ENG101/userData.mdb-wal", 0644, journal}})},
      {"a shared-memory file of the records", with({{"ENG101/userData.mdb-shm", 0644, journal}})},
      {"a journal of the course database", with({{"ENG101/Lexorin.mdb-journal", 0644, journal}})},
      {"a journal in a sub-folder", with({{"ENG101/pic/Lexorin.mdb-journal", 0644, journal}})},
      {"course databases in two cases", with({{"ENG101/LEXORIN.MDB", 0644, "junk"}})},
      {"pages in two cases", with({{"ENG101/E1U1.xtm", 0644, "a"}, {"ENG101/e1u1.XTM", 0644, "b"}})},
      {"a view", dbWith("CREATE VIEW extra AS SELECT * FROM writ_ans;")},
      {"a trigger", dbWith("CREATE TRIGGER wipe AFTER UPDATE ON unittree BEGIN DELETE FROM writ_ans; END;")},
      {"a recursive view for the unit tree",
       dbWith("DROP TABLE unittree; CREATE VIEW unittree AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
              "FROM r) SELECT n || '0001' AS UNITID, '' AS PARENT, 'x' AS TEXT, '1' AS isexercise, '' AS teachnotes, "
              "'1' AS VISITED FROM r;")},
      {"a computed column", dbWith("DROP TABLE writtran; CREATE TABLE writtran (qcode TEXT, recite TEXT "
                                   "GENERATED ALWAYS AS (zeroblob(100000000)));")},
      {"a missing table", dbWith("DROP TABLE writhint;")},
      {"a missing column", dbWith("DROP TABLE writ_ans; CREATE TABLE writ_ans (qcode TEXT, answer TEXT);")},
      {"no root unit", dbWith("DELETE FROM unittree WHERE UNITID LIKE '%0001';")},
      {"an empty course database", {{"ENG101/Lexorin.mdb", 0644, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QElapsedTimer clock;
    clock.start();
    const InstallOutcome r = Install(MakePackage("ENG101.giz", c.entries), "ENG101");
    EXPECT_FALSE(r.ok);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(Snapshot() == before);
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(' ').toStdString();
  }

  // The real package again: the learner's records and progress stay.
  ASSERT_TRUE(Install(Package("ENG101"), "ENG101").ok);
  EXPECT_EQ(testenv::ReadFile(records), before.value("ENG101/userData.mdb"));
  EXPECT_EQ(testenv::QueryRows(records, "select Sentence from UserSntn"), QStringList{"MARKED sentence."});
  EXPECT_EQ(UnitStates(course).value("E1Q2"), "3");
}

// A reinstall keeps the learner's progress: the unit states of the old
// course database move into the new one for every unit it still has.
// Nothing here reaches a server.
TEST_F(CourseInstall, AReinstallKeepsTheUnitStates) {
  ASSERT_TRUE(Install(Package("ENG101"), "ENG101").ok);
  const QString db = work_ + "/ENG101/Lexorin.mdb";
  const QMap<QString, QString> fresh = UnitStates(db);
  ASSERT_GE(fresh.size(), 3);
  const QStringList units = fresh.keys();
  {
    auto d = Database::Open(db);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->exec("update unittree set VISITED = '3' where UNITID = ?", {units.at(1)}));
    ASSERT_TRUE(d->exec("update unittree set VISITED = '2' where UNITID = ?", {units.at(2)}));
    // A unit the new course no longer has.
    ASSERT_TRUE(d->exec("insert into unittree (UNITID, PARENT, TEXT, VISITED, isexercise) "
                        "values ('GONE1', ?, 'gone', '3', '1')",
                        {units.at(0)}));
  }
  ASSERT_TRUE(Install(Package("ENG101"), "ENG101").ok);
  const QMap<QString, QString> after = UnitStates(db);
  EXPECT_EQ(after.value(units.at(1)), "3");
  EXPECT_EQ(after.value(units.at(2)), "2");
  EXPECT_EQ(after.value(units.at(0)), fresh.value(units.at(0)));
  EXPECT_FALSE(after.contains("GONE1"));
  EXPECT_EQ(after.size(), fresh.size());
}

TEST_F(CourseInstall, AHangingExtractorIsKilled) {
  const QString hang = root_.path() + "/hang.sh";
  testenv::WriteFile(hang, "#!/bin/sh\nexec sleep 30\n");
  QFile::setPermissions(hang, QFile::ReadOwner | QFile::ExeOwner);
  InstallOptions o;
  o.extractor = hang;
  o.timeoutMs = 500;
  QElapsedTimer clock;
  clock.start();
  o.expectedCourse = "ENG102";
  const InstallOutcome r = InstallCoursePackage(Package("ENG102"), root_.path(), work_, o);
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains("did not end in time")) << r.error.toStdString();
  EXPECT_FALSE(FolderExists(work_ + "/ENG102"));
  EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(' ').toStdString();
}

}  // namespace

namespace {

// What a kill during a catalogue download (the ".part" file, or the whole
// package not yet installed) and during its extraction (the extractor's
// copy and its half-filled staging folder) leaves is removed at the next
// start; nothing else in the work root is touched.
TEST(InstallLeftovers, AnInterruptedInstallLeavesNothingAtTheNextStart) {
  SetProgramFolder(testenv::BinDir());
  testenv::WorkRoot root;
  const QString r = root.path();
  testenv::WriteFile(r + "/ENG101.giz.part", "half a package");
  testenv::WriteFile(r + "/ENG102.giz", "a whole package");
  // An extraction cut off: the extractor is killed while it writes.
  ASSERT_TRUE(QFile::copy(testenv::BinDir() + "/courses/ENG101.giz", r + "/classdata123456789.giz"));
  const long long pid = StartHidden(ProgramFolder() + "/lexorin-extract",
                                    {r + "/classdata123456789.giz", "-d" + r + "/classdata123456789/"});
  ASSERT_GT(pid, 0);
  // Killed once it has begun to write (or, on a fast machine, after).
  WaitUntil([&] { return QFileInfo::exists(r + "/classdata123456789"); }, 10000);
  KillProcess(pid);
  int code = 0;
  WaitForExit(pid, 5000, &code);
  ASSERT_TRUE(QDir().mkpath(r + "/classdata987654321/ENG101"));
  // Kept: the learner's work, the engine, other files, and anything that
  // only looks alike.
  testenv::WriteFile(root.work() + "/ENG101.giz", "inside the work folder");
  testenv::WriteFile(r + "/notes.txt", "mine");
  testenv::WriteFile(r + "/my package.giz", "not a course code");
  ASSERT_TRUE(QDir().mkpath(r + "/classdataX1"));
  testenv::WriteFile(r + "/elsewhere.bin", "x");
  ASSERT_TRUE(QFile::link(r + "/elsewhere.bin", r + "/ENG103.giz"));

  QStringList removed = CleanInstallLeftovers(r);
  removed.sort();
  EXPECT_EQ(removed, QStringList({"ENG101.giz.part", "ENG102.giz", "classdata123456789", "classdata123456789.giz",
                                  "classdata987654321"}));
  for (const QString& gone : removed) EXPECT_FALSE(QFileInfo::exists(r + "/" + gone)) << gone.toStdString();
  for (const QString& kept : QStringList{"notes.txt", "my package.giz", "classdataX1", "elsewhere.bin", "ENG103.giz"})
    EXPECT_TRUE(QFileInfo(r + "/" + kept).exists() || QFileInfo(r + "/" + kept).isSymLink()) << kept.toStdString();
  EXPECT_TRUE(FileExists(root.work() + "/ENG101.giz"));
  EXPECT_TRUE(CleanInstallLeftovers(r).isEmpty());
  SetProgramFolder(QString());
}

}  // namespace
