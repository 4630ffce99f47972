// Wall time: seconds since the Unix epoch as a double, its conversions to
// absl::Time, and the cycle clock's rate.
#ifndef BASE_WALLTIME_H_
#define BASE_WALLTIME_H_

#include <cstdint>
#include <utility>

#include "absl/time/time.h"

using WallTime = double;

namespace base {

// The epoch plus `seconds` (saturating to an infinite time; NaN is the
// infinite future).
absl::Time FromWallTime(WallTime seconds);
// Seconds since the epoch; +/-infinity for an infinite time.
WallTime ToWallTime(absl::Time t);

}  // namespace base

// Cycle-clock ticks per second, and seconds per tick.
double WallTime_CPS();
double WallTime_SPC();

class WallTimeConverter {
 public:
  // The current wall time and cycle-clock reading, taken together.
  static std::pair<WallTime, int64_t> Now();
};

#endif  // BASE_WALLTIME_H_
