// The installed-course list and course loading against the stand-in
// service, with the main window's part faked.
#include "dialogs/courselist.h"
#include "dialogs/courseload.h"
#include "foundation/coursepaths.h"
#include "foundation/courserequests.h"
#include "foundation/plan.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "mainwindow/sync.h"
#include "platform/db.h"
#include "platform/files.h"
#include "tests/support/testenv.h"
#include "tests/sync/fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Only folders holding a course database are listed, so NOTES and basic are left out. The rows
// come in code order. Where the plan file can be read, the row text is its title, as for ENG101.
// Where the plan is too short or missing, the text is "Demo course", which the existing comment
// says comes from the database's title, not the name handed to MakeCourse.
TEST(CourseList, ListsCoursesWithDatabaseOnly) {
  testenv::WorkRoot root;
  const QString product = root.path() + "/Lexorin";
  syncfixture::MakeCourse(root.path(), "ENG102", "日常生活英文句型");
  syncfixture::MakeCourse(root.path(), "ENG101", "英文句型入門");
  // A plan file whose folder holds no course database, and folders
  // without a course database.
  WriteTextLines(product + "/NOTES.ies", {"NOTES", "not a course", "NONE", "0", "2000/1/1", "2000/1/1"});
  QDir().mkpath(product + "/NOTES");
  QDir().mkpath(product + "/basic");
  // A plan file too short to read, and none at all: the course is listed
  // all the same, by its database's title, so its records stay in reach.
  syncfixture::MakeCourse(root.path(), "SHORT", "short plan");
  WriteTextLines(product + "/SHORT.ies", {"SHORT", "short plan"});
  syncfixture::MakeCourse(root.path(), "ENG100", "no plan");
  QFile::remove(product + "/ENG100.ies");

  const auto courses = ListInstalledCourses(product, "LXR");
  ASSERT_EQ(courses.size(), 4);
  EXPECT_EQ(courses[0].code, "ENG100");
  EXPECT_EQ(courses[0].text, "Demo course");
  EXPECT_EQ(courses[1].code, "ENG101");
  EXPECT_EQ(courses[1].text, "英文句型入門");
  EXPECT_EQ(courses[2].code, "ENG102");
  EXPECT_EQ(courses[3].code, "SHORT");
  EXPECT_EQ(courses[3].text, "Demo course");
  // The codes are joined in list order, each one followed by a comma, the last one included.
  EXPECT_EQ(InstalledCourseIds(courses), "ENG100,ENG101,ENG102,SHORT,");
}

// The codes are shown in upper case while the paths keep the case found on disk. The expected
// order, ENG104 before ENG103, matches a case-sensitive sort of the on-disk names, where "Eng104"
// and "ENG104.IES" sort ahead of "eng103".
TEST(CourseList, CodeIsUpperCaseWhateverTheCaseOnDisk) {
  testenv::WorkRoot root;
  const QString product = root.path() + "/Lexorin";
  syncfixture::MakeCourse(root.path(), "eng103", "lower-case install");
  // A plan file "ENG104.IES" beside the folder "Eng104".
  syncfixture::MakeCourse(root.path(), "Eng104", "mixed case");
  QFile::rename(product + "/Eng104.ies", product + "/ENG104.IES");
  const auto courses = ListInstalledCourses(product, "LXR");
  ASSERT_EQ(courses.size(), 2);
  EXPECT_EQ(courses[0].code, "ENG104");
  EXPECT_EQ(courses[1].code, "ENG103");
  EXPECT_EQ(InstalledCourseIds(courses), "ENG104,ENG103,");
  EXPECT_EQ(CourseFolderPath("ENG103"), product + "/eng103");
  EXPECT_EQ(CourseFolderPath("ENG104"), product + "/Eng104");
  EXPECT_EQ(PlanFilePath("ENG104"), product + "/ENG104.IES");
  // A code with nothing installed gives the upper-case name as the folder to create.
  EXPECT_EQ(CourseFolderPath("ENG105"), product + "/ENG105");  // none yet: the name to create
}

TEST(CourseList, PlanSuffixInEditionTVN) {
  // An empty plan type and "NONE" both give the same fixed suffix. A set plan adds its type, its
  // days and its two dates inside the brackets. Edition LXR leaves the text bare whatever the
  // plan.
  EXPECT_EQ(CourseRowText("TVN", "A", "", "0", "2000/1/1", "2000/1/1"), "A《未設定進度計劃》");
  EXPECT_EQ(CourseRowText("TVN", "A", "NONE", "0", "2000/1/1", "2000/1/1"), "A《未設定進度計劃》");
  EXPECT_EQ(CourseRowText("TVN", "A", "勤奮好學型", "40", "2013/5/3", "2013/6/11"),
            "A《勤奮好學型(40日)：2013/5/3～2013/6/11》");
  EXPECT_EQ(CourseRowText("LXR", "A", "勤奮好學型", "40", "2013/5/3", "2013/6/11"), "A");
}

// Records what loading asked of the main window.
struct FakeMain {
  // Host calls in the order LoadCourse made them; each test compares the whole list.
  QStringList calls;
  bool syncRuns = true;  // the silent sync runs and reloads
  // The version check, the progress check and the course info go to the real functions, so they
  // reach the local service; only the main window's side is faked.
  CourseLoadHost host() {
    CourseLoadHost h;
    h.setMainEnabled = [](bool) {};
    h.disableAllButtonMenus = [](bool) {};
    h.syncSchedule = [this] { calls << "plan"; };
    h.startSilentSync = [this] {
      calls << "sync";
      return syncRuns;
    };
    h.getListTree = [this] {
      calls << "tree";
      return true;
    };
    h.treeNodeCount = [] { return 6; };
    h.showCatalogue = [this] { calls << "catalogue"; };
    h.checkCourseVersion = [](const QString& id) { return CheckCourseVersion(id); };
    h.isProgressSynced = [] { return IsProgressSynced(); };
    h.getCourseInfo = [](const QString& id) { return GetCourseInfo(id); };
    return h;
  }
};

class CourseLoad : public ::testing::Test {
 protected:
  // Every message box answers itself with OK, and all server addresses point at the local service.
  void SetUp() override {
    qputenv("LEXORIN_AUTOANSWER", "OK");
    root.pointServersAt(svc.baseUrl());
    gsPno = "demo01";
    syncfixture::MakeCourse(root.path(), "ENG101", "英文句型入門");
  }
  void TearDown() override { qunsetenv("LEXORIN_AUTOANSWER"); }
  QString versionFile() const { return root.path() + "/Lexorin/ENG101/ENG101.ver"; }
  testenv::LocalService svc;
  testenv::WorkRoot root;
  FakeMain main;
};

// With no version file yet, the load runs the plan merge and then fills the tree. It writes the
// service's version "1.0", stores lastCourse, points gsConnCourse at the course database and sets
// the course name.
TEST_F(CourseLoad, FirstLoadRecordsVersionAndFillsTree) {
  CourseLoadHost h = main.host();
  EXPECT_EQ(LoadCourse("ENG101", "", h), CourseLoadResult::Tree);
  EXPECT_EQ(main.calls, (QStringList{"plan", "tree"}));
  EXPECT_EQ(gsCourseId, "ENG101");
  EXPECT_EQ(ReadFirstLine(versionFile()).trimmed(), "1.0");
  EXPECT_EQ(SetFileValue(gsSetupSetFile, "R", "lastCourse", ""), "ENG101");
  EXPECT_TRUE(gsConnCourse.contains(root.path() + "/Lexorin/ENG101/Lexorin.mdb"));
  EXPECT_EQ(gsCourseName, "英文句型入門");
}

TEST_F(CourseLoad, UnchangedVersionLoads) {
  WriteTextLines(versionFile(), {"1.0"});
  CourseLoadHost h = main.host();
  // A course given as the second argument is recorded in gsSelectCourseId and loads the same way.
  EXPECT_EQ(LoadCourse("", "ENG101", h), CourseLoadResult::Tree);
  EXPECT_EQ(gsSelectCourseId, "ENG101");
  EXPECT_EQ(main.calls, (QStringList{"plan", "tree"}));
}

// A recorded version that differs from the service's only opens the catalogue: gsCourseId keeps
// "OLD" and lastCourse is not written.
TEST_F(CourseLoad, ChangedVersionOpensCatalogueAndLoadsNothing) {
  WriteTextLines(versionFile(), {"0.9"});
  gsCourseId = "OLD";
  CourseLoadHost h = main.host();
  EXPECT_EQ(LoadCourse("ENG101", "", h), CourseLoadResult::Outdated);
  EXPECT_EQ(main.calls, QStringList{"catalogue"});
  EXPECT_EQ(gsCourseId, "OLD");
  EXPECT_EQ(SetFileValue(gsSetupSetFile, "R", "lastCourse", ""), "");
}

TEST_F(CourseLoad, OfflineLoadsFromLocalFilesWithoutSync) {
  WriteTextLines(versionFile(), {"1.0"});
  // Port 1 on the loopback address takes no connection, so every request fails. The load goes on
  // from the local files, makes no sync call and leaves the version file as it was.
  root.pointServersAt("http://127.0.0.1:1/");
  CourseLoadHost h = main.host();
  EXPECT_EQ(LoadCourse("ENG101", "", h), CourseLoadResult::Tree);
  EXPECT_EQ(main.calls, (QStringList{"plan", "tree"}));
  EXPECT_EQ(ReadFirstLine(versionFile()).trimmed(), "1.0");
}

TEST_F(CourseLoad, DifferingProgressSyncsOnceAndTheReloadDoesNotSyncAgain) {
  // The service's unit progress now differs from the local copy. So the load starts the silent
  // sync instead of filling the tree, and gbSilentSync is false once LoadCourse returns.
  service::SetUnitProgress(*svc, "demo01", "ENG101", "U2", "3");
  CourseLoadHost h = main.host();
  EXPECT_EQ(LoadCourse("ENG101", "", h), CourseLoadResult::Synced);
  EXPECT_EQ(main.calls, (QStringList{"plan", "sync"}));
  EXPECT_FALSE(gbSilentSync);
  // The reload a sync asks for goes to the tree even when the progress
  // still differs.
  main.calls.clear();
  // Marks the next load as the reload a sync asks for, which fills the tree without comparing
  // progress again.
  MarkReloadAfterSync();
  EXPECT_EQ(LoadCourse("ENG101", "", h), CourseLoadResult::Tree);
  EXPECT_EQ(main.calls, (QStringList{"plan", "tree"}));
}

TEST_F(CourseLoad, LowerCaseInstallLoadsUnderTheUpperCaseCode) {
  syncfixture::MakeCourse(root.path(), "eng102", "lower-case install");
  CourseLoadHost h = main.host();
  EXPECT_EQ(LoadCourse("eng102", "", h), CourseLoadResult::Tree);
  EXPECT_EQ(gsCourseId, "ENG102");
  EXPECT_EQ(SetFileValue(gsSetupSetFile, "R", "lastCourse", ""), "ENG102");
  EXPECT_TRUE(gsConnCourse.contains(root.path() + "/Lexorin/eng102/Lexorin.mdb"));
  EXPECT_EQ(gsCourseName, "lower-case install");
  // Every request names the course in upper case.
  QStringList named;
  // Both spellings of the course field are collected from the service's request log.
  for (const auto& r : svc->log())
    for (const char* field : {"courseId", "courseid"})
      if (!r.value(field).isEmpty()) named << r.value(field);
  ASSERT_FALSE(named.isEmpty());
  for (const QString& id : named) EXPECT_EQ(id, "ENG102");
  // The version file inside the lower-case folder is named by the upper-case code.
  EXPECT_TRUE(FileExists(root.path() + "/Lexorin/eng102/ENG102.ver"));
}

TEST_F(CourseLoad, IdThatLeavesTheWorkFolderLoadsNothing) {
  gsCourseId = "ENG101";
  CourseLoadHost h = main.host();
  // Ids that climb out of the work folder, and the empty id, all give NoTree without a single host
  // call. Through all of them gsCourseId keeps its earlier value.
  for (const char* id : {"../ENG101", "ENG101/../../x", "..", ""}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(LoadCourse(id, "", h), CourseLoadResult::NoTree);
  }
  EXPECT_TRUE(main.calls.isEmpty());
  EXPECT_EQ(gsCourseId, "ENG101");
  EXPECT_EQ(SetFileValue(gsSetupSetFile, "R", "lastCourse", ""), "");
}

// A course query that runs past its limit while the course loads (here
// the progress comparison's): the learner is told the course must be
// installed again, no tree is made, the records stay, and the next start
// shows the course list instead of this course.
TEST_F(CourseLoad, AQueryPastItsLimitStopsTheLoad) {
  const QString trace = root.traceToFile();
  const QString records = root.path() + "/Lexorin/ENG101/userData.mdb";
  ASSERT_EQ(ExecuteSql(records, "insert into UserSntn values ('m1', 'U1', 'Marked.', '2026-12-01')"), 1);
  CourseLoadHost h = main.host();
  // The recursive query never ends on its own, so only the 300 ms limit set here can stop it. The
  // 5000 ms bound on the clock below shows the limit took effect.
  h.isProgressSynced = [] {
    Database::LimitQueries(gsConnCourse, 300);  // the course limit, shortened for the test
    return Recordset::Open(gsConnCourse, "with recursive r(n) as (select 1 union all select n + 1 from r) "
                                         "select count(*) from r")
        .ok();
  };
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(LoadCourse("ENG101", "", h), CourseLoadResult::NoTree);
  EXPECT_LT(clock.elapsed(), 5000);
  // The notice to the learner shows up in the trace file as msgbox 1006.
  EXPECT_TRUE(testenv::ReadFile(trace).contains("msgbox 1006"));
  EXPECT_FALSE(main.calls.contains("tree"));
  EXPECT_FALSE(main.calls.contains("sync"));
  EXPECT_EQ(SetFileValue(gsSetupSetFile, "R", "lastCourse", ""), "");
  // The record inserted before the load is still there after it failed.
  EXPECT_EQ(testenv::QueryRows(records, "select Sentence from UserSntn"), QStringList{"Marked."});
}

TEST_F(CourseLoad, SyncThatCannotRunStillFillsTheTree) {
  service::SetUnitProgress(*svc, "demo01", "ENG101", "U2", "3");
  // A silent sync that reports it could not run is followed by filling the tree in the same load.
  main.syncRuns = false;
  CourseLoadHost h = main.host();
  EXPECT_EQ(LoadCourse("ENG101", "", h), CourseLoadResult::Tree);
  EXPECT_EQ(main.calls, (QStringList{"plan", "sync", "tree"}));
}

}  // namespace
