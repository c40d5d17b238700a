// The installed-course list and course loading against the stand-in
// service, with the main window's part faked.
#include "dialogs/courselist.h"
#include "dialogs/courseload.h"
#include "foundation/courserequests.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "mainwindow/sync.h"
#include "platform/files.h"
#include "tests/support/testenv.h"
#include "tests/sync/fixture.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(CourseList, ListsCoursesWithDatabaseOnly) {
  testenv::WorkRoot root;
  const QString product = root.path() + "/Lexorin";
  syncfixture::MakeCourse(root.path(), "ENG102", "日常生活英文句型");
  syncfixture::MakeCourse(root.path(), "ENG101", "英文句型入門");
  // A plan file whose folder holds no course database, a folder without
  // a plan file, and a plan file that is too short.
  WriteTextLines(product + "/NOTES.ies", {"NOTES", "not a course", "NONE", "0", "2000/1/1", "2000/1/1"});
  QDir().mkpath(product + "/NOTES");
  QDir().mkpath(product + "/basic");
  syncfixture::MakeCourse(root.path(), "SHORT", "short plan");
  WriteTextLines(product + "/SHORT.ies", {"SHORT", "short plan"});

  const auto courses = ListInstalledCourses(product, "LXR");
  ASSERT_EQ(courses.size(), 2);
  EXPECT_EQ(courses[0].code, "ENG101");
  EXPECT_EQ(courses[0].text, "英文句型入門");
  EXPECT_EQ(courses[1].code, "ENG102");
  EXPECT_EQ(InstalledCourseIds(courses), "ENG101,ENG102,");
}

TEST(CourseList, CodeKeepsTheCaseOfItsFolder) {
  testenv::WorkRoot root;
  syncfixture::MakeCourse(root.path(), "eng103", "lower-case install");
  const auto courses = ListInstalledCourses(root.path() + "/Lexorin", "LXR");
  ASSERT_EQ(courses.size(), 1);
  EXPECT_EQ(courses[0].code, "eng103");
  EXPECT_TRUE(FileExists(root.path() + "/Lexorin/" + courses[0].code + "/Lexorin.mdb"));
}

TEST(CourseList, PlanSuffixInEditionTVN) {
  EXPECT_EQ(CourseRowText("TVN", "A", "", "0", "2000/1/1", "2000/1/1"), "A《未設定進度計劃》");
  EXPECT_EQ(CourseRowText("TVN", "A", "NONE", "0", "2000/1/1", "2000/1/1"), "A《未設定進度計劃》");
  EXPECT_EQ(CourseRowText("TVN", "A", "勤奮好學型", "40", "2013/5/3", "2013/6/11"),
            "A《勤奮好學型(40日)：2013/5/3～2013/6/11》");
  EXPECT_EQ(CourseRowText("LXR", "A", "勤奮好學型", "40", "2013/5/3", "2013/6/11"), "A");
}

// Records what loading asked of the main window.
struct FakeMain {
  QStringList calls;
  bool syncRuns = true;  // the silent sync runs and reloads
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
  EXPECT_EQ(LoadCourse("", "ENG101", h), CourseLoadResult::Tree);
  EXPECT_EQ(gsSelectCourseId, "ENG101");
  EXPECT_EQ(main.calls, (QStringList{"plan", "tree"}));
}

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
  root.pointServersAt("http://127.0.0.1:1/");
  CourseLoadHost h = main.host();
  EXPECT_EQ(LoadCourse("ENG101", "", h), CourseLoadResult::Tree);
  EXPECT_EQ(main.calls, (QStringList{"plan", "tree"}));
  EXPECT_EQ(ReadFirstLine(versionFile()).trimmed(), "1.0");
}

TEST_F(CourseLoad, DifferingProgressSyncsOnceAndTheReloadDoesNotSyncAgain) {
  service::SetUnitProgress(*svc, "demo01", "ENG101", "U2", "3");
  CourseLoadHost h = main.host();
  EXPECT_EQ(LoadCourse("ENG101", "", h), CourseLoadResult::Synced);
  EXPECT_EQ(main.calls, (QStringList{"plan", "sync"}));
  EXPECT_FALSE(gbSilentSync);
  // The reload a sync asks for goes to the tree even when the progress
  // still differs.
  main.calls.clear();
  MarkReloadAfterSync();
  EXPECT_EQ(LoadCourse("ENG101", "", h), CourseLoadResult::Tree);
  EXPECT_EQ(main.calls, (QStringList{"plan", "tree"}));
}

TEST_F(CourseLoad, IdThatLeavesTheWorkFolderLoadsNothing) {
  gsCourseId = "ENG101";
  CourseLoadHost h = main.host();
  for (const char* id : {"../ENG101", "ENG101/../../x", "..", ""}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(LoadCourse(id, "", h), CourseLoadResult::NoTree);
  }
  EXPECT_TRUE(main.calls.isEmpty());
  EXPECT_EQ(gsCourseId, "ENG101");
  EXPECT_EQ(SetFileValue(gsSetupSetFile, "R", "lastCourse", ""), "");
}

TEST_F(CourseLoad, SyncThatCannotRunStillFillsTheTree) {
  service::SetUnitProgress(*svc, "demo01", "ENG101", "U2", "3");
  main.syncRuns = false;
  CourseLoadHost h = main.host();
  EXPECT_EQ(LoadCourse("ENG101", "", h), CourseLoadResult::Tree);
  EXPECT_EQ(main.calls, (QStringList{"plan", "sync", "tree"}));
}

}  // namespace
