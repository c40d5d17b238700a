// The whole check of one sentence against the stand-in engine, with a
// stand-in for the main window.
#include "exercise/enginecheck.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/uploadqueue.h"
#include "platform/pump.h"
#include "tests/engine/enginefixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

using namespace enginecheck;

namespace {

// Records each window call as a string, in order, so tests can compare whole sequences; icon and
// selection numbers are part of the text.
struct FakeWindow : ICheckWindow {
  QStringList calls;
  int ticks = 0;
  // ticks grows on each timeout only while the event loop runs. The check's wait must therefore
  // process events, both for its tick-based time-out and for the tests' timed gestures to happen.
  QTimer timer;
  std::function<void()> onProgress;
  explicit FakeWindow(int tickMs) {
    timer.setInterval(tickMs);
    QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
  }
  void showProgress() override {
    calls << "progress";
    // onProgress lets a test act from inside a running check, as SecondCheckWhileOneRunsIsRefused
    // does.
    if (onProgress) onProgress();
  }
  void setChecking(bool c) override { calls << (c ? "disable" : "enable"); }
  void stopHintFlash() override { calls << "hint off"; }
  void startEngineTicks() override {
    ticks = 0;
    timer.start();
  }
  void stopEngineTicks() override { timer.stop(); }
  int engineTicks() const override { return ticks; }
  void showResultPage(const QString& url) override { calls << "page " + url; }
  void setTreeIcon(int i, int a, int b) override { calls << QString("icon %1 %2 %3").arg(i).arg(a).arg(b); }
  void setTreeNowSelect(int i) override { calls << QString("select %1").arg(i); }
  void afterCheck() override { calls << "after"; }
  void openNextNode() override { calls << "next"; }
  void backToAnswer() override { calls << "back"; }
  void showStatus(const QString&) override {}
  QWidget* picture = nullptr;
  // Null unless a test sets it; the cancel test points it at a shown label that it then clicks.
  QWidget* cancelPicture() override { return picture; }
};

class EngineRun : public ::testing::Test {
 protected:
  // course is declared first, so the globals and databases exist before the service and the window
  // are made.
  enginefixture::Course course;
  testenv::LocalService svc;
  FakeWindow window{20};
  CheckDeps deps;
  QString traceFile;
  void SetUp() override {
    // The program's server addresses go to this test's local service;
    // OfflineUploadIsKeptAndSentWhenTheServerIsBack later swaps only gsMainServerURL.
    course.root.pointServersAt(svc.baseUrl());
    // The course fixture's learner, so that the upload page takes its attempts.
    service::SetAccount(*svc, "A123", "pw");
    traceFile = course.root.path() + "/trace.txt";
    // Message boxes land in this file as "msgbox N" lines, which the tests search. Both variables
    // are removed in TearDown so no later test inherits them.
    qputenv("LEXORIN_TRACE", traceFile.toLocal8Bit());
    qputenv("LEXORIN_AUTOANSWER", "OK");
    // 30 ticks of 20 ms put the engine time-out at about 600 ms.
    deps.timing = ExchangeTiming{30, 20, 1000, 50};
    // A fixed random value makes the request token repeatable, 252550 in the grammar-error test.
    deps.random = [] { return 0.5; };
  }
  void TearDown() override {
    qunsetenv("LEXORIN_TRACE");
    qunsetenv("LEXORIN_AUTOANSWER");
  }
  void verdict(const QString& v) {
    // The local verdict is the same text for any sentence: "OK" or "NG", a figure and a corrected
    // sentence, joined by '|'.
    deps.localVerdict = [v](const QString&) { return v; };
  }
  QString trace() { return QString::fromUtf8(testenv::ReadFile(traceFile)); }
  // The upload goes out in the background after the check.
  void waitForUploads() { EXPECT_TRUE(WaitUntil([] { return !uploadqueue::Sending(); }, 20000)); }
  QList<service::Request> posts(const QString& page) {
    QList<service::Request> out;
    // Keeps the service's log order, so index 0 is the first post to that page.
    for (const auto& r : svc->log())
      if (r.page == page) out << r;
    return out;
  }
};

TEST_F(EngineRun, AcceptedSentenceIsRecordedWithoutTheEngine) {
  verdict("OK|4|He goes home.");
  const CheckResult r = RunSentenceCheck(window, "He goes home.", deps);
  EXPECT_TRUE(r.recorded);
  EXPECT_EQ(r.flag, "0");
  // An "OK" local verdict ends the check without asking the engine.
  EXPECT_TRUE(posts("p_passWebEngine.asp").isEmpty());
  // The accepted sentence is stored in UserSntn under the current exercise, Q0002.
  EXPECT_EQ(course.rows("select qcode, Sentence from UserSntn"), QStringList{"Q0002|He goes home."});
  EXPECT_EQ(course.visited("Q0002"), "3");
  // Q0003 is still in state 2, so the unit keeps its icon.
  EXPECT_EQ(window.calls, (QStringList{"progress", "disable", "select 3", "icon 3 5 5", "after", "enable", "next"}));
  EXPECT_TRUE(trace().contains("msgbox 1003"));
  EXPECT_TRUE(gbProgressDirty);
  waitForUploads();
  const auto up = posts("p_all_proc_sentence.asp");
  ASSERT_EQ(up.size(), 1);
  // An accepted sentence is uploaded with flag 3 and no error code, while the check result's flag
  // is 0.
  EXPECT_EQ(up[0].value("flag"), "3");
  EXPECT_EQ(up[0].value("errcode"), "");
  EXPECT_EQ(up[0].value("s"), "He goes home.");
}

TEST_F(EngineRun, LastOpenExerciseMarksTheUnitDone) {
  // With Q0001 already at 3, this leaves Q0002 as the only exercise not yet at 3.
  course.exec("update unittree set VISITED = '3' where UNITID = 'Q0003'");
  verdict("OK|4|He goes home.");
  RunSentenceCheck(window, "He goes home.", deps);
  // Accepting Q0002 then brings every exercise to 3, and the window gets the 8 8 icon at index 2.
  EXPECT_TRUE(window.calls.contains("icon 2 8 8"));
}

TEST_F(EngineRun, GrammarErrorShowsPageAndRecordsTheMistake) {
  verdict("NG|2|I eat an apple.");
  // The blanks and the straight apostrophe separate what is sent as typed from what is recorded
  // after the read-back.
  const QString sentence = " I eat a apple's core. ";
  const CheckResult r = RunSentenceCheck(window, sentence, deps);
  ASSERT_TRUE(r.recorded);
  EXPECT_EQ(r.flag, "1");
  EXPECT_EQ(r.errCode, "041001");
  // The engine got the local figure plus one and the sentence as typed.
  const auto checks = posts("p_passWebEngine.asp");
  ASSERT_EQ(checks.size(), 1);
  // The local figure 2 from "NG|2|" plus one gives 3, and 252550 keeps the token rule 25 + 25 =
  // 50.
  EXPECT_EQ(checks[0].value("p2"), "3");
  EXPECT_EQ(checks[0].value("p3"), "252550");
  EXPECT_EQ(checks[0].value("s"), sentence);
  EXPECT_EQ(checks[0].value("cidx"), "Q0002");
  EXPECT_EQ(SetFileValue(gsRegistrySetFile, "R", "qcode", ""), "Q0002");
  // Feedback from the toolbar names the engine's code.
  EXPECT_EQ(SetFileValue(gsRegistrySetFile, "R", "errcode", ""), "041001");

  // id=1 because this is the first verdict this test's fresh service gives; the window gets the
  // full URL on the service.
  EXPECT_EQ(window.calls.filter("page ").value(0), "page " + svc.baseUrl() + "p_engine_result.asp?id=1");
  // The recorded text is the one read back from registry.set, trimmed.
  EXPECT_EQ(course.rows("select sentence, errcode, synced from errsentence"),
            QStringList{QStringLiteral("I eat a apple’s core.|041001|N")});
  // The count starts at 1 for a code not seen before.
  EXPECT_EQ(course.rows("select Errcode, times from mistakes"), QStringList{"041001|1"});
  // An error leaves Q0002 in state 2 instead of 3.
  EXPECT_EQ(course.visited("Q0002"), "2");
  EXPECT_TRUE(window.calls.contains("icon 3 6 6"));
  EXPECT_EQ(window.calls.mid(window.calls.size() - 3), (QStringList{"after", "enable", "back"}));
  waitForUploads();
  const auto up = posts("p_all_proc_sentence.asp");
  ASSERT_EQ(up.size(), 1);
  // The engine's class 1 is uploaded as flag 2, together with the engine's code.
  EXPECT_EQ(up[0].value("flag"), "2");
  EXPECT_EQ(up[0].value("errcode"), "041001");
  EXPECT_EQ(up[0].value("s"), QStringLiteral("I eat a apple’s core."));
}

TEST_F(EngineRun, SentenceTheEnginePassesLeavesErrcodeZero) {
  // A code from an earlier sentence must not stay beside this one.
  SetFileValue(gsRegistrySetFile, "W", "errcode", "041001");
  // The local verdict says NG, but the engine's class 0 for this sentence decides the outcome:
  // flag 0 and errcode "0".
  verdict("NG|1|He goes home.");
  const CheckResult r = RunSentenceCheck(window, "He goes to school.", deps);
  ASSERT_TRUE(r.recorded);
  EXPECT_EQ(r.flag, "0");
  EXPECT_EQ(SetFileValue(gsRegistrySetFile, "R", "sentence", ""), "He goes to school.");
  EXPECT_EQ(SetFileValue(gsRegistrySetFile, "R", "errcode", ""), "0");
}

TEST_F(EngineRun, SilentEngineTimesOutAndRecordsNothing) {
  // NoAnswer holds the reply for 3 s, far beyond the 600 ms tick time-out.
  svc->setFault("p_passWebEngine.asp", {service::FaultMode::NoAnswer, 3000});
  verdict("NG|1|I eat an apple.");
  QElapsedTimer t;
  t.start();
  const CheckResult r = RunSentenceCheck(window, "I eat a apple.", deps);
  EXPECT_LT(t.elapsed(), 2500);  // 30 ticks of 20 ms, not the engine's 3 s
  EXPECT_TRUE(r.timedOut);
  EXPECT_FALSE(r.recorded);
  // The time-out shows message 39, and the check records, marks and uploads nothing.
  EXPECT_TRUE(trace().contains("msgbox 39"));
  EXPECT_TRUE(course.rows("select * from errsentence").isEmpty());
  EXPECT_TRUE(course.rows("select * from mistakes").isEmpty());
  EXPECT_EQ(course.visited("Q0002"), "1");
  EXPECT_TRUE(posts("p_all_proc_sentence.asp").isEmpty());
  EXPECT_TRUE(window.calls.filter("page ").isEmpty());
  EXPECT_EQ(window.calls.mid(window.calls.size() - 3), (QStringList{"after", "enable", "back"}));
  // The running flag is cleared on the time-out path too, so a later check can start.
  EXPECT_FALSE(CheckRunning());
}

// No way to the engine, or the learner giving up the wait, ends the check
// at once with nothing recorded; only the network gets a message (the
// learner knows why a wait they cancelled ended).
TEST_F(EngineRun, UnreachableEngineAndCancelledWaitEndAtOnce) {
  // Nothing listens on this loopback port, so connections are refused at once instead of hanging.
  const QString closed = QStringLiteral("http://127.0.0.1:9/");
  QWidget mainWindow;  // open when the wait begins, as the main window is
  // Shown so that windowHandle() is not null; a top-level widget gets its window handle when it is
  // shown.
  mainWindow.show();
  mainWindow.setEnabled(false);  // the check disables it
  QLabel picture(QStringLiteral("x"));
  picture.show();
  // Both reach the window first, as the window system delivers them; the
  // disabled main window has no focused widget to take the key.
  auto escape = [&] {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(mainWindow.windowHandle(), &key);
  };
  auto clickPicture = [&] {
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, picture.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, picture.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(picture.windowHandle(), &press);
    QCoreApplication::sendEvent(picture.windowHandle(), &release);
  };
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::function<void()> gesture;  // what the learner does 150 ms into the wait
    bool networkDown;
  };
  // The first two cases fail to connect and have nothing to cancel; the last two keep the engine
  // silent and cancel at 150 ms. A failed connection must give networkDown and message 1, and a
  // cancel must give cancelled with no message.
  const Case cases[] = {
      {"engine and locator refuse", [&] { gsWebEngineServer = gsWebEngineURL = closed; }, nullptr, true},
      {"the locator names an engine that refuses",
       [&] {
         gsWebEngineURL.clear();
         svc->setSetting("webengine.url", closed);
       },
       nullptr, true},
      {"Escape while the engine is silent",
       [&] { svc->setFault("p_passWebEngine.asp", {service::FaultMode::NoAnswer, 3000}); }, escape, false},
      {"the close picture while the engine is silent",
       [&] { svc->setFault("p_passWebEngine.asp", {service::FaultMode::NoAnswer, 3000}); }, clickPicture, false},
  };
  // 30 ticks of 100 ms. Each case must end within 1000 ms, so only the refusal or the gesture can
  // end it.
  deps.timing = ExchangeTiming{30, 100, 3000, 50};  // 3 s to the time-out
  window.picture = &picture;
  verdict("NG|1|I eat an apple.");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The engine address is saved before setUp changes it. It is put back at the end of each case,
    // after the faults and the locator setting are cleared.
    const QString server = gsWebEngineServer;
    c.setUp();
    window.calls.clear();
    // The trace and the call list are emptied so that each case's checks see only its own run.
    testenv::WriteFile(traceFile, {});
    QTimer gesture;
    gesture.setSingleShot(true);
    if (c.gesture) QObject::connect(&gesture, &QTimer::timeout, c.gesture);
    // The single shot fires 150 ms in only if the check keeps processing events while it waits.
    gesture.start(150);
    QElapsedTimer t;
    t.start();
    const CheckResult r = RunSentenceCheck(window, "I eat a apple.", deps);
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_EQ(r.networkDown, c.networkDown);
    EXPECT_EQ(r.cancelled, !c.networkDown);
    EXPECT_FALSE(r.timedOut);
    EXPECT_FALSE(r.recorded);
    // The newline keeps "msgbox 1003" or "msgbox 1004" from counting as message 1.
    EXPECT_EQ(trace().contains("msgbox 1\n"), c.networkDown);
    EXPECT_FALSE(trace().contains("msgbox 39"));
    EXPECT_TRUE(course.rows("select * from errsentence").isEmpty());
    EXPECT_EQ(window.calls.mid(window.calls.size() - 3), (QStringList{"after", "enable", "back"}));
    svc->clearFaults();
    svc->setSetting("webengine.url", "");
    gsWebEngineServer = server;
    gsWebEngineURL.clear();
  }
}

TEST_F(EngineRun, BusyEngineIsAskedAgainUntilTheLimit) {
  // Every ask gets a busy reply, so the check keeps asking until the 600 ms tick limit.
  svc->setFault("p_passWebEngine.asp", {service::FaultMode::Busy, 0});
  verdict("NG|1|I eat an apple.");
  const CheckResult r = RunSentenceCheck(window, "I eat a apple.", deps);
  EXPECT_TRUE(r.timedOut);
  const int asks = posts("p_passWebEngine.asp").size();
  EXPECT_GE(asks, 5);   // paced turns over 600 ms
  EXPECT_LE(asks, 16);
  EXPECT_EQ(posts("p_all_webengine_get.asp").size(), 1);  // the locator once, for the first address
}

TEST_F(EngineRun, SecondCheckWhileOneRunsIsRefused) {
  verdict("OK|4|He goes home.");
  CheckResult inner;
  bool once = false;
  // The hook runs inside the outer check's progress step; once stops the inner call from
  // re-entering it.
  window.onProgress = [&] {
    if (once) return;
    once = true;
    EXPECT_TRUE(CheckRunning());
    inner = RunSentenceCheck(window, "He goes home.", deps);
  };
  const CheckResult outer = RunSentenceCheck(window, "He goes home.", deps);
  EXPECT_FALSE(inner.started);
  EXPECT_TRUE(outer.started);
  EXPECT_TRUE(outer.recorded);
  // Only the outer check stored a row.
  EXPECT_EQ(course.rows("select * from UserSntn").size(), 1);
  EXPECT_FALSE(CheckRunning());
}

TEST_F(EngineRun, RecordingFailureShowsMessageAndGivesTheWindowBack) {
  // A sound file that cannot take the record (as on a full disk).
  course.execUser("create trigger full before insert on errsentence begin select raise(abort, 'disk full'); end");
  verdict("NG|1|I eat an apple.");
  const CheckResult r = RunSentenceCheck(window, "I eat a apple.", deps);
  EXPECT_FALSE(r.recorded);
  EXPECT_TRUE(trace().contains("msgbox 1004"));
  EXPECT_TRUE(posts("p_all_proc_sentence.asp").isEmpty());
  // With the errsentence insert refused, the mistakes count is not raised and no upload is sent.
  EXPECT_TRUE(course.rows("select * from mistakes").isEmpty());
  EXPECT_EQ(window.calls.mid(window.calls.size() - 3), (QStringList{"after", "enable", "back"}));
}

TEST_F(EngineRun, OfflineUploadIsKeptAndSentWhenTheServerIsBack) {
  const QString server = gsMainServerURL;
  // Port 9 on loopback refuses connections, so only the upload fails.
  gsMainServerURL = "http://127.0.0.1:9/";  // the main server is gone; the engine is not
  verdict("NG|1|I eat an apple.");
  const CheckResult r = RunSentenceCheck(window, "I eat a apple.", deps);
  EXPECT_TRUE(r.recorded);
  EXPECT_FALSE(trace().contains("msgbox 1\n"));  // nothing holds the learner
  EXPECT_EQ(course.rows("select errcode from errsentence"), QStringList{"041001"});
  waitForUploads();
  // The failed upload waits in the queue database with the fields it would have posted.
  EXPECT_EQ(testenv::QueryRows(uploadqueue::QueuePath(), "select qcode, flag, errcode, s from uploadqueue"),
            QStringList{"Q0002|2|041001|I eat a apple."});
  gsMainServerURL = server;
  // Draining after the address is restored sends the queued upload once and empties the queue.
  EXPECT_TRUE(uploadqueue::DrainAndWait(gsCourseId));
  EXPECT_EQ(posts("p_all_proc_sentence.asp").size(), 1);
  EXPECT_TRUE(testenv::QueryRows(uploadqueue::QueuePath(), "select * from uploadqueue").isEmpty());
}

TEST_F(EngineRun, FaultySentenceWithEqualsSignIsRecordedWhole) {
  verdict("NG|1|I am a student.");
  // The '=' inside the sentence must not split it where the value is stored or form-encoded.
  const CheckResult r = RunSentenceCheck(window, " I is = a student. ", deps);
  ASSERT_TRUE(r.recorded);
  // The sentence is read back from registry.set trimmed and whole.
  EXPECT_EQ(SetFileValue(gsRegistrySetFile, "R", "sentence", ""), "I is = a student.");
  EXPECT_EQ(course.rows("select sentence from errsentence"), QStringList{"I is = a student."});
  waitForUploads();
  const auto up = posts("p_all_proc_sentence.asp");
  ASSERT_EQ(up.size(), 1);
  EXPECT_EQ(up[0].value("s"), "I is = a student.");
}

}  // namespace
