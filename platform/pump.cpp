/*
 * Waits by pumping Qt events, or by sleeping when there is no application object, testing the
 * condition after each wake-up or event.
 */
#include "platform/pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <thread>

namespace {
constexpr int kWakeMs = 15;
}

void DoEvents() {
  if (QCoreApplication::instance())
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  auto* app = QCoreApplication::instance();
  if (!app) {
    while (!done()) {
      // Without an event loop the condition is polled every kWakeMs, so a time-out can end up to
      // one tick late.
      if (timeoutMs >= 0 && clock.elapsed() >= timeoutMs) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(kWakeMs));
    }
    return true;
  }
  // The wake-up timer lets WaitForMoreEvents return regularly without
  // spinning: the thread sleeps in the event dispatcher between events.
  QTimer wake;
  wake.setInterval(kWakeMs);
  wake.start();
  while (!done()) {
    if (timeoutMs >= 0 && clock.elapsed() >= timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void PumpFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  // PumpFor(100) returns at the first wake-up or event after about 100 ms.
  WaitUntil([&] { return clock.elapsed() >= ms; });
}
