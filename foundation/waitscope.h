#pragma once
// Shows that the program waits for a request (or other work) before the
// window can go on: while a WaitScope lives, the given windows are
// disabled (and painted so before the wait starts) and the wait cursor is
// up. Keys and clicks that arrive meanwhile are dropped when the wait
// ends, while the windows are still disabled, so none is taken as a new
// command. Each window gets back the enabled state and the focused control
// it had.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <initializer_list>

class WaitScope {
 public:
  explicit WaitScope(std::initializer_list<QWidget*> windows);
  ~WaitScope();
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

  // True while some WaitScope is alive.
  static bool Active();

 private:
  struct Held {
    QPointer<QWidget> window;
    bool wasEnabled = true;
    QPointer<QWidget> focus;
  };
  QList<Held> windows_;
};
