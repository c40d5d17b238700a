#pragma once
#include <QElapsedTimer>
#include <functional>

// Event pumping for the single-threaded waiting style: a wait hands the
// thread to the event loop, blocking until the next event, with a short
// wake-up timer so that conditions set outside of events are noticed.

// Handles every pending event and returns at once (never blocks).
void DoEvents();

// Pumps events until done() is true. timeoutMs < 0 waits without a limit.
// Returns true when done() became true, false on time-out.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = -1);

// Pumps events for about ms milliseconds.
void PumpFor(int ms);

// For long loops on the window thread: a DoEvents at most every intervalMs,
// enough for repaints and timers, without the cost of one at every step.
class ThrottledPump {
 public:
  explicit ThrottledPump(int intervalMs = 30) : intervalMs_(intervalMs) { since_.start(); }
  void operator()() {
    if (since_.elapsed() < intervalMs_) return;
    DoEvents();
    since_.restart();
  }

 private:
  QElapsedTimer since_;
  int intervalMs_;
};
