#include "framework/scheduler_shared.h"

#include "absl/time/time.h"

namespace plenthar {
namespace internal {

SchedulerTimer::SchedulerTimer()
    : clock_(MonotonicClock::CreateSynchronizedMonotonicClock()) {}

int64_t SchedulerTimer::GetCurrentTime() {
  return absl::ToUnixMicros(clock_->TimeNow());
}

void SchedulerTimer::StartRun() {
  run_start_ = GetCurrentTime();
  node_time_ = 0;
}

void SchedulerTimer::EndRun() { run_time_ = GetCurrentTime() - run_start_; }

int64_t SchedulerTimer::StartNode() { return GetCurrentTime(); }

void SchedulerTimer::EndNode(int64_t node_start) {
  const int64_t elapsed = GetCurrentTime() - node_start;
  int64_t current = node_time_.load();
  while (!node_time_.compare_exchange_weak(current, current + elapsed)) {
  }
}

}  // namespace internal
}  // namespace plenthar
