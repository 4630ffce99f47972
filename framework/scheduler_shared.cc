#include "framework/scheduler_shared.h"

#include <chrono>

namespace plenthar {
namespace internal {

int64_t SchedulerTimer::GetCurrentTime() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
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
