// The framework's replaceable clock.
#ifndef FRAMEWORK_DEPS_CLOCK_H_
#define FRAMEWORK_DEPS_CLOCK_H_

#include "absl/time/clock.h"
#include "absl/time/time.h"

namespace plenthar {

class Clock {
 public:
  // The framework's wall clock; made on first use and never destroyed.
  static Clock* RealClock();

  virtual ~Clock();

  virtual absl::Time TimeNow() = 0;
  virtual void Sleep(absl::Duration d) = 0;
  virtual void SleepUntil(absl::Time wakeup_time) = 0;
};

}  // namespace plenthar

#endif  // FRAMEWORK_DEPS_CLOCK_H_
