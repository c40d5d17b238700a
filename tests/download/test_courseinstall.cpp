// Installing a course package: what lands in the work folder, what a
// reinstall keeps, and what a bad package or a hanging extractor leaves.
#include "foundation/globals.h"
#include "mainwindow/courseinstall.h"
#include "platform/files.h"
#include "platform/gizformat.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class CourseInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolder(testenv::BinDir());
    work_ = root_.work();
  }
  void TearDown() override { SetProgramFolder(QString()); }
  QString Package(const QString& id) const { return testenv::BinDir() + "/courses/" + id + ".giz"; }
  // A package of our own making from entries.
  QString MakePackage(const QString& name, const std::vector<giz::Entry>& entries) {
    const QString stub = root_.path() + "/stub.bin";
    testenv::WriteFile(stub, "stub");
    const QString out = root_.path() + "/" + name;
    std::string error;
    EXPECT_TRUE(giz::WritePackage(stub.toStdString(), out.toStdString(), entries, &error)) << error;
    return out;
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
  const InstallOutcome r = InstallCoursePackage(Package("ENG102"), root_.path(), work_);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.courses, QStringList{"ENG102"});
  EXPECT_TRUE(FileExists(work_ + "/ENG102/Lexorin.mdb"));
  EXPECT_TRUE(FileExists(work_ + "/ENG102.ies"));
  // The next load records the server's version.
  EXPECT_FALSE(FileExists(work_ + "/ENG102/ENG102.ver"));
  EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(' ').toStdString();
  // Nothing installed is executable.
  EXPECT_FALSE(QFile::permissions(work_ + "/ENG102/Lexorin.mdb") & QFile::ExeOwner);
}

TEST_F(CourseInstall, AReinstallKeepsTheLearnersFiles) {
  ASSERT_TRUE(InstallCoursePackage(Package("ENG101"), root_.path(), work_).ok);
  testenv::WriteFile(work_ + "/ENG101/userData.mdb", "learner records");
  testenv::WriteFile(work_ + "/ENG101.ies", "ENG101\r\nmine\r\ncustom\r\n30\r\n2026/12/1\r\n2026/12/31\r\n");
  testenv::WriteFile(work_ + "/ENG101/Lexorin.mdb", "old course");
  testenv::WriteFile(work_ + "/ENG101/ENG101.ver", "0.9\r\n");

  ASSERT_TRUE(InstallCoursePackage(Package("ENG101"), root_.path(), work_).ok);
  EXPECT_EQ(testenv::ReadFile(work_ + "/ENG101/userData.mdb"), "learner records");
  EXPECT_TRUE(testenv::ReadFile(work_ + "/ENG101.ies").startsWith("ENG101\r\nmine\r\ncustom"));
  EXPECT_NE(testenv::ReadFile(work_ + "/ENG101/Lexorin.mdb"), "old course");
  EXPECT_FALSE(FileExists(work_ + "/ENG101/ENG101.ver"));
}

TEST_F(CourseInstall, BadPackagesInstallNothing) {
  struct Case {
    const char* name;
    std::vector<giz::Entry> entries;
    QString expected;  // expectedCourse option
  };
  const QList<Case> cases = {
      {"entry outside the target",
       {{"EVIL/Lexorin.mdb", 0644, "db"}, {"EVIL.ies", 0644, "EVIL\r\n"}, {"../escaped.txt", 0644, "x"}},
       ""},
      {"absolute entry", {{"EVIL/Lexorin.mdb", 0644, "db"}, {"/tmp/lexorin-escaped.txt", 0644, "x"}}, ""},
      {"no course in it", {{"readme.txt", 0644, "hello"}}, ""},
      {"another course than the one asked for", {{"EVIL/Lexorin.mdb", 0644, "db"}}, "ENG102"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallOptions o;
    o.expectedCourse = c.expected;
    const InstallOutcome r = InstallCoursePackage(MakePackage("bad.giz", c.entries), root_.path(), work_, o);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.courses.isEmpty());
    EXPECT_FALSE(FolderExists(work_ + "/EVIL"));
    EXPECT_FALSE(FileExists(work_ + "/EVIL.ies"));
    EXPECT_FALSE(FileExists(work_ + "/readme.txt"));
    EXPECT_FALSE(FileExists(root_.path() + "/escaped.txt"));
    EXPECT_FALSE(FileExists("/tmp/lexorin-escaped.txt"));
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(' ').toStdString();
  }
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
  const InstallOutcome r = InstallCoursePackage(Package("ENG102"), root_.path(), work_, o);
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains("did not end in time")) << r.error.toStdString();
  EXPECT_FALSE(FolderExists(work_ + "/ENG102"));
  EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(' ').toStdString();
}

}  // namespace
