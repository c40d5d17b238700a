#include "platform/requestwait.h"

#include "platform/pump.h"
#include "platform/trace.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <mutex>
#include <thread>

namespace {

WaitCancel* g_innermost = nullptr;

// Wait cursor only for waits that last: a quick request shows nothing.
constexpr int kBusyCursorAfterMs = 250;

// The top-level widget an event is for: the receiver's window, or for a
// key that reaches a window before any of its widgets (no widget has the
// focus), the widget of that window.
const QWidget* WidgetWindowOf(const QObject* target) {
  if (auto* w = qobject_cast<const QWidget*>(target)) return w->window();
  if (auto* handle = qobject_cast<const QWindow*>(target)) {
    for (const QWidget* w : QApplication::topLevelWidgets())
      if (w->windowHandle() == handle) return w;
  }
  return nullptr;
}

HttpResponse CancelledResponse() {
  HttpResponse res;
  res.error = QStringLiteral("cancelled");
  res.failure = HttpResponse::Failure::Cancelled;
  return res;
}

// One request handed to a worker. The worker keeps it alive as long as it
// runs, so a wait that ends early (cancelled) leaves nothing dangling.
struct Job {
  HttpRequest request;
  HttpResponse response;
  std::atomic<bool> done{false};
  std::mutex m;
  QObject* waker = nullptr;  // the waiting side, woken when the reply is in
};

bool IsInputEvent(QEvent::Type t) {
  switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

bool IsMouseEvent(QEvent::Type t) {
  return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick ||
         t == QEvent::Wheel || t == QEvent::ContextMenu;
}

// The windows an event is meant for: the receiver's window, or for a
// shortcut of an action, the windows of the widgets that carry it.
QList<const QWidget*> TargetWindows(QObject* target) {
  if (const QWidget* w = WidgetWindowOf(target)) return {w};
  QList<const QWidget*> out;
  if (auto* a = qobject_cast<QAction*>(target)) {
    for (QObject* o : a->associatedObjects())
      if (auto* w = qobject_cast<QWidget*>(o)) out << w->window();
  } else if (auto* s = qobject_cast<QShortcut*>(target)) {
    if (auto* w = qobject_cast<QWidget*>(s->parent())) out << w->window();
  }
  return out;
}

// Drops the input meant for the windows that were open when a request
// began, until its response is in (asked by the wait filter below).
class InputGuard : public QObject {
 public:
  explicit InputGuard(const std::shared_ptr<Job>& job);
  ~InputGuard() override;
  bool drops(QObject* watched, QEvent* event) const {
    if (job_->done) return false;
    // A close the program asks for itself (unloading a window) goes ahead.
    if (event->type() == QEvent::Close && !event->spontaneous()) return false;
    // A click reaches the window before the widget under the mouse; it is
    // judged there, where a cancel picture can be told from the rest.
    if (watched->isWindowType() && IsMouseEvent(event->type())) return false;
    for (const QWidget* w : TargetWindows(watched)) {
      if (!Frozen(w)) continue;
      if (event->type() == QEvent::Close) event->ignore();
      return true;
    }
    return false;
  }

 private:
  bool Frozen(const QWidget* w) const {
    for (const QPointer<QWidget>& f : frozen_)
      if (f == w) return true;
    return false;
  }

  std::shared_ptr<Job> job_;
  QList<QPointer<QWidget>> frozen_;
  QTimer busy_;
  bool cursorSet_ = false;
};

// The one application-wide input filter of the waits: a cancel gesture
// ends its scope's wait (innermost scope first), and the input meant for
// windows a request holds is dropped. It is in place while any scope or
// request lives, and each one that begins puts it first in line again, so
// no filter installed meanwhile (the main window's keys) sees that input.
class WaitFilter : public QObject {
 public:
  // False without an application object: nothing is filtered then.
  static bool Begin() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    if (!one_) one_ = new WaitFilter(app);
    ++users_;
    app->installEventFilter(one_);
    return true;
  }
  static void End() {
    if (--users_ > 0 || !one_) return;
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(one_);
  }
  static QList<const InputGuard*>& Guards() {
    static QList<const InputGuard*> guards;
    return guards;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!IsInputEvent(event->type())) return false;
    if (WaitCancel::TakesGesture(watched, event)) return true;
    for (const InputGuard* g : Guards())
      if (g->drops(watched, event)) return true;
    return false;
  }

 private:
  using QObject::QObject;
  static inline QPointer<WaitFilter> one_;
  static inline int users_ = 0;
};

InputGuard::InputGuard(const std::shared_ptr<Job>& job) : job_(job) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) frozen_ << w;
  WaitFilter::Guards().append(this);
  WaitFilter::Begin();
  if (!WaitCancel::Current()) {
    busy_.setSingleShot(true);
    connect(&busy_, &QTimer::timeout, this, [this] {
      QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
      cursorSet_ = true;
    });
    busy_.start(kBusyCursorAfterMs);
  }
}

InputGuard::~InputGuard() {
  WaitFilter::Guards().removeOne(this);
  WaitFilter::End();
  if (cursorSet_) QApplication::restoreOverrideCursor();
}

}  // namespace

HttpResponse SendWaiting(std::shared_ptr<IHttp> http, const HttpRequest& request) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || QThread::currentThread() != app->thread()) return http->send(request);
  if (WaitCancel::AnyCancelled()) return CancelledResponse();

  auto job = std::make_shared<Job>();
  job->request = request;
  if (!job->request.cancel) job->request.cancel = std::make_shared<std::atomic<bool>>(false);
  QObject waker;
  job->waker = &waker;
  // The worker shares the client: after a cancel it may run on past this
  // wait and past whoever handed the client in.
  std::thread([job, client = std::move(http)] {
    HttpResponse res = client->send(job->request);
    std::lock_guard<std::mutex> lock(job->m);
    job->response = std::move(res);
    job->done = true;
    // Wakes the waiting loop at once instead of at its next wake-up tick.
    if (job->waker) QMetaObject::invokeMethod(job->waker, [] {}, Qt::QueuedConnection);
  }).detach();

  {
    InputGuard guard(job);
    WaitUntil([&job] { return job->done || WaitCancel::AnyCancelled(); });
  }
  std::lock_guard<std::mutex> lock(job->m);
  job->waker = nullptr;
  if (job->done) return job->response;
  // Cancelled: the worker ends the transfer by itself and drops the job.
  job->request.cancel->store(true);
  Trace("request cancelled " + request.url.section('?', 0, 0));
  return CancelledResponse();
}

WaitCancel::WaitCancel(const QList<QWidget*>& pictures) : outer_(g_innermost) {
  for (QWidget* p : pictures)
    if (p) pictures_ << p;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) windows_ << w;
  g_innermost = this;
  filtered_ = WaitFilter::Begin();
}

WaitCancel::~WaitCancel() {
  if (g_innermost == this) g_innermost = outer_;
  if (filtered_) WaitFilter::End();
}

void WaitCancel::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  Trace(QStringLiteral("wait cancelled"));
}

WaitCancel* WaitCancel::Current() { return g_innermost; }

bool WaitCancel::AnyCancelled() {
  for (WaitCancel* c = g_innermost; c; c = c->outer_)
    if (c->cancelled_) return true;
  return false;
}

bool WaitCancel::onPicture(const QObject* target) const {
  for (const QPointer<QWidget>& p : pictures_)
    for (const QObject* o = target; o; o = o->parent())
      if (p && o == p) return true;
  return false;
}

bool WaitCancel::inScopeWindow(const QObject* target) const {
  const QWidget* win = WidgetWindowOf(target);
  if (!win) return false;
  for (const QPointer<QWidget>& p : windows_)
    if (p && p == win) return true;
  for (const QPointer<QWidget>& p : pictures_)
    if (p && p->window() == win) return true;
  return false;
}

bool WaitCancel::takes(QObject* target, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: {
      auto* k = static_cast<QKeyEvent*>(event);
      if (k->key() != Qt::Key_Escape || k->modifiers() != Qt::NoModifier || !inScopeWindow(target)) return false;
      // A window without a focused widget may see no key press after this:
      // the key would go to a shortcut. It is taken here, accepted, so
      // that it goes nowhere else.
      event->accept();
      cancel();
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      return onPicture(target);
    case QEvent::MouseButtonRelease: {
      if (!onPicture(target)) return false;
      auto* m = static_cast<QMouseEvent*>(event);
      auto* w = qobject_cast<QWidget*>(target);
      if (w && m->button() == Qt::LeftButton && w->rect().contains(m->position().toPoint())) cancel();
      return true;
    }
    default:
      return false;
  }
}

bool WaitCancel::TakesGesture(QObject* target, QEvent* event) {
  for (WaitCancel* c = g_innermost; c; c = c->outer_)
    if (c->takes(target, event)) return true;
  return false;
}
