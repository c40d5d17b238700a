#pragma once
// Server requests from the window thread without holding it: the request
// runs on a worker thread while the window thread pumps events, so every
// window keeps painting and its timers (progress shines, time-outs) keep
// running. The caller still gets the reply back where it asked, as if the
// request had blocked.
#include "platform/http.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// Sends request through http on a worker thread and pumps events until the
// response is there; returns it as http->send would. Off the window thread
// (or without an application object) it simply sends. The worker keeps
// http alive until it ends, which a cancelled wait does not wait for.
//
// While it waits, no window that was open when it began takes input
// (keys, clicks, shortcuts, a close from the window manager): a click meant
// as a second command is dropped, as a disabled window drops it. A window
// opened meanwhile (a message a timer shows) takes input as usual, and
// input flows again as soon as the response has arrived.
//
// Under a cancelled WaitCancel the request ends at once with failure
// Cancelled; one asked for after the cancel is never sent.
HttpResponse SendWaiting(std::shared_ptr<IHttp> http, const HttpRequest& request);

// A wait the learner may cut short. While the scope lives on the window
// thread, Escape in a window that was open when it began, or a click on
// one of its pictures (a close picture), cancels it: every request made
// under it then ends at once as Cancelled, and the caller reads
// cancelled() to end the way its failure ends. The pictures' presses are
// taken by the scope meanwhile, so the picture's own click (closing a
// window) does not happen.
class WaitCancel {
 public:
  explicit WaitCancel(const QList<QWidget*>& pictures = {});
  ~WaitCancel();
  WaitCancel(const WaitCancel&) = delete;
  WaitCancel& operator=(const WaitCancel&) = delete;

  bool cancelled() const { return cancelled_; }
  void cancel();

  // True when the innermost scope, or one around it, was cancelled.
  static bool AnyCancelled();
  // The innermost scope on the window thread, or nullptr.
  static WaitCancel* Current();
  // True when event is a cancel gesture for a live scope, asked innermost
  // first (it is then taken: the caller drops it). The waits' one input
  // filter asks it.
  static bool TakesGesture(QObject* target, QEvent* event);

 private:
  // True when event is a cancel gesture for this scope.
  bool takes(QObject* target, QEvent* event);
  bool onPicture(const QObject* target) const;
  bool inScopeWindow(const QObject* target) const;

  QList<QPointer<QWidget>> pictures_;
  QList<QPointer<QWidget>> windows_;
  WaitCancel* outer_ = nullptr;
  bool cancelled_ = false;
  bool filtered_ = false;
};
