// Requests from the window thread against a slow, a silent and a
// cancelled stand-in: the event loop keeps turning throughout, and the
// caller gets the reply or the failure it always got. The feedback and
// import windows show their wait and end it when the learner gives it up.
#include "dialogs/feedback.h"
#include "dialogs/frmFeedback.h"
#include "dialogs/frmImportLogin.h"
#include "dialogs/loginbox.h"
#include "exercise/enginecheck.h"
#include "foundation/catalogue.h"
#include "foundation/courserequests.h"
#include "foundation/frmMessage.h"
#include "foundation/globals.h"
#include "foundation/newscheck.h"
#include "foundation/requests.h"
#include "platform/pump.h"
#include "platform/requestwait.h"
#include "service/feedback.h"
#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace {

// The largest time between two turns of the event loop while it lives.
class LoopProbe {
 public:
  LoopProbe() {
    timer_.setInterval(5);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      gap_ = qMax(gap_, since_.restart());
    });
    since_.start();
    timer_.start();
  }
  qint64 largestGapMs() {
    gap_ = qMax(gap_, since_.elapsed());
    return gap_;
  }

 private:
  QTimer timer_;
  QElapsedTimer since_;
  qint64 gap_ = 0;
};

class RequestWait : public ::testing::Test {
 protected:
  void SetUp() override {
    root.pointServersAt(svc.baseUrl());
    gsSoftCode = "lxr";
    gsPno = "demo01";
    gsPassword = "demo";
    gsCourseId = "ENG101";
    gsWebEngineURL = svc.baseUrl();
  }
  void TearDown() override {
    svc->clearFaults();
    SetRequestTimeouts(0, 0);
  }
  testenv::WorkRoot root;
  testenv::LocalService svc;
};

// A click on a window that was open when a request began.
void Click(QWidget* w) {
  const QPointF at(5, 5);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QCoreApplication::sendEvent(w, &release);
}

TEST_F(RequestWait, EveryKindPaintsThroughSlowSilentAndCancelledReplies) {
  struct Kind {
    const char* name;
    const char* page;  // the page the fault is put on
    std::function<QString()> call;
    QString failed;  // what the caller gets when the page gives nothing
    QString cancelled = {};  // what it gets when the wait is given up (failed when empty)
  };
  const QByteArray engineBody = enginecheck::BuildEngineRequestBody("demo01", "I eat a apple.", "1", "112233", "E1Q1");
  const Kind kinds[] = {
      {"online check", "p_getconn.asp", [] { return QString::number(IsServerOnline()); }, "0"},
      {"program version", "p_getversion.asp", [] { return GetLatestVersion("lxr"); }, kConnectFailed},
      {"course version", "p_all_getcoursever.asp", [] { return GetCourseVersion("ENG101"); }, kConnectFailed},
      {"plan memo", "p_all_setmemo.asp", [] { return SetMemoOnServer("GET", "", "demo01", "ENG101"); },
       kConnectFailed},
      {"news", "p_publisher_news.asp", [] { return CheckPublisherNews(); }, ""},
      {"engine locator", "p_all_webengine_get.asp", [] { return GetWebEngineUrl(gsWebEngineServer); }, ""},
      {"engine check", "p_passWebEngine.asp",
       [&engineBody] {
         const ServerReply r = enginecheck::DefaultTransport().check(engineBody, RequestTotalTimeoutMs());
         return r.ok ? r.text.section('#', 0, 1) : QStringLiteral("failed");
       },
       "failed"},
      {"feedback", "p_feedback.asp",
       [] {
         switch (feedback::SendFeedback({"041001", "I eat a apple.", "Why?", ""})) {
           case feedback::Delivery::Taken: return QStringLiteral("taken");
           case feedback::Delivery::NotTaken: return QStringLiteral("not taken");
           case feedback::Delivery::Unknown: return QStringLiteral("may have arrived");
         }
         return QString();
       },
       "not taken", "may have arrived"},
      {"attempt upload", "p_all_proc_sentence.asp",
       [] { return enginecheck::InsertSentenceProc("demo01", "demo", "ENG101", "E1Q1", "3", "Waiting.", ""); },
       kConnectFailed},
  };
  enum class Mode { Slow, Silent, Cancelled };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    svc->clearFaults();
    SetRequestTimeouts(0, 0);
    const QString before = k.call();
    ASSERT_NE(before, k.failed) << "the page answers when nothing is wrong";

    for (Mode mode : {Mode::Slow, Mode::Silent, Mode::Cancelled}) {
      SCOPED_TRACE(static_cast<int>(mode));
      switch (mode) {
        case Mode::Slow:
          svc->setFault(k.page, {service::FaultMode::Slow, 400});
          break;
        case Mode::Silent:
          SetRequestTimeouts(300, 600);
          svc->setFault(k.page, {service::FaultMode::NoAnswer, 1500});
          break;
        case Mode::Cancelled:
          svc->setFault(k.page, {service::FaultMode::Slow, 2000});
          break;
      }
      // A window thread held by the request stalls for the whole request
      // (300 ms and more), on every try; a busy machine may hold up one
      // turn of the loop now and then, so a second try is allowed.
      QString got;
      qint64 took = 0, gap = 0;
      for (int attempt = 0; attempt < 2 && (attempt == 0 || gap >= 100); ++attempt) {
        WaitCancel cancel;
        QTimer cancelSoon;
        cancelSoon.setSingleShot(true);
        QObject::connect(&cancelSoon, &QTimer::timeout, [&cancel] { cancel.cancel(); });
        if (mode == Mode::Cancelled) cancelSoon.start(150);
        QElapsedTimer clock;
        clock.start();
        LoopProbe probe;
        got = k.call();
        took = clock.elapsed();
        gap = probe.largestGapMs();
      }
      EXPECT_LT(gap, 100);
      switch (mode) {
        case Mode::Slow:
          EXPECT_EQ(got, before);
          EXPECT_GE(took, 350);
          break;
        case Mode::Silent:
          EXPECT_EQ(got, k.failed);
          EXPECT_LT(took, 1400);  // the request's own limit, not the server's silence
          break;
        case Mode::Cancelled:
          EXPECT_EQ(got, k.cancelled.isEmpty() ? k.failed : k.cancelled);
          EXPECT_LT(took, 1000);  // long before the server would have answered
          break;
      }
      svc->clearFaults();
      SetRequestTimeouts(0, 0);
    }
  }
}

// While a request waits, a click on a window open when it began is no
// second command; a window that opens meanwhile takes its click, and the
// first window takes clicks again once the reply is in.
TEST_F(RequestWait, ClicksDuringARequestStartNoCommand) {
  QPushButton before(QStringLiteral("before"));
  before.show();
  int clickedBefore = 0, clickedNew = 0;
  QObject::connect(&before, &QPushButton::clicked, [&] { ++clickedBefore; });
  std::unique_ptr<QPushButton> opened;

  svc->setFault("p_getconn.asp", {service::FaultMode::Slow, 400});
  QTimer::singleShot(100, [&] {
    Click(&before);
    opened = std::make_unique<QPushButton>(QStringLiteral("opened meanwhile"));
    QObject::connect(opened.get(), &QPushButton::clicked, [&] { ++clickedNew; });
    opened->show();
    Click(opened.get());
  });
  EXPECT_TRUE(IsServerOnline());
  EXPECT_EQ(clickedBefore, 0);
  EXPECT_EQ(clickedNew, 1);
  Click(&before);
  EXPECT_EQ(clickedBefore, 1);
}

// The feedback and import windows wait for the server under the wait
// notice, which stands above the window (owned by it: a notice of the main
// window lies under the modal window and takes no click). Its close
// picture, clicked as the window system delivers it, gives the wait up; a
// remark whose post was already on its way may have arrived, and the
// learner is told so.
TEST_F(RequestWait, AWindowWaitsUnderItsNoticeAndTheCancelIsToldWhenTheRemarkWasOnItsWay) {
  auto feedbackWindow = []() -> SkinnedForm* {
    frmFeedback* f = frmFeedback::Open("041001", "I eat a apple.");
    f->txtDesc->setPlainText("Why?");
    return f;
  };
  auto sendFeedback = [](SkinnedForm* w) { static_cast<frmFeedback*>(w)->cmdSend->click(); };
  struct Case {
    const char* name;
    const char* page;  // the page held, whose arrival the cancel follows
    std::function<SkinnedForm*()> open;
    std::function<void(SkinnedForm*)> send;
    QString told;      // the message after the cancel; empty: none
    int remarks;       // remarks the server holds in the end
  };
  const Case cases[] = {
      {"remark on its way", "p_feedback.asp", feedbackWindow, sendFeedback, feedback::kMayHaveArrived, 1},
      {"online test before the remark", "p_getconn.asp", feedbackWindow, sendFeedback, "", 0},
      {"import login", "p_all_import_login.asp",
       []() -> SkinnedForm* {
         frmImportLogin* f = frmImportLoginInstance::Get();
         f->show();
         f->txtPno->setText("DEMO02");
         f->txtLogin->setText("d02@demo.tw");
         f->txtPassword->setText("demo02");
         return f;
       },
       [](SkinnedForm* w) { static_cast<frmImportLogin*>(w)->picButtons_Click(0); }, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    svc->clearFaults();
    svc->clearLog();
    svc->setFault(c.page, {service::FaultMode::Slow, 2500});
    const qsizetype before = service::FeedbackRemarks(*svc, "demo01").size();
    SkinnedForm* window = c.open();
    ASSERT_TRUE(WaitUntil([window] { return window->isVisible(); }, 3000));

    bool noticeShown = false, noticeAbove = false;
    QStringList told;
    QTimer learner;
    learner.setInterval(20);
    QObject::connect(&learner, &QTimer::timeout, [&] {
      frmMessage* m = DefaultInstance<frmMessage>::Peek();
      if (!m || !m->isVisible()) return;
      if (m->isOpenQuestion()) {
        told << m->messageText();
        m->cmdOK->click();
        return;
      }
      if (noticeShown) return;
      bool arrived = false;
      for (const service::Request& r : svc->log()) arrived = arrived || r.page == QLatin1String(c.page);
      if (!arrived || !m->imgClose->isVisible()) return;
      noticeShown = true;
      noticeAbove = m->windowHandle()->transientParent() == window->windowHandle();
      QTest::mouseClick(m->windowHandle(), Qt::LeftButton, {}, m->imgClose->geometry().center());
    });
    learner.start();
    QElapsedTimer clock;
    clock.start();
    c.send(window);
    const qint64 took = clock.elapsed();
    EXPECT_TRUE(WaitUntil([&] { return !DefaultInstance<frmMessage>::IsLoaded(); }, 3000));
    learner.stop();

    EXPECT_TRUE(noticeShown);
    EXPECT_TRUE(noticeAbove);
    EXPECT_LT(took, 2000) << "the wait ended with the server's answer, not with the click";
    EXPECT_EQ(told, c.told.isEmpty() ? QStringList() : QStringList{MessageText(c.told)});
    // The window is back with what the learner wrote.
    EXPECT_TRUE(window->isVisible() && window->isEnabled());
    if (auto* f = qobject_cast<frmFeedback*>(window)) {
      EXPECT_EQ(f->txtDesc->toPlainText(), "Why?");
    }
    if (c.remarks) {
      EXPECT_TRUE(WaitUntil([&] { return service::FeedbackRemarks(*svc, "demo01").size() == before + c.remarks; },
                            5000));
    } else {
      for (const service::Request& r : svc->log()) EXPECT_NE(r.page, "p_feedback.asp") << "sent after the cancel";
    }
    window->Unload();
    DoEvents();
  }
}

// A request asked for after the wait was cancelled is never sent.
TEST_F(RequestWait, NothingIsSentUnderACancelledWait) {
  WaitCancel cancel;
  cancel.cancel();
  svc->clearLog();
  EXPECT_EQ(GetCourseVersion("ENG101"), kConnectFailed);
  EXPECT_TRUE(svc->log().isEmpty());
}

// A client whose owner lets it go right after a cancelled wait, while
// its worker is still inside it: the worker keeps it until it is done, so
// it is never used after it is gone (the wait still ends at once).
TEST_F(RequestWait, ACancelledRequestsClientLivesUntilItsWorkerIsDone) {
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
  };
  // Stands in a request until the gate opens, cancel or not, then answers
  // from its own state.
  struct HeldClient : IHttp {
    std::shared_ptr<Gate> gate;
    std::shared_ptr<std::atomic<bool>> freedInUse;
    std::atomic<bool> inUse{false};
    QByteArray answer = "OK_1.0.0";
    HttpResponse send(const HttpRequest&) override {
      inUse = true;
      {
        std::unique_lock<std::mutex> lock(gate->m);
        gate->cv.wait_for(lock, std::chrono::seconds(10), [this] { return gate->open; });
      }
      HttpResponse res;
      res.ok = true;
      res.status = 200;
      res.body = answer;
      inUse = false;
      return res;
    }
    ~HeldClient() override {
      if (inUse) *freedInUse = true;
    }
  };
  auto gate = std::make_shared<Gate>();
  auto freedInUse = std::make_shared<std::atomic<bool>>(false);
  std::weak_ptr<IHttp> watch;
  {
    auto client = std::make_shared<HeldClient>();
    client->gate = gate;
    client->freedInUse = freedInUse;
    watch = client;
    SetHttp(client);
    WaitCancel cancel;
    QTimer::singleShot(100, [&cancel] { cancel.cancel(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(GetCourseVersion("ENG101"), kConnectFailed);
    EXPECT_LT(clock.elapsed(), 1000);
    SetHttp(nullptr);
  }
  EXPECT_FALSE(watch.expired());  // its worker still holds it
  {
    std::lock_guard<std::mutex> lock(gate->m);
    gate->open = true;
  }
  gate->cv.notify_all();
  EXPECT_TRUE(WaitUntil([&watch] { return watch.expired(); }, 5000));
  EXPECT_FALSE(*freedInUse);
}

}  // namespace
