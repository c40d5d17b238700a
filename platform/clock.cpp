/*
 * Clock returns the test clock set by SetClock, otherwise a system clock made on first use.
 */
#include "platform/clock.h"

namespace {
class SystemClock : public IClock {
 public:
  QDateTime now() override { return QDateTime::currentDateTime(); }
};
IClock* g_clock = nullptr;
}  // namespace

IClock& Clock() {
  static SystemClock real;
  return g_clock ? *g_clock : real;
}
void SetClock(IClock* clock) { g_clock = clock; }
