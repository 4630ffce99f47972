// Rate limiting of repeated log lines: at most one line per interval for
// each call site.
#ifndef MOBILE_ACCELERATION_SUPPORT_LIBRARY_RATE_LIMIT_H_
#define MOBILE_ACCELERATION_SUPPORT_LIBRARY_RATE_LIMIT_H_

#include <atomic>
#include <chrono>
#include <cstdint>

namespace acceleration {
namespace internal {

// Bumped by ResetLogRateLimitsForTesting(): a call site that last logged in
// an older generation logs its next line at once.
inline std::atomic<int64_t> log_rate_generation{0};

class LogRateLimiter {
 public:
  explicit constexpr LogRateLimiter(int64_t interval_seconds)
      : interval_ns_(interval_seconds * 1000000000) {}

  // True for the first call and then at most once per interval. The interval
  // is measured on the monotonic clock, so that setting the wall clock back
  // cannot silence a call site.
  bool ShouldLog() {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    const int64_t generation =
        log_rate_generation.load(std::memory_order_relaxed);
    if (generation_.load(std::memory_order_relaxed) != generation) {
      generation_.store(generation, std::memory_order_relaxed);
      last_ns_.store(kNever, std::memory_order_relaxed);
    }
    int64_t last = last_ns_.load(std::memory_order_relaxed);
    if (last != kNever && now - last < interval_ns_) return false;
    return last_ns_.compare_exchange_strong(last, now,
                                            std::memory_order_relaxed);
  }

 private:
  static constexpr int64_t kNever = INT64_MIN;
  const int64_t interval_ns_;
  std::atomic<int64_t> last_ns_{kNever};
  std::atomic<int64_t> generation_{0};
};

}  // namespace internal

// Forgets every call site's last line, so that a test sees the first line of
// each site whatever ran before it in the same process.
inline void ResetLogRateLimitsForTesting() {
  internal::log_rate_generation.fetch_add(1, std::memory_order_relaxed);
}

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
