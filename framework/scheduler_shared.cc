/*
 * Measures one run: StartRun stores the starting marks and clears the sums, node calls add raw
 * ticks in between, and EndRun turns those ticks into microseconds. EndRun subtracts the marks
 * that StartRun left, so it must come second.
 */
#include "framework/scheduler_shared.h"

#include <chrono>

namespace plenthar {
namespace internal {

int64_t SchedulerTimer::GetCurrentTime() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t SchedulerTimer::SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SchedulerTimer::StartRun() {
  run_start_ticks_ = ReadTicks();
  run_start_nanoseconds_ = SteadyNanoseconds();
  run_start_ = GetCurrentTime();
  node_ticks_ = 0;
  node_time_ = 0;
}

void SchedulerTimer::EndRun() {
  run_time_ = GetCurrentTime() - run_start_;
  const int64_t run_ticks = ReadTicks() - run_start_ticks_;
  const int64_t run_nanoseconds = SteadyNanoseconds() - run_start_nanoseconds_;
  const int64_t node_ticks = node_ticks_.load();
  // The factor 1e-3 turns nanoseconds into microseconds: 6000 node ticks in a run of 30000 ticks
  // and 10000 ns give 2.
  node_time_ =
      run_ticks > 0 && node_ticks > 0
          ? static_cast<int64_t>(static_cast<double>(node_ticks) * 1e-3 *
                                 static_cast<double>(run_nanoseconds) /
                                 static_cast<double>(run_ticks))
          : 0;
}

}  // namespace internal
}  // namespace plenthar
