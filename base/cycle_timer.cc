/*
 * Converts processor cycle counts to time and builds the stopwatches on top. CycleTimerRoot
 * measures the clock rate once and derives the other constants from it; SimpleCycleTimer uses them
 * to turn cycles into seconds, and ElapsedTimer wraps that timer for logging. ScopedWallTime and
 * WallTimer read absl::Now() instead and need no constants.
 */
#include "base/cycle_timer.h"

#include <atomic>
#include <cmath>

#include "absl/base/internal/cycleclock.h"
#include "absl/time/clock.h"
#include "base/logging.h"
#include "base/once.h"
#include "base/walltime.h"

using absl::base_internal::CycleClock;

double InverseCeiling(int32_t x) {
  CHECK(x >= 1);
  // The rounded quotient may fall short: 1.0 / 49 * 49 is just below 1 and truncates to 0, so y
  // moves up one double at a time.
  double y = 1.0 / x;
  while (static_cast<int64_t>(y * x) == 0) y = std::nextafter(y, 1.0);
  return y;
}

double CycleTimerRoot::cycles_per_second_;
double CycleTimerRoot::seconds_per_cycle_;
int32_t CycleTimerRoot::cycles_per_ms_;
double CycleTimerRoot::ms_per_cycle_;
int32_t CycleTimerRoot::cycles_per_usec_;
double CycleTimerRoot::usec_per_cycle_;

namespace {
std::atomic<uint32_t> cycle_timer_once{0};
}  // namespace

void CycleTimerRoot::Init() {
  ZandroOnceInitLowLevel(&cycle_timer_once, &ProtectedInit,
                         absl::base_internal::SCHEDULE_KERNEL_ONLY);
}

// Uses the fields directly, since the accessors would call Init() again from inside it. At 2.4 GHz
// this gives 2400000 cycles per ms and 2400 per usec; a rate below 1 MHz would truncate to 0 and
// fail the CHECK in InverseCeiling.
void CycleTimerRoot::ProtectedInit() {
  cycles_per_second_ = CycleClock::Frequency();
  seconds_per_cycle_ = 1.0 / cycles_per_second_;
  cycles_per_ms_ = static_cast<int32_t>(cycles_per_second_ / 1000);
  cycles_per_usec_ = static_cast<int32_t>(cycles_per_second_ / 1000000);
  ms_per_cycle_ = InverseCeiling(cycles_per_ms_);
  usec_per_cycle_ = InverseCeiling(cycles_per_usec_);
}

void SimpleCycleTimer::Start() {
  // With a total of 500, starting at count 10000 stores -9500; stopping at 10300 gives 800. A
  // second Start() changes nothing.
  if (!IsRunning()) cycles_ -= CycleClock::Now();
}

void SimpleCycleTimer::Stop() {
  if (IsRunning()) cycles_ += CycleClock::Now();
}

int64_t SimpleCycleTimer::GetCycles() const {
  return IsRunning() ? CycleClock::Now() + cycles_ : cycles_;
}

double SimpleCycleTimer::Get() const {
  return GetCycles() * CycleTimerRoot::seconds_per_cycle();
}

ElapsedTimer::ElapsedTimer(const std::string& name, double threshold_seconds)
    : name_(name), threshold_(threshold_seconds) {
  timer_.Start();
}

ElapsedTimer::~ElapsedTimer() {
  if (!timer_.IsRunning()) return;
  const double seconds = timer_.Get();
  if (seconds > threshold_) {
    LOG(INFO) << name_ << ": " << seconds * 1000 << " ms (elapsed)";
  }
}

ScopedWallTime::ScopedWallTime(double* total)
    : total_(total), start_(base::ToWallTime(absl::Now())) {}

ScopedWallTime::~ScopedWallTime() {
  *total_ += base::ToWallTime(absl::Now()) - start_;
}

void WallTimer::Start() { last_start_ = absl::Now(); }

void WallTimer::Stop() {
  accumulated_ += DurationSinceLastStart();
  last_start_ = absl::InfinitePast();
}

absl::Duration WallTimer::DurationSinceLastStart() const {
  // Without this test, subtracting InfinitePast would give an infinite duration, which Stop()
  // would add to the total.
  if (!IsRunning()) return absl::ZeroDuration();
  return absl::Now() - last_start_;
}

absl::Duration WallTimer::GetDuration() const {
  return accumulated_ + DurationSinceLastStart();
}

int64_t WallTimer::GetInMs() const {
  return absl::ToInt64Milliseconds(GetDuration());
}
