// The main window with the demo courses installed in a temporary work root.
#include "exercise/enginecheck.h"
#include "exercise/hints.h"
#include "foundation/digest.h"
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/picbox.h"
#include "mainwindow/unittree.h"
#include "platform/big5.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "tests/support/paneclick.h"
#include "tests/support/testenv.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QStatusBar>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("LEXORIN_AUTOANSWER", "OK");
    trace_ = root_.traceToFile();
    // The organisation edition: filling the tree never asks for a plan.
    gsEdition = "LXC";
    work_ = root_.work();
    for (const char* id : {"ENG101", "ENG102"})
      ASSERT_TRUE(root_.installBuiltCourse(id)) << "demo course not built: " << id;
  }
  void TearDown() override {
    if (frm_) {
      frm_->Unload();
      DoEvents();
    }
    if (frmMainInstance::IsLoaded()) frmMainInstance::Unload();
    DoEvents();
    qunsetenv("LEXORIN_AUTOANSWER");
    qunsetenv("LEXORIN_TRACE");
  }
  // A window without its set-up, shown, with no course.
  frmMain* Window() {
    gbMainLoaded = true;
    frm_ = new frmMain();
    frm_->show();
    DoEvents();
    return frm_;
  }
  void Load(const QString& id) {
    gsCourseId = id;
    SetConnStrings();
    ASSERT_TRUE(frm_->GetListTree());
  }
  void Click(frmMain* f, const QString& key) {
    QTreeWidgetItem* node = f->NodeByKey(key);
    ASSERT_NE(node, nullptr) << key.toStdString();
    f->treMain->scrollToItem(node);
    DoEvents();
    const QRect r = f->treMain->visualItemRect(node);
    ASSERT_FALSE(r.isEmpty()) << key.toStdString();
    QTest::mouseClick(f->treMain->viewport(), Qt::LeftButton, {}, r.center());
    DoEvents();
  }
  QString TmpHtm() const { return FromBig5(testenv::ReadFile(work_ + "/basic/tmp.htm")); }
  QString Trace() const { return QString::fromUtf8(testenv::ReadFile(trace_)); }
  QString NodeSet(const QString& id) const { return ReadNodeSet(work_ + "/" + id + "/node.set"); }

  testenv::WorkRoot root_;
  QString work_, trace_;
  frmMain* frm_ = nullptr;
};

}  // namespace

TEST_F(MainWindow, EndToEndOpensStartCourseThenUnitAndExercise) {
  SetFileValue(gsSetupSetFile, "W", "lastCourse", "ENG101");
  gbMainLoaded = false;
  gbLoading = false;
  frmMain* f = frmMainInstance::Get();  // the set-up runs here
  ASSERT_TRUE(gbMainLoaded);
  ASSERT_TRUE(f->isVisible());
  EXPECT_EQ(gsCourseId, "ENG101");
  EXPECT_EQ(f->NodeCount(), 18);
  EXPECT_EQ(gsCourseTitle, U("英文句型入門"));
  // No node.set: the first leaf is opened and remembered.
  EXPECT_EQ(gsNowNodeKey, "QUIZ_E1Q1");
  EXPECT_EQ(NodeSet("ENG101"), "QUIZ_E1Q1");
  EXPECT_EQ(SetFileValue(gsRegistrySetFile, "R", "coursePath", ""), work_ + "/ENG101");
  EXPECT_TRUE(f->isEnabled());

  // A unit: the page layout, its lesson page and its exercise count.
  Click(f, "E1U2");
  EXPECT_EQ(gsNowNodeKey, "E1U2");
  EXPECT_EQ(gsNowUnitId, "");
  EXPECT_EQ(NodeSet("ENG101"), "E1U2");
  EXPECT_FALSE(gbRightAreaStyle);
  EXPECT_TRUE(f->picQuizArea->isHidden());
  EXPECT_EQ(f->picInfoArea->height(), f->picRight->height());
  EXPECT_FALSE(f->menuButtonEnabled(6));
  EXPECT_EQ(f->infoMenuTag(0), "CLICK");
  EXPECT_EQ(f->infoMenuTag(1), "DISABLE");
  EXPECT_EQ(f->statusText(), U("第二單元　主詞 + 一般動詞 + 受詞：題數共 3 題，已完成 0 題。"));
  const QUrl unitUrl(f->lastPageUrl());
  EXPECT_EQ(unitUrl.toLocalFile(), work_ + "/basic/tmp.htm");
  EXPECT_TRUE(unitUrl.query().startsWith("tid="));
  EXPECT_TRUE(TmpHtm().contains(work_ + "/ENG101/css/"));
  // The pane shows the prepared page.
  ASSERT_TRUE(f->webMain->WaitLoaded(20000));
  EXPECT_EQ(f->webMain->RunScript("document.title").toString(), U("第二單元　主詞 + 一般動詞 + 受詞"));

  // An exercise of that unit: the exercise layout and its parent unit.
  Click(f, "QUIZ_E1Q5");
  EXPECT_EQ(gsNowNodeKey, "QUIZ_E1Q5");
  EXPECT_EQ(gsNowUnitId, "E1U2");
  EXPECT_EQ(giNowQuizCount, f->NodeIndex(f->NodeByKey("E1U2")));
  EXPECT_EQ(giQuizHintIndex, 1);
  EXPECT_EQ(giNowUseSGroup, 1);
  EXPECT_EQ(NodeSet("ENG101"), "QUIZ_E1Q5");
  EXPECT_TRUE(gbRightAreaStyle);
  EXPECT_FALSE(f->picQuizArea->isHidden());
  EXPECT_FALSE(f->picAnsArea->isHidden());
  EXPECT_EQ(f->picAnsArea->geometry().bottom(), f->picRight->height() - 1);
  EXPECT_TRUE(f->menuButtonEnabled(6));
  EXPECT_TRUE(f->menuButtonEnabled(7));
  EXPECT_EQ(f->infoMenuTag(0), "CLICK");
  EXPECT_EQ(f->statusText(), U("第二單元　主詞 + 一般動詞 + 受詞：題數共 3 題，已完成 0 題。"));
  EXPECT_TRUE(f->txtInput->text().isEmpty());
  EXPECT_TRUE(TmpHtm().contains(U("哥哥")));
  EXPECT_TRUE(f->isEnabled());
  EXPECT_TRUE(f->treMain->isEnabled());
  EXPECT_TRUE(Trace().contains("frmMain node QUIZ_E1Q5"));

  // The same node again changes nothing (no new page).
  const QString url = f->lastPageUrl();
  Click(f, "QUIZ_E1Q5");
  EXPECT_EQ(f->lastPageUrl(), url);
  // Unless info tab 0 asks to reopen it.
  f->setReopen(true);
  f->treMain_NodeClick(f->SelectedNode());
  EXPECT_NE(f->lastPageUrl(), url);
}

// The saved node opens while the tree fills, before the tree shows and the
// buttons and tabs are set for the course; the start-up then shows it as a
// click would, without building an exercise's accepted set a second time.
TEST_F(MainWindow, StartUpShowsTheSavedNodeAsOpenedByAClick) {
  struct Case {
    const char* saved;
    bool exercise;
  } cases[] = {{"QUIZ_E1Q1", true}, {"E1U2", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    QFile::remove(trace_);
    giMaxHintCounts = 0;
    ASSERT_TRUE(WriteNodeSet(work_ + "/ENG101/node.set", c.saved));
    SetFileValue(gsSetupSetFile, "W", "lastCourse", "ENG101");
    gbMainLoaded = false;
    gbLoading = false;
    frmMain* f = frmMainInstance::Get();
    ASSERT_EQ(gsNowNodeKey, c.saved);
    EXPECT_EQ(f->infoMenuTag(0), "CLICK");
    EXPECT_EQ(f->infoMenuTag(1), c.exercise ? "" : "DISABLE");
    EXPECT_EQ(f->menuButtonEnabled(6), c.exercise);
    EXPECT_EQ(f->menuButtonEnabled(7), c.exercise);
    EXPECT_EQ(gbRightAreaStyle, c.exercise);
    EXPECT_EQ(f->picQuizArea->isHidden(), !c.exercise);
    EXPECT_EQ(Trace().count("sentence set E1Q1 "), c.exercise ? 1 : 0);
    EXPECT_EQ(Trace().count("hint pane "), c.exercise ? 1 : 0);
    EXPECT_EQ(giMaxHintCounts > 0, c.exercise);
    EXPECT_EQ(f->tmrHintFlash && f->tmrHintFlash->isActive(), c.exercise);
    EXPECT_TRUE(f->isEnabled());
    // Shown once: a further click on it changes nothing.
    const QString url = f->lastPageUrl();
    f->treMain_NodeClick(f->SelectedNode());
    EXPECT_EQ(f->lastPageUrl(), url);
    EXPECT_EQ(Trace().count("hint pane "), c.exercise ? 1 : 0);
    frmMainInstance::Unload();
    DoEvents();
  }
}

TEST_F(MainWindow, ReloadOpensTheNewCoursesSavedNodeAtTheSameIndex) {
  frmMain* f = Window();
  Load("ENG101");
  f->treMain_NodeClick(f->SelectedNode());  // the start-up's own click
  ASSERT_EQ(gsNowNodeKey, "QUIZ_E1Q1");
  const int index = f->NodeIndex(f->NodeByKey("QUIZ_E1Q1"));

  // The other course's saved node sits at the same tree index.
  const auto root = ReadRootRow(work_ + "/ENG102/Lexorin.mdb");
  ASSERT_TRUE(root.has_value());
  const TreeBuild other = BuildUnitTree(*root, CourseDbChildren(work_ + "/ENG102/Lexorin.mdb"), "");
  ASSERT_GE(other.nodes.size(), index);
  const QString otherKey = other.nodes[index - 1].look.key;
  ASSERT_TRUE(WriteNodeSet(work_ + "/ENG102/node.set", otherKey));

  Load("ENG102");
  f->treMain_NodeClick(f->SelectedNode());
  EXPECT_EQ(gsNowNodeKey, otherKey);
  EXPECT_EQ(NodeSet("ENG101"), "QUIZ_E1Q1");
  EXPECT_TRUE(TmpHtm().contains(work_ + "/ENG102/")) << "the page still shows the old course";
  EXPECT_EQ(SetFileValue(gsRegistrySetFile, "R", "coursePath", ""), work_ + "/ENG102");
}

TEST_F(MainWindow, MissingCourseKeepsTreeCourseAndConnectionsInAgreement) {
  frmMain* f = Window();
  // No course shown yet: "A0" names no course, and the strings follow it.
  gsCourseId = "NOPE";
  EXPECT_FALSE(f->GetListTree());
  EXPECT_EQ(gsCourseId, "A0");
  EXPECT_TRUE(gsConnCourse.contains("/A0/Lexorin.mdb"));
  EXPECT_EQ(f->NodeCount(), 0);
  EXPECT_TRUE(f->isEnabled());

  Load("ENG101");
  const int nodes = f->NodeCount();
  struct Case {
    const char* what;
    std::function<void()> breakIt;
  };
  const Case cases[] = {
      {"missing id", [] {}},
      {"missing plan", [this] { QFile::remove(work_ + "/ENG102.ies"); }},
      {"missing database", [this] { QFile::remove(work_ + "/ENG102/Lexorin.mdb"); }},
  };
  for (const Case& c : cases) {
    c.breakIt();
    QFile::remove(trace_);
    gsCourseId = std::string(c.what) == "missing id" ? "NOPE" : "ENG102";
    EXPECT_FALSE(f->GetListTree()) << c.what;
    EXPECT_TRUE(Trace().contains("msgbox 2997")) << c.what;
    EXPECT_EQ(gsCourseId, "ENG101") << c.what;
    EXPECT_TRUE(gsConnCourse.contains("/ENG101/Lexorin.mdb")) << c.what;
    EXPECT_TRUE(gsConnUser.contains("/ENG101/userData.mdb")) << c.what;
    EXPECT_EQ(f->NodeCount(), nodes) << c.what;
    EXPECT_NE(f->NodeByKey("E1U1"), nullptr) << c.what;
    EXPECT_TRUE(f->isEnabled()) << c.what;
  }
}

TEST_F(MainWindow, RootUnreadableAndRefusedPagesShowAnEmptyPage) {
  // A Tag that climbs out of the course folder and a page that is gone.
  ASSERT_EQ(ExecuteSql(work_ + "/ENG101/Lexorin.mdb", "update unittree set teachnotes = ? where UNITID = ?",
                       {"../ENG102/E2U1", "E1U4"}),
            1);
  ASSERT_TRUE(QFile::remove(work_ + "/ENG101/E1U3.xtm"));
  frmMain* f = Window();
  Load("ENG101");

  struct Case {
    const char* key;
    const char* status;
  };
  const Case cases[] = {
      {"E10001", "請選擇一個單元"},
      {"E1U3", "第三單元　助動詞 can / will + 原形動詞：題數共 3 題，已完成 0 題。"},
      {"E1U4", "第四單元　There is / There are 與綜合練習：題數共 4 題，已完成 0 題。"},
  };
  for (const Case& c : cases) {
    Click(f, c.key);
    EXPECT_EQ(gsNowNodeKey, c.key);
    EXPECT_EQ(f->lastPageUrl(), "about:blank") << c.key;
    EXPECT_EQ(f->statusText(), U(c.status)) << c.key;
    EXPECT_TRUE(f->isEnabled()) << c.key;
    EXPECT_TRUE(f->treMain->isEnabled()) << c.key;
  }
}

// A lesson page's program link works from the first page the pane shows,
// before any sentence has been checked; the page's pictures still come
// from the course folder.
TEST_F(MainWindow, LessonPageLinksWorkBeforeAnySentenceCheck) {
  testenv::WriteFile(work_ + "/ENG101/E1U2.xtm",
                     "\r\n" + ToBig5(HtmlScramble(U("<html><body><img id='pic' src='pic/title.png'>"
                                                      "<a id='why' href='cmd:errcode:021011'>為什麼</a></body></html>"),
                                                    {3, 7, 11, 19})));
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(QDir().mkpath(work_ + "/ENG101/pic"));
  ASSERT_TRUE(picture.save(work_ + "/ENG101/pic/title.png"));
  QStringList codes;
  enginecheck::ErrorExamplesHook() = [&](const QString& code) { codes << code; };
  frmMain* f = Window();
  Load("ENG101");
  Click(f, "E1U2");
  ASSERT_TRUE(f->webMain->WaitLoaded(20000));
  EXPECT_EQ(f->webMain->RunScript("document.getElementById('pic').naturalWidth").toInt(), 3);
  ASSERT_TRUE(testenv::ClickLikeALearner(f->webMain, "#why"));
  EXPECT_TRUE(WaitUntil([&] { return !codes.isEmpty(); }, 10000));
  enginecheck::ErrorExamplesHook() = nullptr;
  EXPECT_EQ(codes, QStringList{"021011"});
}

// Unit names are shown as they are written, markup and all.
TEST_F(MainWindow, StatusLineShowsUnitNamesAsWritten) {
  const QString name = U("第<b>二</b>單元 <i & </p> x<y");
  ASSERT_EQ(ExecuteSql(work_ + "/ENG101/Lexorin.mdb", "update unittree set TEXT = ? where UNITID = ?", {name, "E1U2"}),
            1);
  frmMain* f = Window();
  Load("ENG101");
  Click(f, "QUIZ_E1Q5");
  const QString expected = name + U("：題數共 3 題，已完成 0 題。");
  EXPECT_EQ(f->statusText(), expected);
  // What the label shows, as assistive tools read it.
  auto* label = f->stbStatus->findChild<QLabel*>("stbStatusText");
  ASSERT_NE(label, nullptr);
  QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(label);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text(QAccessible::Name), expected);
}

TEST_F(MainWindow, NothingSelectedOpensTheFirstLeaf) {
  ASSERT_TRUE(WriteNodeSet(work_ + "/ENG101/node.set", "GONE"));
  frmMain* f = Window();
  Load("ENG101");
  EXPECT_EQ(f->SelectedNode(), nullptr);
  EXPECT_FALSE(gbSavedNodeFound);
  f->treMain_NodeClick(f->SelectedNode());
  EXPECT_EQ(gsNowNodeKey, "QUIZ_E1Q1");
  EXPECT_EQ(f->SelectedNode(), f->NodeByKey("QUIZ_E1Q1"));
}

// Every way out asks message "40" first: the exit button, the exit command
// and a window-manager close. Only OK ends the program.
TEST_F(MainWindow, LeavingAlwaysAsksFirst) {
  SetFileValue(gsSetupSetFile, "W", "lastCourse", "ENG101");
  gbMainLoaded = false;
  gbLoading = false;
  frmMain* f = frmMainInstance::Get();  // the set-up removes the close box
  QPointer<frmMain> window(f);
  auto asked = [&] { return Trace().split('\n').count("msgbox 40"); };
  qputenv("LEXORIN_AUTOANSWER", "CANCEL");
  f->picMenus_Click(10);
  EXPECT_EQ(asked(), 1);
  f->close();
  EXPECT_TRUE(WaitUntil([&] { return asked() == 2; }, 5000));
  PumpFor(100);
  ASSERT_TRUE(window);
  EXPECT_FALSE(f->isUnloading());
  EXPECT_TRUE(f->isVisible());

  qputenv("LEXORIN_AUTOANSWER", "OK");
  f->picMenus_Click(10);
  EXPECT_EQ(asked(), 3);
  EXPECT_TRUE(!window || f->isUnloading());
  EXPECT_FALSE(frmMainInstance::IsLoaded());
}

TEST_F(MainWindow, TreeIconsLockingAndSplitter) {
  frmMain* f = Window();
  Load("ENG101");
  const int q = f->NodeIndex(f->NodeByKey("QUIZ_E1Q2"));
  f->SetTreeIcon(q, kImgQuizDone, kImgQuizDone);
  EXPECT_EQ(f->NodeImage(q), kImgQuizDone);
  f->SetTreeIcon(0, kImgQuizErrors, kImgQuizErrors);  // ignored
  f->SetTreeIcon(-1, kImgQuizErrors, kImgQuizErrors);
  EXPECT_EQ(f->NodeImage(1), kImgRoot);

  f->DisableAllButtonMenus(true);
  for (int i = 0; i <= 10; ++i) EXPECT_FALSE(f->menuButtonEnabled(i)) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f->infoMenuTag(i), "DISABLE");
  EXPECT_FALSE(f->mnu("mnuSchedule")->isEnabled());
  EXPECT_FALSE(f->mnu("mnuDebugMode")->isEnabled());
  f->DisableAllButtonMenus(false);
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(f->menuButtonEnabled(i), i != 3 && i != 4 && i != 8 && i != 9) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f->infoMenuTag(i), "");
  EXPECT_TRUE(f->mnu("mnuSchedule")->isEnabled());

  // Dragging the gap between the panes to the far left and right.
  const QPoint gap(f->picLeft->geometry().right() + 1, f->picLeft->geometry().center().y());
  QTest::mousePress(f, Qt::LeftButton, {}, gap);
  QMouseEvent moveLeft(QEvent::MouseMove, QPointF(2, gap.y()), f->mapToGlobal(QPointF(2, gap.y())), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f, &moveLeft);
  EXPECT_DOUBLE_EQ(f->leftRatio(), 0.2);
  QMouseEvent moveRight(QEvent::MouseMove, QPointF(f->width() - 2, gap.y()),
                        f->mapToGlobal(QPointF(f->width() - 2, gap.y())), Qt::NoButton, Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(f, &moveRight);
  EXPECT_DOUBLE_EQ(f->leftRatio(), 0.4);
  QTest::mouseRelease(f, Qt::LeftButton, {}, QPoint(f->width() - 2, gap.y()));
  EXPECT_NEAR(f->picLeft->width(), (f->width() - 3) * 0.4, 3);
}

TEST_F(MainWindow, StartCourseWithAPathInItsIdIsNotLoaded) {
  SetFileValue(gsSetupSetFile, "W", "lastCourse", "../Lexorin/ENG101");
  gbMainLoaded = false;
  gbLoading = false;
  frmMain* f = frmMainInstance::Get();
  EXPECT_EQ(f->NodeCount(), 0);
  EXPECT_NE(gsCourseId, "../Lexorin/ENG101");
  // No course: every command is locked but exit.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(f->menuButtonEnabled(i)) << i;
  EXPECT_TRUE(f->menuButtonEnabled(10));
}

TEST_F(MainWindow, InfoTabStatesAndStudyWindowsClosing) {
  frmMain* f = Window();
  struct Step {
    int index;
    const char* type;
    const char* tags[4];
  };
  const Step steps[] = {
      {2, "CLICK", {"", "", "CLICK", ""}},
      {1, "DISABLE", {"", "DISABLE", "", ""}},            // the selection is cleared
      {0, "CLICK", {"CLICK", "DISABLE", "", ""}},         // a disabled tab stays so
      {99, "OTHER", {"CLICK", "DISABLE", "", ""}},        // unknown type: nothing
      {99, "RESET", {"", "", "", ""}},                    // all normal again
      {99, "ALL_DISABLE", {"DISABLE", "DISABLE", "DISABLE", "DISABLE"}},
      {3, "RESET", {"", "", "", "CLICK"}},
      {99, "ALL_ENABLE", {"", "", "", ""}},
  };
  for (const Step& s : steps) {
    f->SetInfoMenu(s.index, s.type);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(f->infoMenuTag(i), s.tags[i]) << s.index << " " << s.type << " tab " << i;
      // Selecting keeps a tab's enabled state; the other states set it.
      if (QString(s.tags[i]) != "CLICK") {
        EXPECT_EQ(f->picInfoMenu[i]->isEnabled(), QString(s.tags[i]).isEmpty()) << s.type << " tab " << i;
      }
    }
  }

  // Only the windows whose flag is set are closed, and their flags cleared.
  auto* search = new Form();
  search->setObjectName("frmSearch");
  auto* errors = new Form();
  errors->setObjectName("frmErrSentence");
  gbSearchOpen = true;
  gbErrSentenceOpen = false;
  gbSentenceOpen = true;  // flag set, window already gone
  f->CloseOtherUpForm();
  EXPECT_FALSE(gbSearchOpen);
  EXPECT_FALSE(gbSentenceOpen);
  EXPECT_TRUE(search->isUnloading());
  EXPECT_FALSE(errors->isUnloading());
  errors->Unload();
  DoEvents();

  // Switching the right-pane style without a re-layout keeps the pane heights.
  f->SetRightAreaStyle(true, true);
  const int exerciseHeights = f->picQuizArea->height() + f->picStructArea->height() + f->picHintArea->height() +
                              f->picAnsArea->height();
  f->SetRightAreaStyle(false, false);
  EXPECT_EQ(f->picInfoArea->height(), f->picRight->height());
  EXPECT_TRUE(f->picQuizArea->isHidden());
  f->SetRightAreaStyle(true, false);
  EXPECT_EQ(f->picInfoArea->height(), f->picRight->height() - exerciseHeights);
  EXPECT_EQ(f->webMain->height(), f->picInfoArea->height());
}
