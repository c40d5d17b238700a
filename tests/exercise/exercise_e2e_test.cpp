// An exercise in the real main window: the demo course is opened, an
// exercise node clicked, a sentence typed key by key; the hint follows the
// typing and Enter brings the local verdict.
#include "exercise/hints.h"
#include "exercise/sentenceset.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/picbox.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "reference_set.h"
#include "tests/support/demowindow.h"
#include "tests/support/testenv.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Runs on the real main window of the demo course. Open also asserts that the window's current
// node became the requested key, so a failed navigation stops the test before anything is typed.
class ExerciseEndToEnd : public DemoWindowTest {
 protected:
  void Open(const QString& key) {
    DemoWindowTest::Open(key);
    ASSERT_EQ(gsNowNodeKey, key);
  }
  void Type(const QString& keys) {
    QTest::keyClicks(f_->txtInput, keys);
    // Pumping events lets the handlers the keys set off, such as hint tracking and timers, run
    // before the next assertion.
    DoEvents();
  }
};

TEST_F(ExerciseEndToEnd, HintFollowsTheTypingAndEnterGivesTheVerdict) {
  Open("QUIZ_E1Q13");
  EXPECT_TRUE(Traced().contains("progress 6001"));  // 13 pairs: the wait notice
  // The trace gives the set's size for E1Q13: 1152 sentences.
  EXPECT_TRUE(Traced().contains("sentence set E1Q13 1152"));
  EXPECT_TRUE(f_->isEnabled());
  EXPECT_TRUE(f_->tmrHintFlash->isActive());
  // Before anything is typed, the hint sits on the first unit, whose caption is label 1.
  EXPECT_EQ(giQuizHintIndex, 1);
  ASSERT_GE(f_->quizLabels_.size(), 8);
  EXPECT_FALSE(f_->quizLabels_[1]->isHidden());
  EXPECT_EQ(f_->quizLabels_[1]->text(), QString::fromUtf8("主詞"));

  // The trailing blank is a word boundary, so the subject unit is passed and the trace lists the
  // next unit's words joined by "@".
  Type("My little sister and I ");
  EXPECT_EQ(giQuizHintIndex, 2);
  EXPECT_TRUE(Traced().contains("hint 1 2 often@frequently@usually"));
  // Two units are passed in one call, so the index jumps from 2 to 4.
  Type("often take a walk ");
  EXPECT_EQ(giQuizHintIndex, 4);
  EXPECT_TRUE(Traced().contains("hint 1 4 park"));
  // Refused keys never reach the box.
  Type(" ,(");
  // A second blank, a comma after a blank and a parenthesis are all refused.
  EXPECT_EQ(f_->txtInput->text(), "My little sister and I often take a walk ");
  Type("in the beautiful park near our school after dinner on Sunday evening.");
  EXPECT_EQ(giQuizHintIndex, 8);
  // The final "." passes the last unit, which stops the flash timer.
  EXPECT_FALSE(f_->tmrHintFlash->isActive());

  QTest::keyClick(f_->txtInput, Qt::Key_Return);
  DoEvents();
  // The verdict reads OK, then the count of matching words (22), then the best candidate in lower
  // case.
  EXPECT_TRUE(Traced().contains("verdict OK|22|my little sister"));
  // Enter leaves the typed text in the box.
  EXPECT_EQ(f_->txtInput->text(), "My little sister and I often take a walk in the beautiful park near our school "
                                  "after dinner on Sunday evening.");
}

// A lower-case "i" fails the local check, and its message is shown; no verdict line follows, so
// the set check is never reached.
TEST_F(ExerciseEndToEnd, LocalCheckFailureShowsItsMessage) {
  Open("QUIZ_E1Q1");
  Type("i am a student.");
  QTest::keyClick(f_->txtInput, Qt::Key_Return);
  DoEvents();
  EXPECT_TRUE(Traced().contains("local check err_000003"));
  EXPECT_TRUE(Traced().contains("msgbox err_000003"));
  EXPECT_FALSE(Traced().contains("verdict "));
}

TEST_F(ExerciseEndToEnd, PasteGoesThroughTheKeyRules) {
  Open("QUIZ_E1Q1");
  // The leading blank, the comma, the parentheses and the second period are all dropped by the
  // paste.
  QGuiApplication::clipboard()->setText(" ,I am (a) student..");
  f_->mnuTextPaste_Click();
  EXPECT_EQ(f_->txtInput->text(), "I am a student.");
  f_->txtInput->clear();
  // Ctrl+V gives the same result as the menu's paste.
  QTest::keyClick(f_->txtInput, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(f_->txtInput->text(), "I am a student.");
  // Menu button 8 is enabled while the box holds text; cutting everything empties the box and
  // disables the button.
  EXPECT_TRUE(f_->menuButtonEnabled(8));
  f_->txtInput->selectAll();
  f_->mnuTextCut_Click();
  EXPECT_EQ(f_->txtInput->text(), "");
  EXPECT_FALSE(f_->menuButtonEnabled(8));
}

TEST_F(ExerciseEndToEnd, MiddleButtonPasteGoesThroughTheKeyRules) {
  Open("QUIZ_E1Q1");
  QClipboard* cb = QGuiApplication::clipboard();
  // A selection clipboard exists only on some platforms, so the test is skipped elsewhere.
  if (!cb->supportsSelection()) GTEST_SKIP() << "no selection clipboard on this platform";
  cb->setText("..I am (a) student.", QClipboard::Selection);
  QTest::mouseClick(f_->txtInput, Qt::MiddleButton);
  EXPECT_EQ(f_->txtInput->text(), "I am a student.");
}

}  // namespace

namespace {

// With text left in the box on a unit page, neither button 8, nor Enter, nor a direct call to
// StartKeyEnterProcess gives a verdict, a local check, new rows in the user database, a change to
// VISITED, or a request to the sentence page.
TEST_F(ExerciseEndToEnd, OnALessonPageTheCheckStartsNothing) {
  // Text left in the box when the learner moves on to a unit page.
  Open("QUIZ_E1Q3");
  Type("I am a student.");
  EXPECT_TRUE(f_->menuButtonEnabled(8));
  Open("E1U2");
  EXPECT_EQ(f_->txtInput->text(), "I am a student.");
  EXPECT_FALSE(f_->menuButtonEnabled(8));
  const QString userDb = root_.work() + "/ENG101/userData.mdb";
  const QString courseDb = root_.work() + "/ENG101/Lexorin.mdb";
  // These rows are snapshotted before the attempts so they can be compared afterwards.
  const QStringList records = testenv::QueryRows(userDb, "select * from UserSntn") +
                              testenv::QueryRows(userDb, "select * from errsentence");
  const QStringList units = testenv::QueryRows(courseDb, "select UNITID, VISITED from unittree order by UNITID");

  f_->picMenus_Click(8);
  QTest::keyClick(f_->txtInput, Qt::Key_Return);
  f_->StartKeyEnterProcess();
  // The pump gives timers and queued work time to run, so any late start would show up in the
  // trace.
  PumpFor(300);
  EXPECT_FALSE(Traced().contains("verdict "));
  EXPECT_FALSE(Traced().contains("local check"));
  EXPECT_EQ(testenv::QueryRows(userDb, "select * from UserSntn") + testenv::QueryRows(userDb, "select * from errsentence"),
            records);
  EXPECT_EQ(testenv::QueryRows(courseDb, "select UNITID, VISITED from unittree order by UNITID"), units);
  // The service log must hold no request to the sentence-processing page.
  for (const auto& r : svc_->log()) EXPECT_NE(r.page, "p_all_proc_sentence.asp");
  EXPECT_TRUE(f_->isEnabled());
}

// Opening E1Q2 while the box holds one of its accepted answers clears the box, and the flash is
// still running, so no OK verdict carries over to the new exercise.
TEST_F(ExerciseEndToEnd, HintFlashesWhateverTextIsLeftInTheBox) {
  Open("QUIZ_E1Q1");
  // The box still holds a sentence the next exercise accepts.
  const QStringList answers =
      testenv::QueryRows(root_.work() + "/ENG101/Lexorin.mdb", "select answer from writ_ans where qcode = 'E1Q2'");
  ASSERT_FALSE(answers.isEmpty());
  f_->txtInput->setText(answers.first());
  Open("QUIZ_E1Q2");
  EXPECT_TRUE(f_->tmrHintFlash->isActive());
  EXPECT_TRUE(f_->txtInput->text().isEmpty());
}

// The box reaches the pane's last pixel column and row, within one pixel.
TEST_F(ExerciseEndToEnd, AnswerBoxFillsTheAnswerPane) {
  Open("QUIZ_E1Q1");
  const QRect box = f_->txtInput->geometry();
  const int paneW = f_->picAnsArea->width(), paneH = f_->picAnsArea->height();
  EXPECT_NEAR(box.right(), paneW - 1, 1);
  EXPECT_NEAR(box.bottom(), paneH - 1, 1);
  EXPECT_GT(box.height(), 36);  // more than the old 540-twip cap
}

}  // namespace
