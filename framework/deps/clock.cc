/*
 * Implements the wall clock with Abseil's time functions, as one process-wide object.
 */
#include "framework/deps/clock.h"

#include "base/logging.h"

namespace plenthar {

Clock::~Clock() = default;

namespace {

class RealTimeClock : public Clock {
 public:
  ~RealTimeClock() override {
    LOG(FATAL) << "RealTimeClock should never be destroyed";
  }

  absl::Time TimeNow() override { return absl::Now(); }

  void Sleep(absl::Duration d) override { absl::SleepFor(d); }

  void SleepUntil(absl::Time wakeup_time) override {
    // Zero or negative for a time already reached; the call then returns at once.
    absl::Duration d = wakeup_time - TimeNow();
    if (d > absl::ZeroDuration()) Sleep(d);
  }
};

}  // namespace

Clock* Clock::RealClock() {
  // A static pointer rather than a static object, so no destructor runs at exit and reaches
  // LOG(FATAL).
  static Clock* const clock = new RealTimeClock;
  return clock;
}

}  // namespace plenthar
