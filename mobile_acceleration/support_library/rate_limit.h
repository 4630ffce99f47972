// Rate limiting of repeated log lines: at most one line per interval for
// each call site.
#ifndef MOBILE_ACCELERATION_SUPPORT_LIBRARY_RATE_LIMIT_H_
#define MOBILE_ACCELERATION_SUPPORT_LIBRARY_RATE_LIMIT_H_

#include <atomic>
#include <cstdint>

#include "absl/time/clock.h"
#include "absl/time/time.h"

namespace acceleration {
namespace internal {

class LogRateLimiter {
 public:
  explicit constexpr LogRateLimiter(int64_t interval_seconds)
      : interval_ns_(interval_seconds * 1000000000) {}

  // True for the first call and then at most once per interval.
  bool ShouldLog() {
    const int64_t now = absl::GetCurrentTimeNanos();
    int64_t last = last_ns_.load(std::memory_order_relaxed);
    if (last != kNever && now - last < interval_ns_) return false;
    return last_ns_.compare_exchange_strong(last, now,
                                            std::memory_order_relaxed);
  }

 private:
  static constexpr int64_t kNever = INT64_MIN;
  const int64_t interval_ns_;
  std::atomic<int64_t> last_ns_{kNever};
};

}  // namespace internal
}  // namespace acceleration

// LOG(severity) at most once every `seconds` seconds for this call site.
#define ACCELERATION_LOG_EVERY_SECONDS(severity, seconds)                   \
  static ::acceleration::internal::LogRateLimiter                          \
      ACCELERATION_LOG_RATE_CONCAT_(rate_limiter_, __LINE__)(seconds);     \
  if (ACCELERATION_LOG_RATE_CONCAT_(rate_limiter_, __LINE__).ShouldLog())  \
  LOG(severity)
#define ACCELERATION_LOG_RATE_CONCAT_INNER_(a, b) a##b
#define ACCELERATION_LOG_RATE_CONCAT_(a, b) ACCELERATION_LOG_RATE_CONCAT_INNER_(a, b)

#endif  // MOBILE_ACCELERATION_SUPPORT_LIBRARY_RATE_LIMIT_H_
