#pragma once
#include <QDateTime>

// The wall clock, behind an interface so tests can fix the time.
class IClock {
 public:
  virtual ~IClock() = default;
  virtual QDateTime now() = 0;
};

IClock& Clock();
void SetClock(IClock* clock);  // nullptr restores the system clock; not owned
inline QDateTime Now() { return Clock().now(); }
