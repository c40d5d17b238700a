// The start course through the main window: a start course that cannot be
// opened leaves the course list (no lock-out), the open-course command
// shows the list, and loading builds an exercise's accepted set once.
#include "dialogs/frmClassDownload.h"
#include "dialogs/frmClassSelect.h"
#include "foundation/appforms.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/unittree.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "tests/support/testenv.h"

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

class StartCourse : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("LEXORIN_AUTOANSWER", "OK");
    RegisterMainWindowForms();
    RegisterCourseForms();
    root_.pointServersAt(svc_.baseUrl());
    trace_ = root_.traceToFile();
    gsEdition = "LXR";
    gsPno = "demo01";
    gsPassword = "demo";
    for (const char* id : {"ENG101", "ENG102"})
      ASSERT_TRUE(root_.installBuiltCourse(id)) << "demo course not built: " << id;
    work_ = root_.work();
    SetFileValue(gsSetupSetFile, "W", "lastCourse", "ENG101");
  }
  void TearDown() override {
    chooser_.stop();
    closer_.stop();
    if (frmMainInstance::IsLoaded()) frmMainInstance::Unload();
    DoEvents();
    RegisteredForms() = AppForms{};
    qunsetenv("LEXORIN_AUTOANSWER");
    qunsetenv("LEXORIN_TRACE");
  }
  // Whenever the course list shows, the learner picks code and loads it.
  void ChooseWhenListShows(const QString& code) {
    chooser_.setInterval(1);
    QObject::connect(&chooser_, &QTimer::timeout, [this, code] {
      frmClassSelect* list = frmClassSelectInstance::Peek();
      if (!list || !list->isVisible() || list == handled_) return;
      handled_ = list;
      ++listsShown_;
      listTitle_ = list->windowTitle();
      const int row = static_cast<int>(list->lstClassName.indexOf(code));
      if (row < 0) return;
      list->lstClass->setCurrentRow(row);
      list->cmdLoad_Click();
    });
    chooser_.start();
  }
  // Whenever the course catalogue shows, the learner leaves it by its
  // close picture (it waits for the learner, answered boxes or not).
  void CloseCatalogueWhenItShows() {
    closer_.setInterval(1);
    QObject::connect(&closer_, &QTimer::timeout, [this] {
      frmClassDownload* catalogue = frmClassDownloadInstance::Peek();
      if (!catalogue || !catalogue->isVisible() || catalogue == closed_) return;
      closed_ = catalogue;
      ++cataloguesShown_;
      catalogue->imgClose_Click();
    });
    closer_.start();
  }
  frmMain* StartMain() {
    gbMainLoaded = false;
    gbLoading = false;
    return frmMainInstance::Get();
  }
  QString Traced() const { return QString::fromUtf8(testenv::ReadFile(trace_)); }

  testenv::LocalService svc_;
  testenv::WorkRoot root_;
  QString work_, trace_;
  QTimer chooser_;
  frmClassSelect* handled_ = nullptr;
  int listsShown_ = 0;
  QTimer closer_;
  frmClassDownload* closed_ = nullptr;
  int cataloguesShown_ = 0;
  QString listTitle_;
};

TEST_F(StartCourse, StartCourseThatCannotOpenLeavesTheListAndAnotherCourseLoads) {
  struct Case {
    const char* what;
    std::function<void(const QString& work)> spoil;
    const char* message;
    int catalogues;  // an out-of-date course sends the learner to the catalogue first
  } cases[] = {
      {"out of date", [](const QString& w) { WriteTextLines(w + "/ENG101/ENG101.ver", {"0.0.1"}); }, "msgbox 2974",
       1},
      {"course database missing", [](const QString& w) { QFile::remove(w + "/ENG101/Lexorin.mdb"); }, "msgbox 2997",
       0},
      {"course database empty", [](const QString& w) { testenv::WriteFile(w + "/ENG101/Lexorin.mdb", ""); },
       "msgbox 1006", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(trace_);
    c.spoil(work_);
    SetFileValue(gsSetupSetFile, "W", "lastCourse", "ENG101");
    handled_ = nullptr;
    listsShown_ = 0;
    closed_ = nullptr;
    cataloguesShown_ = 0;
    ChooseWhenListShows("ENG102");
    CloseCatalogueWhenItShows();
    frmMain* f = StartMain();
    EXPECT_TRUE(Traced().contains(c.message));
    EXPECT_EQ(cataloguesShown_, c.catalogues);
    EXPECT_EQ(listsShown_, 1);
    EXPECT_EQ(listTitle_, QStringLiteral("載入已安裝的課程"));
    EXPECT_EQ(gsCourseId, "ENG102");
    EXPECT_GT(f->NodeCount(), 0);
    EXPECT_TRUE(f->isEnabled());
    EXPECT_TRUE(f->mnu("mnuSchedule")->isEnabled());
    EXPECT_EQ(SetFileValue(gsSetupSetFile, "R", "lastCourse", ""), "ENG102");

    // The open-course command shows the list again at any time.
    handled_ = nullptr;
    f->mnu("mnuFileOpen")->trigger();
    EXPECT_EQ(listsShown_, 2);
    EXPECT_EQ(gsCourseId, "ENG102");
    EXPECT_TRUE(f->isEnabled());
    chooser_.stop();
    QObject::disconnect(&chooser_, nullptr, nullptr, nullptr);
    closer_.stop();
    QObject::disconnect(&closer_, nullptr, nullptr, nullptr);
    frmMainInstance::Unload();
    DoEvents();
    QFile::remove(work_ + "/ENG101/ENG101.ver");
    ASSERT_TRUE(root_.installBuiltCourse("ENG101"));
  }
}

TEST_F(StartCourse, OpenCommandWithTheListClosedLeavesTheWindowUsable) {
  frmMain* f = StartMain();
  ASSERT_GT(f->NodeCount(), 0);
  // Unattended, the list closes by itself as its close picture would.
  f->mnu("mnuFileOpen")->trigger();
  EXPECT_TRUE(Traced().contains("frmMain course list"));
  EXPECT_FALSE(frmClassSelectInstance::IsLoaded());
  EXPECT_TRUE(f->isEnabled());
  EXPECT_EQ(gsCourseId, "ENG101");
}

TEST_F(StartCourse, LoadingBuildsTheOpenExercisesSetOnce) {
  // The saved node is the exercise with 13 pairs (its build shows "6001").
  ASSERT_TRUE(WriteNodeSet(work_ + "/ENG101/node.set", "QUIZ_E1Q13"));
  frmMain* f = StartMain();
  EXPECT_EQ(gsNowNodeKey, "QUIZ_E1Q13");
  EXPECT_EQ(Traced().count("sentence set E1Q13 "), 1);
  EXPECT_EQ(Traced().count("progress 6001"), 1);
  // Shown once the tree is filled: its hints, once, and its tab.
  EXPECT_EQ(Traced().count("hint pane "), 1);
  EXPECT_EQ(f->infoMenuTag(0), "CLICK");
  EXPECT_TRUE(f->tmrHintFlash->isActive());
  EXPECT_EQ(giQuizHintIndex, 1);
  EXPECT_TRUE(f->isEnabled());
}

}  // namespace
