// Replaceable source of time for code that needs the time or needs to wait.
#ifndef UTIL_TIME_CLOCK_H_
#define UTIL_TIME_CLOCK_H_

#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"

namespace util {

class Clock {
 public:
  // The process-wide wall clock; made on first use and never destroyed.
  static Clock* RealClock();

  virtual ~Clock();

  virtual absl::Time TimeNow() = 0;
  virtual void Sleep(absl::Duration d) = 0;
  virtual void SleepUntil(absl::Time wakeup_time) = 0;

  // The caller holds `mu`. Waits on `mu` until `cond` holds or this clock
  // reaches `deadline`; returns whether `cond` holds.
  virtual bool AwaitWithDeadline(absl::Mutex* mu,
                                 const absl::Condition& cond,
                                 absl::Time deadline) = 0;
};

}  // namespace util

#endif  // UTIL_TIME_CLOCK_H_
