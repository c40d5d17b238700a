// Every window from the keyboard, beside the main window with the demo
// course: Escape leaves each pop-up, the plan dialog, the course list and
// the search are driven by keys alone, and every command of the main
// window (tree, toolbar buttons, info tabs, the result page's link) is
// reached by keys, the keyboard coming back to the main window after.
#include "dialogs/frmAccount.h"
#include "dialogs/frmAnswer.h"
#include "dialogs/frmClassDownload.h"
#include "platform/clsVic.h"
#include "dialogs/frmClassSelect.h"
#include "dialogs/frmErrSentence.h"
#include "dialogs/frmFeedback.h"
#include "dialogs/frmImportLogin.h"
#include "dialogs/frmLXCLogin.h"
#include "dialogs/frmSchedule.h"
#include "dialogs/frmSearch.h"
#include "dialogs/frmSentence.h"
#include "dialogs/studyforms.h"
#include "exercise/enginecheck.h"
#include "foundation/appforms.h"
#include "foundation/catalogue.h"
#include "foundation/frmMessage.h"
#include "foundation/frmSplash.h"
#include "foundation/msgbox.h"
#include "foundation/plan.h"
#include "foundation/splash.h"
#include "foundation/ui/frmGeneralForm.h"
#include "foundation/ui/frmPublisher.h"
#include "mainwindow/mainhooks.h"
#include "mainwindow/picbox.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "platform/web/browserpane.h"
#include "tests/support/demowindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <deque>
#include <httplib.h>
#include <functional>

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Where a key typed now goes: the focused control of the active window,
// else that window.
QWidget* KeyTarget() {
  if (QWidget* w = QApplication::focusWidget()) return w;
  return QApplication::activeWindow();
}

void PostKey(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QString text;
  if (mods == Qt::NoModifier) {
    if (key == Qt::Key_Space) text = QStringLiteral(" ");
    if (key == Qt::Key_Return) text = QStringLiteral("\r");
    if (key >= Qt::Key_A && key <= Qt::Key_Z) text = QChar(u'a' + (key - Qt::Key_A));
  }
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, mods, text));
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, mods, text));
}

// A learner at the keyboard: each key is typed once its condition holds,
// into whatever window has the keyboard then. Keys are posted, so a key
// whose command waits (a question) does not hold up the next one.
class Typist : public QObject {
 public:
  struct Step {
    std::function<bool()> ready;
    int key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
  };
  explicit Typist(std::deque<Step> steps) : steps_(std::move(steps)) {
    timer_.setInterval(30);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start();
  }
  bool done() const { return steps_.empty(); }
  // Keys typed so far, for messages.
  int typed() const { return typed_; }

 private:
  void Tick() {
    if (steps_.empty()) return;
    if (!steps_.front().ready()) return;
    QWidget* target = KeyTarget();
    if (!target) return;
    PostKey(target, steps_.front().key, steps_.front().mods);
    steps_.pop_front();
    ++typed_;
  }
  std::deque<Step> steps_;
  QTimer timer_;
  int typed_ = 0;
};

template <class Instance>
std::function<bool()> Shows() {
  return [] {
    auto* f = Instance::Peek();
    return f && f->isVisible() && !f->isUnloading() && f->isActiveWindow();
  };
}

// A question of the message window that has the keyboard (with its focus
// on 取消 when onCancel).
std::function<bool()> Asks(const QString& id, bool onCancel = false) {
  return [id, onCancel] {
    frmMessage* m = DefaultInstance<frmMessage>::Peek();
    if (!m || !m->isOpenQuestion() || !m->isActiveWindow()) return false;
    if (!m->messageText().contains(MessageText(id))) return false;
    return !onCancel || m->cmdCancel->hasFocus();
  };
}

class Keyboard : public DemoWindowTest {
 protected:
  void SetUp() override {
    DemoWindowTest::SetUp();
    if (HasFatalFailure()) return;
    // From here on nothing answers by itself: the keys do.
    qunsetenv("LEXORIN_AUTOANSWER");
    frmSchedule::SetCloseWhenUnattended(false);
    RegisterMainWindowForms();  // the pop-ups are owned by the main window
    RegisterStudyForms();
    RegisterAnswerForms();
    RegisterCourseForms();
    RegisterFeedbackForms();
    f_->show();
    f_->activateWindow();
    DoEvents();
  }
  void TearDown() override {
    Form::UnloadAll();
    DoEvents();
    frmSchedule::SetCloseWhenUnattended(true);
    RegisteredForms() = AppForms{};
    DemoWindowTest::TearDown();
  }
  // Skinned pop-ups still loaded (the main window is no pop-up).
  static QStringList PopUpsLeft() {
    QStringList left;
    for (Form* f : Form::LoadedForms())
      if (qobject_cast<SkinnedForm*>(f) && !f->isUnloading()) left << f->metaObject()->className();
    return left;
  }
};

// One pop-up of the table: how it opens (the call may wait until it is
// gone) and the window while it is open.
struct PopUp {
  const char* name;
  std::function<void(frmMain*)> open;
  std::function<QWidget*()> window;
  // A window the first one opens when it goes (also left with Escape).
  std::function<QWidget*()> then = {};
};

template <class Instance>
std::function<QWidget*()> Window() {
  return []() -> QWidget* {
    auto* f = Instance::Peek();
    return f && !f->isUnloading() ? f : nullptr;
  };
}

TEST_F(Keyboard, EscapeLeavesEveryPopUpAndTheMainWindowIsUsableAgain) {
  const QString news = root_.path() + "/news.htm";
  testenv::WriteFile(news, "<html><body><p>news</p><a href='#x'>more</a></body></html>");
  const PopUp popups[] = {
      {"search", [](frmMain* m) { m->picMenus_Click(2); }, Window<frmSearchInstance>()},
      {"sentence history", [](frmMain*) { MainHooks().showSentence(); }, Window<frmSentenceInstance>()},
      {"error examples", [](frmMain*) { OpenErrSentence("031001"); }, Window<frmErrSentenceInstance>()},
      {"answer viewer",
       [](frmMain* m) {
         QTreeWidgetItem* node = m->NodeByKey("QUIZ_E1Q11");
         m->SelectNode(node);
         m->treMain_NodeClick(node);
         DoEvents();
         m->picMenus_Click(6);
       },
       Window<frmAnswerInstance>()},
      {"feedback", [](frmMain*) { frmFeedback::CallFromOutside("031001", "I has a cat."); },
       Window<frmFeedbackInstance>()},
      {"plan dialog", [](frmMain* m) { m->mnuSchedule_Click(); }, Window<frmScheduleInstance>()},
      {"about", [](frmMain* m) { m->mnuAbout_Click(); }, Window<DefaultInstance<frmSplash>>()},
      {"course list", [](frmMain*) { frmClassSelect::ShowModal(); }, Window<frmClassSelectInstance>()},
      {"catalogue", [](frmMain*) { frmClassDownload::ShowModal(); }, Window<frmClassDownloadInstance>(),
       Window<frmClassSelectInstance>()},
      {"general window",
       [](frmMain* m) { m->ShowGeneralFormProc(U("訊息"), "ALL_DISABLE", "0", "<p>text</p>"); },
       Window<frmGeneralFormInstance>()},
      {"account", [](frmMain*) { RegisteredForms().showAccount(); }, Window<frmAccountInstance>()},
      {"organisation login", [](frmMain*) { frmLXCLoginInstance::Get()->show(); }, Window<frmLXCLoginInstance>()},
      {"import login",
       [](frmMain*) {
         // The command asks first; OK is taken from the keyboard too.
         Typist answer({{Asks("53", true), Qt::Key_Tab}, {Asks("53"), Qt::Key_Return}});
         ImportSyncCommand();
       },
       Window<frmImportLoginInstance>()},
      {"news", [news](frmMain*) { ShowPublisherNews(QUrl::fromLocalFile(news).toString()); },
       Window<frmPublisherInstance>()},
      {"message box", [](frmMain*) { MessageBox("40", 2, "OK_CANCEL", "2"); },
       []() -> QWidget* {
         frmMessage* m = DefaultInstance<frmMessage>::Peek();
         return m && m->isOpenQuestion() ? m : nullptr;
       }},
  };
  for (const PopUp& p : popups) {
    SCOPED_TRACE(p.name);
    auto shown = [&p] {
      QWidget* w = p.window();
      return w && w->isVisible() && w->isActiveWindow();
    };
    Typist escape({{shown, Qt::Key_Escape}});
    p.open(f_);
    EXPECT_TRUE(WaitUntil([&] { return escape.done() && !p.window(); }, 15000));
    if (p.then) {
      Typist again({{[&p] { return p.then() && p.then()->isActiveWindow(); }, Qt::Key_Escape}});
      EXPECT_TRUE(WaitUntil([&] { return again.done() && !p.then(); }, 15000));
    }
    EXPECT_TRUE(WaitUntil([] { return PopUpsLeft().isEmpty(); }, 5000)) << PopUpsLeft().join(',').toStdString();
    EXPECT_TRUE(WaitUntil([this] { return f_->isEnabled(); }, 3000));
    EXPECT_TRUE(f_->treMain->isEnabled());
  }
  EXPECT_EQ(gsMsgBoxReturn, "CANCEL");  // the last one: Escape is the box's Cancel
}

TEST_F(Keyboard, PlanDialogFromItsFirstOpeningToAStoredPlan) {
  SetCurrentSchedulePlan({"NONE", 0, QDate::currentDate(), QDate::currentDate()});
  std::deque<Typist::Step> keys = {
      // The dialog starts on the first box; Right moves to the second.
      {[] { return Shows<frmScheduleInstance>()() && frmScheduleInstance::Peek()->picSchedule[0]->hasFocus(); },
       Qt::Key_Right},
      {[] { return frmScheduleInstance::Peek()->picSchedule[1]->hasFocus(); }, Qt::Key_Space},
      {Asks("2990", true), Qt::Key_Tab},  // the question starts on 取消
      {Asks("2990"), Qt::Key_Return},
      {Asks("2989"), Qt::Key_Return},
  };
  Typist learner(keys);
  f_->mnuSchedule_Click();
  frmSchedule* s = frmScheduleInstance::Peek();
  ASSERT_TRUE(s);
  ASSERT_TRUE(WaitUntil([&] { return learner.done() && !frmScheduleInstance::IsLoaded(); }, 20000))
      << "keys typed: " << learner.typed();
  EXPECT_EQ(gsScheduleType, U("勤奮好學型"));
  EXPECT_EQ(giScheduleDays, 40);
  const auto stored = ReadPlanFile(PlanFilePath("ENG101"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, U("勤奮好學型"));
  EXPECT_EQ(stored->days, "40");
  EXPECT_TRUE(f_->isEnabled());

  // Opened again it starts on the stored plan; Return in the custom days
  // chooses them, and a refused number brings the focus back there.
  f_->mnuSchedule_Click();
  s = frmScheduleInstance::Peek();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->focusWidget(), static_cast<QWidget*>(s->picSchedule[1]));
  s->txtLimitDays->setText("5");
  std::deque<Typist::Step> custom = {
      {Shows<frmScheduleInstance>(), Qt::Key_Tab},  // boxes 3, 4, 5, then the custom days
      {Shows<frmScheduleInstance>(), Qt::Key_Tab},
      {Shows<frmScheduleInstance>(), Qt::Key_Tab},
      {Shows<frmScheduleInstance>(), Qt::Key_Tab},
      {[] { return frmScheduleInstance::Peek()->txtLimitDays->hasFocus(); }, Qt::Key_Return},
      {Asks("2988"), Qt::Key_Return},
      {[] { return frmScheduleInstance::Peek()->txtLimitDays->hasFocus(); }, Qt::Key_Escape},
  };
  Typist again(custom);
  ASSERT_TRUE(WaitUntil([&] { return again.done() && !frmScheduleInstance::IsLoaded(); }, 20000))
      << "keys typed: " << again.typed();
  EXPECT_EQ(giScheduleDays, 40);
  EXPECT_TRUE(f_->isEnabled());
}

TEST_F(Keyboard, CourseListFromItsOpeningToALoadedCourse) {
  ASSERT_TRUE(root_.installBuiltCourse("ENG102")) << "demo course not built";
  ASSERT_EQ(gsCourseId, "ENG101");
  std::deque<Typist::Step> keys = {
      {[] { return Shows<frmClassSelectInstance>()() && frmClassSelectInstance::Peek()->lstClass->hasFocus(); },
       Qt::Key_Down},
      {[] { return frmClassSelectInstance::Peek()->lstClass->currentRow() == 1; }, Qt::Key_Return},
  };
  Typist learner(keys);
  frmClassSelect::ShowModal();
  ASSERT_TRUE(WaitUntil([&] { return learner.done() && !frmClassSelectInstance::IsLoaded(); }, 20000));
  EXPECT_TRUE(WaitUntil([] { return gsCourseId == "ENG102"; }, 10000));
  EXPECT_TRUE(Traced().contains("course loaded ENG102"));
}

TEST_F(Keyboard, SearchStepsThroughThreeHitsWithReturn) {
  Open("QUIZ_E1Q1");
  f_->picMenus_Click(2);
  frmSearch* s = frmSearchInstance::Peek();
  ASSERT_TRUE(s);
  ASSERT_TRUE(WaitUntil([s] { return s->isActiveWindow() && s->txtSearch->hasFocus(); }, 5000));
  // "student" is among the course's answers, so every next exercise is a
  // hit: three Returns, three exercises further down.
  s->txtSearch->setText("student");
  QStringList seen;
  for (int i = 0; i < 3; ++i) {
    const QString before = gsNowNodeKey;
    Typist learner({{[s] { return s->txtSearch->hasFocus() && s->isActiveWindow(); }, Qt::Key_Return}});
    ASSERT_TRUE(WaitUntil([&] { return learner.done() && gsNowNodeKey != before && s->txtSearch->isEnabled(); }, 10000))
        << "hit " << i;
    ASSERT_TRUE(WaitUntil([s] { return s->txtSearch->hasFocus(); }, 3000)) << "hit " << i;
    seen << gsNowNodeKey;
  }
  EXPECT_EQ(seen, QStringList({"QUIZ_E1Q2", "QUIZ_E1Q3", "QUIZ_E1Q4"}));
}

TEST_F(Keyboard, CatalogueLinkTakenWithReturnAndTheDownloadCancelledWithEscape) {
  svc_->setSetting("download.dir", testenv::BinDir() + "/courses");
  SetProgramFolder(testenv::BinDir());
  httplib::Client admin("127.0.0.1", svc_->port());
  ASSERT_TRUE(admin.Get("/_admin/download?mode=trickle&ms=100&bytes=2048"));
  auto catalogue = [] { return frmClassDownloadInstance::Peek(); };
  std::deque<Typist::Step> keys = {
      // The keyboard is in the page; the learner has moved to a course's link.
      {[&] {
         frmClassDownload* c = catalogue();
         if (!c || !c->isActiveWindow() || c->webMain->IsBusy()) return false;
         const QVariant href = c->webMain->RunScript(
             "var a = document.querySelector('a[href=\"cmd:ENG102\"]'); if (a) a.focus();"
             " document.activeElement ? document.activeElement.getAttribute('href') : ''");
         return href.toString() == "cmd:ENG102" && c->webMain->hasFocus();
       },
       Qt::Key_Return},
      {[&] { return catalogue() && catalogue()->tmpDownloadClass; }, Qt::Key_Escape},  // cancels the download
      {[&] { return catalogue() && !catalogue()->tmpDownloadClass && catalogue()->isActiveWindow(); }, Qt::Key_Escape},
      {Shows<frmClassSelectInstance>(), Qt::Key_Escape},
  };
  Typist learner(keys);
  frmClassDownload::ShowModal();
  EXPECT_TRUE(WaitUntil([&] { return learner.done() && PopUpsLeft().isEmpty(); }, 30000))
      << "keys typed: " << learner.typed();
  EXPECT_TRUE(Traced().contains("catalogue download ENG102"));
  EXPECT_FALSE(Traced().contains("installed ENG102"));
  EXPECT_FALSE(FolderExists(root_.work() + "/ENG102"));
  EXPECT_TRUE(f_->isEnabled());
  admin.Get("/_admin/download?mode=none");
  SetProgramFolder(QString());
}

TEST_F(Keyboard, NewsStartsOnOKAndReturnClosesItWithoutTheTick) {
  const QString news = root_.path() + "/news.htm";
  testenv::WriteFile(news, "<html><body><p>news</p></body></html>");
  // The learner sees where Return goes before pressing it.
  Typist learner({{[] {
                     return Shows<frmPublisherInstance>()() && frmPublisherInstance::Peek()->cmdOK->hasFocus() &&
                            FocusMarkShown(frmPublisherInstance::Peek()->cmdOK);
                   },
                   Qt::Key_Return}});
  ShowPublisherNews(QUrl::fromLocalFile(news).toString());
  EXPECT_TRUE(learner.done());
  EXPECT_FALSE(frmPublisherInstance::IsLoaded());
  // Space was not pressed on the check box: the page comes again next time.
  EXPECT_TRUE(SetFileValue(gsSetupSetFile, "R", "publisher", QString()).isEmpty());
}

// --- the main window from the keyboard ---------------------------------------

// Trace lines equal to line.
int Count(const QString& traced, const QString& line) { return traced.split(u'\n').count(line); }

// Walks Tab from the tree until control has the keyboard; false when it
// never comes (it is not in the Tab order).
bool TabTo(frmMain* m, QWidget* control) {
  m->treMain->setFocus();
  DoEvents();
  for (int i = 0; i < 40 && QApplication::focusWidget() != control; ++i) {
    QWidget* w = QApplication::focusWidget();
    if (!w) return false;
    PostKey(w, Qt::Key_Tab);
    DoEvents();
  }
  return QApplication::focusWidget() == control;
}

// The keyboard is in the main window again (a control of it has it).
bool KeyboardInMain(frmMain* m) {
  QWidget* w = QApplication::focusWidget();
  return m->isActiveWindow() && w && w->window() == m;
}

TEST_F(Keyboard, EveryToolbarButtonAndTabByTabSpaceAndByItsKey) {
  const int q1 = f_->NodeIndex(f_->NodeByKey("QUIZ_E1Q1"));
  const int q2 = f_->NodeIndex(f_->NodeByKey("QUIZ_E1Q2"));
  // The answer history E1Q1, E1Q2, standing at position pos.
  auto history = [this, q1, q2](int pos) {
    giQuizHistoryCount = 0;
    enginecheck::PushQuizHistory(q1);
    enginecheck::PushQuizHistory(q2);
    giQuizHistoryPos = static_cast<short>(pos);
    f_->SetTreeNowSelect(pos == 1 ? q1 : q2, true);
  };
  auto message = []() -> QWidget* {
    frmMessage* m = DefaultInstance<frmMessage>::Peek();
    return m && m->isOpenQuestion() ? m : nullptr;
  };
  struct Command {
    const char* name;
    bool tab;  // an info tab (else a toolbar button)
    int index;
    QKeySequence key;
    std::function<QWidget*()> window = {};  // the pop-up it opens, left with Escape
    std::function<void()> prepare = {};
  };
  const Command commands[] = {
      {"search", false, 2, QKeySequence("Ctrl+3"), Window<frmSearchInstance>()},
      {"answer viewer", false, 6, QKeySequence("Ctrl+6"), Window<frmAnswerInstance>()},
      {"sentence history", false, 7, QKeySequence("Ctrl+7"), Window<frmSentenceInstance>()},
      {"check", false, 8, QKeySequence("Ctrl+8"), message},  // no final mark: a message
      {"feedback", false, 9, QKeySequence("Ctrl+9"), Window<frmFeedbackInstance>()},
      {"exit", false, 10, QKeySequence("Ctrl+0"), message},
      {"progress", false, 0, QKeySequence("Ctrl+1")},
      {"error overview", false, 1, QKeySequence("Ctrl+2")},
      {"unit tab", true, 0, QKeySequence("Alt+1")},
      {"check tab", true, 1, QKeySequence("Alt+2")},
      {"progress tab", true, 2, QKeySequence("Alt+3")},
      {"start tab", true, 3, QKeySequence("Alt+4")},
      {"previous exercise", false, 3, QKeySequence("Ctrl+4"), {}, [&] { history(2); }},
      {"next exercise", false, 4, QKeySequence("Ctrl+5"), {}, [&] { history(1); }},
  };
  SetFileValue(gsRegistrySetFile, "W", "sentence", "I is a student.");
  SetFileValue(gsRegistrySetFile, "W", "errcode", "031001");
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    PicBox* control = c.tab ? f_->picInfoMenu[c.index] : f_->picMenus[c.index];
    EXPECT_TRUE(control->toolTip().endsWith("(" + c.key.toString(QKeySequence::NativeText) + ")"))
        << control->toolTip().toStdString();
    const QString line = QString(c.tab ? "frmMain tab %1" : "frmMain button %1").arg(c.index);
    for (bool byShortcut : {false, true}) {
      SCOPED_TRACE(byShortcut ? "shortcut" : "Tab and Space");
      Open("QUIZ_E1Q1");
      if (!f_->txtInput->isVisible()) f_->picInfoMenu_Click(0);  // back to the exercise
      f_->txtInput->setText("I am a student");
      if (c.prepare) c.prepare();
      const int before = Count(Traced(), line);
      std::deque<Typist::Step> keys;
      if (byShortcut) {
        f_->txtInput->setFocus();
        const QKeyCombination k = c.key[0];
        keys.push_back({[this] { return KeyboardInMain(f_); }, int(k.key()), k.keyboardModifiers()});
      } else {
        ASSERT_TRUE(TabTo(f_, control));
        EXPECT_TRUE(FocusMarkShown(control));
        keys.push_back({[this] { return KeyboardInMain(f_); }, Qt::Key_Space});
      }
      if (c.window) keys.push_back({[&c] { return c.window() && c.window()->isActiveWindow(); }, Qt::Key_Escape});
      Typist learner(keys);
      ASSERT_TRUE(WaitUntil([&] { return learner.done() && Count(Traced(), line) > before; }, 15000))
          << "keys typed: " << learner.typed();
      if (c.window) {
        EXPECT_TRUE(WaitUntil([&c] { return !c.window(); }, 5000));
      }
      EXPECT_TRUE(WaitUntil([] { return PopUpsLeft().isEmpty(); }, 5000)) << PopUpsLeft().join(',').toStdString();
      EXPECT_TRUE(WaitUntil([this] { return f_->isEnabled() && KeyboardInMain(f_); }, 5000))
          << "active " << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none")
          << " focus " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
          << " main focus " << (f_->focusWidget() ? f_->focusWidget()->metaObject()->className() : "none");
    }
  }
}

TEST_F(Keyboard, AWindowThatHeldTheExerciseGivesTheKeyboardBackToTheAnswerBox) {
  Open("QUIZ_E1Q11");
  const std::pair<const char*, std::function<void()>> windows[] = {
      {"answer viewer", [this] { f_->picMenus_Click(6); }},
      {"plan dialog", [this] { f_->mnuSchedule_Click(); }},
      {"message", [] { MessageBoxWait("40", 2, "OK_CANCEL", "2"); }},
  };
  for (const auto& [name, open] : windows) {
    SCOPED_TRACE(name);
    // The keyboard was elsewhere in the window before (the tree).
    f_->treMain->setFocus();
    Typist escape({{[this] {
                      QWidget* a = QApplication::activeWindow();
                      return a && a != f_ && qobject_cast<SkinnedForm*>(a);
                    },
                    Qt::Key_Escape}});
    open();
    ASSERT_TRUE(WaitUntil([&] { return escape.done() && PopUpsLeft().isEmpty(); }, 10000));
    EXPECT_TRUE(WaitUntil([this] { return f_->txtInput->hasFocus(); }, 5000));
  }
}

TEST_F(Keyboard, TheTreeWalksByKeysWhereverThePointerRests) {
  Open("QUIZ_E1Q1");
  // The pointer rests over the tree.
  QWidget* viewport = f_->treMain->viewport();
  QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)));
  QCoreApplication::sendEvent(viewport, &enter);
  f_->treMain->setFocus();
  struct Move {
    int key;
    const char* opened;  // the node open after the key
    bool treeKeeps;      // the tree still has the keyboard (else the answer box)
  };
  const Move moves[] = {
      {Qt::Key_Down, "QUIZ_E1Q2", true},
      {Qt::Key_Down, "QUIZ_E1Q3", true},
      {Qt::Key_Down, "E1U2", true},
      {Qt::Key_Up, "QUIZ_E1Q3", true},
      {Qt::Key_Return, "QUIZ_E1Q3", false},  // an exercise chosen: type the answer
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.opened);
    if (!f_->treMain->hasFocus()) f_->treMain->setFocus();
    Typist learner({{[this] { return f_->treMain->hasFocus(); }, m.key}});
    ASSERT_TRUE(WaitUntil([&] { return learner.done() && gsNowNodeKey == m.opened; }, 5000)) << gsNowNodeKey.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return (m.treeKeeps ? f_->treMain->hasFocus() : f_->txtInput->hasFocus()); }, 3000));
    EXPECT_EQ(f_->lastPageUrl().contains("tmp.htm"), true) << f_->lastPageUrl().toStdString();
  }
  // Space on a unit opens it and leaves the keyboard in the tree.
  f_->treMain->setFocus();
  f_->SelectNode(f_->NodeByKey("E1U3"));
  Typist space({{[this] { return f_->treMain->hasFocus(); }, Qt::Key_Space}});
  ASSERT_TRUE(WaitUntil([&] { return space.done() && gsNowNodeKey == "E1U3"; }, 5000));
  EXPECT_TRUE(f_->treMain->hasFocus());
}

TEST_F(Keyboard, TheResultLinkIsReachedByTabAndTheKeyboardComesBackToTheAnswer) {
  Open("QUIZ_E1Q1");
  // The hint pane shows its page before the result page comes, as it does
  // for a learner: the browser's new view for the result page joins the
  // Tab order after the hint pane's.
  ASSERT_TRUE(f_->webHint->WaitLoaded(20000));
  f_->txtInput->setFocus();
  f_->txtInput->setText("He are a student.");
  f_->StartKeyEnterProcess();
  ASSERT_TRUE(f_->lastResultPage.contains("p_engine_result.asp")) << Traced().toStdString();
  ASSERT_TRUE(f_->webMain->WaitLoaded(20000));
  ASSERT_TRUE(WaitUntil([this] { return f_->txtInput->hasFocus(); }, 5000));
  // From the answer box the next stop is the page, and in it the link.
  auto onLink = [this] {
    const QString href = f_->webMain->RunScript(
        "document.activeElement ? document.activeElement.getAttribute('href') || '' : ''").toString();
    return f_->webMain->hasFocus() && href.startsWith("cmd:errcode:");
  };
  auto tabToLink = [&] {
    for (int i = 0; i < 6 && !onLink(); ++i) {
      PostKey(QApplication::focusWidget(), Qt::Key_Tab);
      PumpFor(200);
    }
    return onLink();
  };
  // What the learner types next lands at the end of the answer.
  auto typed = [this](QChar c) { return f_->txtInput->hasFocus() && f_->txtInput->text().endsWith(c); };

  ASSERT_TRUE(tabToLink());
  // One Shift+Tab goes back to the answer box: no stop in between.
  Typist back({{[this] { return f_->webMain->hasFocus(); }, Qt::Key_Backtab, Qt::ShiftModifier},
               {[this] { return f_->txtInput->hasFocus(); }, Qt::Key_W}});
  EXPECT_TRUE(WaitUntil([&] { return back.done() && typed(u'w'); }, 5000))
      << "focus " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");

  ASSERT_TRUE(tabToLink());
  auto examples = [] { return Window<frmErrSentenceInstance>()() && frmErrSentenceInstance::Peek()->isActiveWindow(); };
  // Return opens the examples, Escape closes them, and the next letter
  // goes into the answer box, not to the link.
  Typist learner({{[this] { return f_->webMain->hasFocus(); }, Qt::Key_Return},
                  {examples, Qt::Key_Escape},
                  {[this] { return !frmErrSentenceInstance::IsLoaded() && f_->isActiveWindow(); }, Qt::Key_S}});
  EXPECT_TRUE(WaitUntil([&] { return learner.done() && typed(u's'); }, 15000))
      << "keys typed: " << learner.typed() << " answer " << f_->txtInput->text().toStdString();
  EXPECT_TRUE(Traced().contains("frmMain errcode link 031003"));
}

TEST_F(Keyboard, FeedbackTakesARemarkTypedAtOnceThenTabReplyChoiceAndReturn) {
  frmFeedback* f = frmFeedback::Open("031001", "I has a cat.");
  // The learner types as soon as the window is there, without a click.
  std::deque<Typist::Step> keys = {
      {[f] { return f->isActiveWindow(); }, Qt::Key_W},
      {[f] { return f->txtDesc->hasFocus(); }, Qt::Key_Tab},  // moves on, types nothing
      {[f] { return f->optNeedRes[0]->hasFocus(); }, Qt::Key_Down},
      {[f] { return f->txtEmail->hasFocus(); }, Qt::Key_A},  // the e-mail box takes the keyboard
      {[f] { return f->txtEmail->text() == "a"; }, Qt::Key_Return},
  };
  Typist learner(keys);
  ASSERT_TRUE(WaitUntil([&] { return learner.done() && f->cmdSend->hasFocus(); }, 10000))
      << "keys typed: " << learner.typed();
  EXPECT_EQ(f->txtDesc->toPlainText(), "w");  // kept, and no tab in it
  EXPECT_TRUE(f->optNeedRes[1]->isChecked());
  EXPECT_TRUE(frmFeedbackInstance::IsLoaded()) << "Return in the e-mail box moves on, it does not send";
  frmFeedbackInstance::Unload();
  DoEvents();
}

}  // namespace
