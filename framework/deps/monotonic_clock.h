// Clocks over another clock whose readings never go backwards.
//
// While the underlying ("raw") clock reads earlier than the highest time
// returned so far, the monotonic clock keeps returning that highest time;
// time moves again once the raw clock passes it. Each clock counts the
// readings where its raw clock went behind its own previous reading.
#ifndef FRAMEWORK_DEPS_MONOTONIC_CLOCK_H_
#define FRAMEWORK_DEPS_MONOTONIC_CLOCK_H_

#include <cstdint>

#include "absl/time/time.h"
#include "framework/deps/clock.h"

namespace plenthar {

class MonotonicClock : public Clock {
 public:
  // Shared between the clocks that must not go backwards together.
  struct State;

  // A new clock with a state of its own over `raw_clock` (not owned). The
  // clock frees its state; the caller owns the clock.
  static MonotonicClock* CreateMonotonicClock(Clock* raw_clock);
  // A new clock over the process-wide state (on the real clock): all clocks
  // made this way together never go backwards. The caller owns the clock.
  static MonotonicClock* CreateSynchronizedMonotonicClock();

  ~MonotonicClock() override;

  // How many readings corrected a backwards step of the raw clock, and the
  // largest correction in seconds. Either pointer may be null.
  virtual void GetCorrectionMetrics(int32_t* correction_count,
                                    double* max_correction) = 0;
  virtual void ResetCorrectionMetrics() = 0;
};

// Controlled access to the same machinery, for tests and tools.
class MonotonicClockAccess {
 public:
  static MonotonicClock::State* CreateMonotonicClockState(Clock* raw_clock);
  // Accepts null.
  static void DeleteMonotonicClockState(MonotonicClock::State* state);
  // A clock over `state`, which the caller keeps owning.
  static MonotonicClock* CreateMonotonicClock(MonotonicClock::State* state);
  // Sets the process-wide state's highest time back to the zero time. Only
  // for use when no synchronized clock that read a later time reads again.
  static void SynchronizedMonotonicClockReset();
};

}  // namespace plenthar

#endif  // FRAMEWORK_DEPS_MONOTONIC_CLOCK_H_
