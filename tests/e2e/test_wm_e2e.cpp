// The real program under a window manager (openbox on Xvfb): a pop-up that
// holds the main window disabled stays above it, and keeps the keyboard,
// when the learner clicks the main window, minimises and restores it or
// switches to it; pop-ups stay above their own main window only. Skips
// when Xvfb, openbox, xdotool or xprop is missing or the manager does not
// come up.
#include "tests/e2e/program.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString Tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

class WindowManagerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* t : {"Xvfb", "openbox", "xdotool", "xprop"})
      if (Tool(t).isEmpty()) GTEST_SKIP() << t << " is not installed";
    // The server picks a free display and names it on its standard output.
    xvfb_ = std::make_unique<QProcess>();
    xvfb_->start(Tool("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    if (xvfb_->waitForStarted(5000)) {
      for (int waited = 0; waited < 10000 && !xvfb_->canReadLine(); waited += 100) xvfb_->waitForReadyRead(100);
      const QString n = QString::fromLatin1(xvfb_->readLine()).trimmed();
      if (!n.isEmpty()) display_ = ":" + n;
    }
    if (display_.isEmpty()) GTEST_SKIP() << "Xvfb did not start";
    wm_ = std::make_unique<QProcess>();
    wm_->setProcessEnvironment(Env());
    wm_->start(Tool("openbox"), {});
    if (!wm_->waitForStarted(5000) ||
        !WaitFor([this] { return Run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"); }))
      GTEST_SKIP() << "openbox did not start";
  }
  void TearDown() override {
    for (auto* p : {wm_.get(), xvfb_.get()})
      if (p && p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(3000)) p->kill();
        p->waitForFinished(3000);
      }
  }
  QProcessEnvironment Env() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    return env;
  }
  QString Run(const char* tool, const QStringList& args) const {
    QProcess p;
    p.setProcessEnvironment(Env());
    p.start(Tool(tool), args);
    if (!p.waitForFinished(10000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
  template <class F>
  static bool WaitFor(F done, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 100) {
      if (done()) return true;
      QThread::msleep(100);
    }
    return done();
  }
  // The visible client window of the program whose title begins so.
  quint64 WindowOf(qint64 pid, const QString& title) const {
    const QString out = Run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
    for (const QString& id : out.split('\n', Qt::SkipEmptyParts))
      if (Run("xdotool", {"getwindowname", id}).startsWith(title)) return id.toULongLong();
    return 0;
  }
  // Client windows from bottom to top.
  QList<quint64> Stacking() const {
    QList<quint64> ids;
    const QString out = Run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    for (const auto& m : QRegularExpression("0x[0-9a-fA-F]+").globalMatch(out)) ids << m.captured(0).toULongLong(nullptr, 16);
    return ids;
  }

  QString display_;
  std::unique_ptr<QProcess> xvfb_, wm_;
};

TEST_F(WindowManagerRun, FeedbackStaysAboveTheMainWindowAfterAMessageAndAClick) {
  testenv::LocalService svc;
  ProgramOptions o;
  o.serverBase = svc.baseUrl();
  o.course = "ENG101";
  o.env = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display_}};
  // Send with no description: the check answers with message "9", which
  // answers itself (LEXORIN_AUTOANSWER=OK) and gives the main window back.
  o.script = {"feedback 000003 i am here.", "feedback-send", "wait msgbox 9"};
  RunningProgram prog(o);
  ASSERT_TRUE(prog.waitFor("script done", 120000)) << prog.traceText().toStdString();

  const quint64 feedback = WindowOf(prog.pid(), QString::fromUtf8("問題回饋"));
  const quint64 main = WindowOf(prog.pid(), "Lexorin");
  ASSERT_NE(feedback, 0u);
  ASSERT_NE(main, 0u);
  // Owned by the main window, so the manager keeps it above.
  EXPECT_TRUE(Run("xprop", {"-id", QString::number(feedback), "WM_TRANSIENT_FOR"})
                  .contains(QStringLiteral("0x%1").arg(main, 0, 16)));

  // The learner clicks the (disabled) main window.
  Run("xdotool", {"mousemove", "--window", QString::number(main), "40", "300", "click", "1"});
  QThread::msleep(800);
  const QList<quint64> order = Stacking();
  ASSERT_TRUE(order.contains(feedback) && order.contains(main));
  EXPECT_GT(order.indexOf(feedback), order.indexOf(main)) << "the main window was raised over the feedback window";
}

TEST_F(WindowManagerRun, APopUpKeepsTheKeyboardWhateverActivatesTheMainWindow) {
  testenv::LocalService svc;
  ProgramOptions o;
  o.serverBase = svc.baseUrl();
  o.course = "ENG101";
  o.autoAnswer.clear();  // the learner answers, by keys
  o.env = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display_}};
  RunningProgram prog(o);
  auto key = [this](const char* k) { Run("xdotool", {"key", QString::fromLatin1(k)}); };
  auto active = [this] {
    const QString out = Run("xprop", {"-root", "_NET_ACTIVE_WINDOW"});
    const QRegularExpressionMatch m = QRegularExpression("0x[0-9a-fA-F]+").match(out);
    return m.hasMatch() ? m.captured(0).toULongLong(nullptr, 16) : 0ull;
  };
  // The news at start: Return closes it; then the course opens and asks
  // for a plan.
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const QString& line : prog.trace())
          if (line.startsWith("news shown")) return true;
        return false;
      },
      120000))
      << prog.traceText().toStdString();
  // The news window is the program's only window then.
  ASSERT_TRUE(WaitFor([&] {
    const QString ids = Run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(prog.pid())});
    return !ids.isEmpty() && !ids.contains('\n') && active() == ids.toULongLong();
  }));
  key("Return");
  ASSERT_TRUE(prog.waitFor("frmSchedule open NONE", 60000)) << prog.traceText().toStdString();
  quint64 plan = 0, main = 0;
  ASSERT_TRUE(WaitFor([&] {
    plan = WindowOf(prog.pid(), QString::fromUtf8("進度計劃"));
    main = WindowOf(prog.pid(), "Lexorin");
    return plan && main && active() == plan;
  }));
  // Modal to the main window, above it only.
  const QString state = Run("xprop", {"-id", QString::number(plan), "_NET_WM_STATE", "WM_TRANSIENT_FOR"});
  EXPECT_TRUE(state.contains("_NET_WM_STATE_MODAL")) << state.toStdString();
  EXPECT_FALSE(state.contains("_NET_WM_STATE_ABOVE")) << state.toStdString();
  EXPECT_TRUE(state.contains(QStringLiteral("0x%1").arg(main, 0, 16))) << state.toStdString();

  const QString mainId = QString::number(main);
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"click", [&] { Run("xdotool", {"mousemove", "--window", mainId, "40", "300", "click", "1"}); }},
      {"minimise and restore",
       [&] {
         Run("xdotool", {"windowminimize", "--sync", mainId});
         Run("xdotool", {"windowactivate", mainId});
       }},
      {"switch to it", [&] { Run("xdotool", {"windowactivate", mainId}); }},
  };
  for (const auto& [name, activateMain] : ways) {
    SCOPED_TRACE(name);
    activateMain();
    EXPECT_TRUE(WaitFor([&] { return active() == plan; }, 5000)) << "active " << active();
    QThread::msleep(300);
    EXPECT_EQ(active(), plan);
  }
  // Escape still reaches the plan dialog, and the keyboard goes back to
  // the answer box: the sentence typed next is checked.
  key("Escape");
  ASSERT_TRUE(WaitFor([&] { return WindowOf(prog.pid(), QString::fromUtf8("進度計劃")) == 0; }, 5000));
  QThread::msleep(500);
  Run("xdotool", {"type", "--delay", "30", "I am a student."});
  key("Return");
  ASSERT_TRUE(prog.waitFor("msgbox 1003", 30000)) << prog.traceText().toStdString();
  quint64 box = 0;
  ASSERT_TRUE(WaitFor([&] { return (box = WindowOf(prog.pid(), QString::fromUtf8("訊息"))) != 0; }));
  for (quint64 w : {box, main})
    EXPECT_FALSE(Run("xprop", {"-id", QString::number(w), "_NET_WM_STATE"}).contains("_NET_WM_STATE_ABOVE")) << w;
  key("Return");
  EXPECT_TRUE(prog.waitFor("frmMain node QUIZ_E1Q2", 20000));
}

}  // namespace
