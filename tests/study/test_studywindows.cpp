// The plan dialog against the stand-in service, and the search and
// sentence-history windows beside the main window with the demo course.
#include "dialogs/frmSchedule.h"
#include "dialogs/frmSearch.h"
#include "dialogs/frmSentence.h"
#include "dialogs/studyforms.h"
#include "foundation/appforms.h"
#include "foundation/courserequests.h"
#include "foundation/globals.h"
#include "foundation/plan.h"
#include "mainwindow/progresspage.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "platform/web/browserpane.h"
#include "tests/support/demowindow.h"
#include "tests/support/testenv.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidgetItem>
#include <QWebEngineSettings>
#include <gtest/gtest.h>

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

class FixedClock : public IClock {
 public:
  explicit FixedClock(QDateTime t) : t_(std::move(t)) {}
  QDateTime now() override { return t_; }

 private:
  QDateTime t_;
};

// A learner with an account and the course ENG101 without a plan; a plain
// widget stands in for the main window.
class ScheduleWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("LEXORIN_AUTOANSWER", "OK");
    trace_ = root_.traceToFile();
    root_.pointServersAt(svc_.baseUrl());
    SetClock(&clock_);
    frmSchedule::SetCloseWhenUnattended(false);
    RegisteredForms().mainWidget = [this]() -> QWidget* { return &main_; };
    gsPno = "demo01";
    gsCourseId = "ENG101";
    gsCourseTitle = U("英文句型入門");
    SetPlan({"NONE", 0, QDate(2000, 1, 1), QDate(2000, 1, 1)});
    ASSERT_TRUE(WritePlanFile(PlanFilePath(gsCourseId), {"E10001", gsCourseTitle, "NONE", "0", "2000/1/1", "2000/1/1"}));
    gbProgressDirty = false;
    main_.show();
  }
  void TearDown() override {
    if (frmScheduleInstance::IsLoaded()) frmScheduleInstance::Unload();
    DoEvents();
    RegisteredForms() = AppForms{};
    frmSchedule::SetCloseWhenUnattended(true);
    SetClock(nullptr);
    qunsetenv("LEXORIN_AUTOANSWER");
    qunsetenv("LEXORIN_TRACE");
  }
  static void SetPlan(const SchedulePlan& p) { SetCurrentSchedulePlan(p); }
  QStringList PlanLines() const {
    const auto p = ReadPlanFile(PlanFilePath(gsCourseId));
    return p ? QStringList{p->key, p->name, p->type, p->days, p->start, p->end} : QStringList();
  }
  QString Traced() const { return QString::fromUtf8(testenv::ReadFile(trace_)); }
  // Waits for the dialog's fade-out to end.
  bool WaitClosed() { return WaitUntil([] { return !frmScheduleInstance::IsLoaded(); }, 5000); }

  testenv::WorkRoot root_;
  testenv::LocalService svc_;
  FixedClock clock_{QDateTime(QDate(2026, 3, 10), QTime(15, 30))};
  QWidget main_;
  QString trace_;
};

TEST_F(ScheduleWindow, ChosenPlanIsStoredAndComesBackFromTheServer) {
  frmSchedule* f = frmScheduleInstance::Get();
  f->show();
  EXPECT_FALSE(main_.isEnabled());
  // Enabled behind the dialog's back (as filling the tree does), the main
  // window is disabled again.
  main_.setEnabled(true);
  DoEvents();
  EXPECT_FALSE(main_.isEnabled());
  EXPECT_FALSE(f->cmdOK->isEnabled());
  EXPECT_FALSE(f->cmdExtend->isEnabled());
  EXPECT_EQ(f->markedBox(), -1);
  EXPECT_EQ(f->lblSchedule->text(), U("請您在下方選擇一項本課程的進度計劃"));
  EXPECT_EQ(gdScheduleStart, QDateTime(QDate(2026, 3, 10), QTime(0, 0)));

  f->picSchedule_Click(1);
  ASSERT_TRUE(WaitClosed());
  EXPECT_TRUE(main_.isEnabled());
  EXPECT_TRUE(gbProgressDirty);
  EXPECT_TRUE(Traced().contains("msgbox 2990"));
  EXPECT_TRUE(Traced().contains("msgbox 2989"));
  EXPECT_FALSE(Traced().contains("msgbox 1\n"));
  const QStringList chosen = {"ENG101", U("英文句型入門"), U("勤奮好學型"), "40", "2026/3/10", "2026/4/19"};
  EXPECT_EQ(PlanLines(), chosen);
  EXPECT_EQ(SetMemoOnServer("GET", "", gsPno, gsCourseId), "OK#40@2026/3/10@2026/4/19");

  // Another computer's plan file: the next load's merge brings the plan.
  ASSERT_TRUE(WritePlanFile(PlanFilePath(gsCourseId), {"E10001", gsCourseTitle, "NONE", "0", "2000/1/1", "2000/1/1"}));
  SetPlan({"NONE", 0, QDate(2000, 1, 1), QDate(2000, 1, 1)});
  ::SyncSchedule(SetMemoOnServer);
  EXPECT_EQ(PlanLines(), chosen);
  EXPECT_EQ(gsScheduleType, U("勤奮好學型"));

  // Opened again, the dialog shows the plan it stored.
  SetPlan({U("勤奮好學型"), 40, QDate(2026, 3, 10), QDate(2026, 4, 19)});
  f = frmScheduleInstance::Get();
  EXPECT_EQ(f->markedBox(), 1);
  EXPECT_TRUE(f->txtLimitDays->text().isEmpty());
  EXPECT_EQ(f->lblSchedule->text(), U("起迄日期:【2026/3/10】至【2026/4/19】共40天"));
  EXPECT_TRUE(f->lblStatus->text().startsWith(U("依進度，目前餘 40 日，尚有 ")));
  EXPECT_TRUE(f->cmdOK->isEnabled());
}

TEST_F(ScheduleWindow, AFailedMemoSaysSoAndTheLocalPlanStillChanges) {
  SetPlan({U("勤奮好學型"), 40, QDate(2026, 3, 1), QDate(2026, 4, 10)});
  svc_->setFault("p_all_setmemo.asp", service::Fault{service::FaultMode::Drop, 0});
  frmSchedule* f = frmScheduleInstance::Get();
  f->show();
  f->picSchedule_Click(0);
  ASSERT_TRUE(WaitClosed());
  EXPECT_TRUE(Traced().contains("msgbox 1\n"));
  EXPECT_EQ(PlanLines(), QStringList({"ENG101", U("英文句型入門"), U("日以繼夜型"), "20", "2026/3/1", "2026/3/21"}));
  EXPECT_TRUE(main_.isEnabled());
}

TEST_F(ScheduleWindow, CustomDaysAreCheckedAndFieldsTakeDigitsOnly) {
  frmSchedule* f = frmScheduleInstance::Get();
  f->show();
  QTest::keyClicks(f->txtLimitDays, "5a-");
  EXPECT_EQ(f->txtLimitDays->text(), "5");
  f->picSchedule_Click(4);
  EXPECT_TRUE(Traced().contains("msgbox 2988"));
  ASSERT_TRUE(frmScheduleInstance::IsLoaded());
  EXPECT_TRUE(f->isVisible());
  EXPECT_FALSE(main_.isEnabled());

  f->txtLimitDays->clear();
  f->picSchedule_Click(4);
  EXPECT_TRUE(Traced().contains("msgbox 2987"));
  EXPECT_EQ(PlanLines().value(2), "NONE");
  for (const auto& r : svc_->log()) EXPECT_NE(r.page, "p_all_setmemo.asp");

  // Pasted text keeps its digits; at most three.
  f->txtLimitDays->insert(" 4x5 ");
  EXPECT_EQ(f->txtLimitDays->text(), "45");
  f->txtExtendDays->setEnabled(true);
  f->txtExtendDays->insert("12345");
  EXPECT_EQ(f->txtExtendDays->text(), "123");

  f->picSchedule_Click(4);
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(PlanLines().mid(2), QStringList({U("自訂期限型"), "45", "2026/3/10", "2026/4/24"}));
}

TEST_F(ScheduleWindow, DayFieldsTakeEditingKeysAndShowLongPlansWhole) {
  // A plan of more than 999 days comes back whole, and its box keeps it.
  SetPlan({U("自訂期限型"), 1079, QDate(2026, 3, 1), QDate(2029, 2, 12)});
  frmSchedule* f = frmScheduleInstance::Get();
  f->show();
  EXPECT_EQ(f->markedBox(), 4);
  EXPECT_EQ(f->txtLimitDays->text(), "1079");
  // Typing more into it does not cut the number.
  f->txtLimitDays->setFocus();
  f->txtLimitDays->end(false);
  QTest::keyClick(f->txtLimitDays, Qt::Key_5);
  EXPECT_EQ(f->txtLimitDays->text(), "1079");
  f->picSchedule_Click(4);
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(PlanLines().mid(2), QStringList({U("自訂期限型"), "1079", "2026/3/1", "2029/2/12"}));

  // Delete reaches the field; once edited, typing stops at three digits.
  f = frmScheduleInstance::Get();
  f->show();
  f->txtLimitDays->setFocus();
  f->txtLimitDays->setCursorPosition(0);
  QTest::keyClick(f->txtLimitDays, Qt::Key_Delete);
  EXPECT_EQ(f->txtLimitDays->text(), "079");
  f->txtLimitDays->selectAll();
  QTest::keyClicks(f->txtLimitDays, "12345");
  EXPECT_EQ(f->txtLimitDays->text(), "123");
  // Tab is not swallowed by the field's filter: the focus moves on.
  QTest::keyClick(f->txtLimitDays, Qt::Key_Tab);
  EXPECT_FALSE(f->txtLimitDays->hasFocus());
}

// The search and the sentence history beside the main window.
class StudyWindows : public DemoWindowTest {
 protected:
  void SetUp() override {
    DemoWindowTest::SetUp();
    RegisterStudyForms();
  }
  void TearDown() override {
    f_->CloseOtherUpForm();
    DoEvents();
    RegisteredForms() = AppForms{};
    DemoWindowTest::TearDown();
  }
};

// The demo course has 13 exercises; its root and unit rows are no
// questions, in the progress report as in the plan dialog.
TEST_F(StudyWindows, TheDemoCourseCountsThirteenExercises) {
  ASSERT_GE(ExecuteSql(gsConnCourse, "update unittree set VISITED = '1'"), 0);
  ASSERT_GE(ExecuteSql(gsConnCourse, "update unittree set VISITED = '3' where UNITID in ('E1Q1', 'E1Q2')"), 0);
  progresspage::PlanInputs in;
  in.scheduleType = U("勤奮好學型");
  in.scheduleDays = 40;
  in.now = QDateTime::currentDateTime();
  in.start = in.now.addDays(-80);
  in.end = in.now.addDays(-40);
  ASSERT_TRUE(progresspage::CountStates(gsConnCourse, nullptr, &in.c1, &in.c2, &in.c3));
  const QString page = progresspage::FillPlanPage("##rec_all## ##rec_finish## 進度落後 ##rec_lost## 題", in);
  EXPECT_EQ(page, U("13<br><font color='#008800'>(總題數 13)</font> 2 進度落後 11 題"));

  SetCurrentSchedulePlan({U("勤奮好學型"), 40, QDate::currentDate(), QDate::currentDate().addDays(40)});
  frmSchedule* s = frmScheduleInstance::Get();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->lblStatus->text(), U("依進度，目前餘 40 日，尚有 11 題未完成"));
  frmScheduleInstance::Unload();
  DoEvents();
}

TEST_F(StudyWindows, SearchWalksTheTree) {
  Open("QUIZ_E1Q1");
  f_->picMenus_Click(2);
  frmSearch* s = frmSearchInstance::Peek();
  ASSERT_TRUE(s);
  EXPECT_TRUE(gbSearchOpen);
  EXPECT_TRUE(s->optDirect[1]->isChecked());

  s->txtSearch->setText(U(" 貓 "));
  QTest::keyClick(s->txtSearch, Qt::Key_Return);
  EXPECT_EQ(gsNowNodeKey, "QUIZ_E1Q10");
  EXPECT_TRUE(s->lblMessage->text().isEmpty());
  EXPECT_TRUE(f_->isEnabled());
  EXPECT_TRUE(s->cmdSearch->isEnabled() && s->txtSearch->isEnabled());
  EXPECT_TRUE(s->picProgress->isHidden());

  // Repeated, it steps past its own hit and finds nothing further down.
  s->cmdSearch_Click();
  EXPECT_EQ(s->lblMessage->text(), U("沒有找到符合內容"));
  EXPECT_EQ(gsNowNodeKey, "QUIZ_E1Q10");

  // An answer text anywhere in the course makes the next exercise a hit.
  s->lblDirect_Click(0);
  EXPECT_TRUE(s->optDirect[0]->isChecked());
  s->txtSearch->setText("student");
  s->cmdSearch_Click();
  EXPECT_EQ(gsNowNodeKey, "QUIZ_E1Q9");

  // Blanks only: no search, no message.
  s->txtSearch->setText("   ");
  s->cmdSearch_Click();
  EXPECT_EQ(gsNowNodeKey, "QUIZ_E1Q9");
  EXPECT_TRUE(s->lblMessage->text().isEmpty());

  f_->CloseOtherUpForm();
  DoEvents();
  EXPECT_FALSE(gbSearchOpen);
  EXPECT_FALSE(frmSearchInstance::IsLoaded());
}

TEST_F(StudyWindows, SentenceHistoryFollowsTheTree) {
  ASSERT_GE(ExecuteSql(gsConnUser, "delete from UserSntn"), 0);
  for (const char* s : {"I\u2019m a student.", "<img src=x onerror=alert(1)>"})
    ASSERT_EQ(ExecuteSql(gsConnUser, "insert into UserSntn (id, qcode, Sentence, date) values ('1', 'E1Q1', ?, '')",
                         {U(s)}),
              1);
  Open("QUIZ_E1Q1");
  f_->picMenus_Click(7);
  frmSentence* s = frmSentenceInstance::Peek();
  ASSERT_TRUE(s);
  EXPECT_TRUE(gbSentenceOpen);
  EXPECT_EQ(s->scope(), 1);
  EXPECT_FALSE(s->webMain->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
  EXPECT_TRUE(s->pageHtml().contains("I&#39;m a student."));
  EXPECT_TRUE(s->pageHtml().contains("&lt;img src=x onerror=alert(1)&gt;"));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(s->geometry().right(), screen.right());

  // A unit node: the question tab says this is no question.
  Open("E1U2");
  EXPECT_TRUE(s->pageHtml().contains(U("選項非題型項目，無法提供歷史造句。")));
  s->picInfoMenu_Click(0);
  EXPECT_EQ(s->scope(), 0);
  EXPECT_TRUE(s->pageHtml().contains(U("抱歉！本單元無歷史造句。")));

  // Back on the question, the scope stays.
  Open("QUIZ_E1Q1");
  EXPECT_EQ(s->scope(), 0);

  s->imgClose_Click();
  EXPECT_TRUE(WaitUntil([] { return !frmSentenceInstance::IsLoaded(); }, 5000));
  EXPECT_FALSE(gbSentenceOpen);
  EXPECT_FALSE(f_->onNodeOpenedForSentences);
}

}  // namespace
