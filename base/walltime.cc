/*
 * Converts between double seconds and absl::Time, and reads the cycle clock and its rate.
 */
#include "base/walltime.h"

#include <cmath>
#include <limits>

#include "absl/base/internal/cycleclock.h"
#include "absl/time/clock.h"

namespace base {

absl::Time FromWallTime(WallTime seconds) {
  if (std::isnan(seconds)) return absl::InfiniteFuture();
  return absl::UnixEpoch() + absl::Seconds(seconds);
}

WallTime ToWallTime(absl::Time t) {
  // Infinite times are handled first, since the arithmetic below would make finite numbers of
  // them.
  if (t == absl::InfiniteFuture()) return std::numeric_limits<double>::infinity();
  if (t == absl::InfinitePast()) return -std::numeric_limits<double>::infinity();
  // Half a second before the epoch is held as -1 second plus 2,000,000,000 quarter nanoseconds,
  // giving -0.5.
  const absl::Duration d = t - absl::UnixEpoch();
  // Abseil keeps the sub-second part in quarter nanoseconds.
  return static_cast<double>(absl::time_internal::GetRepHi(d)) +
         absl::time_internal::GetRepLo(d) * 2.5e-10;
}

}  // namespace base

double WallTime_CPS() { return absl::base_internal::CycleClock::Frequency(); }

double WallTime_SPC() { return 1.0 / WallTime_CPS(); }

std::pair<WallTime, int64_t> WallTimeConverter::Now() {
  const int64_t cycles = absl::base_internal::CycleClock::Now();
  return {base::ToWallTime(absl::Now()), cycles};
}
