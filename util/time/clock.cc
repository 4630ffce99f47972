/*
 * Implements the wall clock on absl's time and mutex functions and shares one instance.
 * RealClock() runs InitRealClock() through the once flag before it reads g_real_clock, so callers
 * must not use that pointer directly.
 */
#include "util/time/clock.h"

#include <atomic>

#include "base/once.h"
#include "base/logging.h"

namespace util {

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
    // A wake-up time already past gives a negative duration and returns at once.
    absl::Duration d = wakeup_time - TimeNow();
    if (d > absl::ZeroDuration()) Sleep(d);
  }

  bool AwaitWithDeadline(absl::Mutex* mu, const absl::Condition& cond,
                         absl::Time deadline) override {
    return mu->AwaitWithDeadline(cond, deadline);
  }
};

std::atomic<uint32_t> g_real_clock_once{0};
Clock* g_real_clock = nullptr;

void InitRealClock() { g_real_clock = new RealTimeClock; }

}  // namespace

Clock* Clock::RealClock() {
  ZandroOnceInit(&g_real_clock_once, InitRealClock);
  return g_real_clock;
}

}  // namespace util
