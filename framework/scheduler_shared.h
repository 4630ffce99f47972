// State that a scheduler shares with all its queues: the stop and error
// flags, the error callback and the run and node timer.

#ifndef FRAMEWORK_SCHEDULER_SHARED_H_
#define FRAMEWORK_SCHEDULER_SHARED_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "absl/status/status.h"

namespace plenthar {
namespace internal {

// Durations of one run, in microseconds: from start to termination, and the
// sum of the durations of all node calls.
struct SchedulerRunTimes {
  int64_t run_time;
  int64_t node_time;
};

class SchedulerTimer {
 public:
  SchedulerTimer() = default;
  SchedulerTimer(const SchedulerTimer&) = delete;
  SchedulerTimer& operator=(const SchedulerTimer&) = delete;

  void StartRun();
  void EndRun();
  // Returns the start mark to hand to EndNode.
  int64_t StartNode() { return ReadTicks(); }
  // Adds the time since `node_start` to the node time; any thread.
  void EndNode(int64_t node_start) { AddNodeTicks(ReadTicks() - node_start); }
  // For a thread that runs node calls back to back: a mark now, and the
  // difference of two marks added to the node time.
  int64_t Mark() { return ReadTicks(); }
  void AddNodeTicks(int64_t ticks) {
    node_ticks_.fetch_add(ticks, std::memory_order_relaxed);
  }

  // Valid after EndRun().
  SchedulerRunTimes GetSchedulerTimes() const {
    return {run_time_, node_time_};
  }

 private:
  // Microseconds on the process's steady clock.
  static int64_t GetCurrentTime();
  // The node timer's unit. It is read for every node call, so on x86 this is
  // the time-stamp counter (a few cycles, against a few tens of nanoseconds
  // for the steady clock); EndRun converts the sum to microseconds by the
  // run's own ratio of counter ticks to steady-clock time. Elsewhere
  // it is the steady clock in nanoseconds.
  static int64_t ReadTicks() {
#if defined(__x86_64__) || defined(__i386__)
    return static_cast<int64_t>(__builtin_ia32_rdtsc());
#else
    return SteadyNanoseconds();
#endif
  }
  static int64_t SteadyNanoseconds();

  std::atomic<int64_t> node_ticks_{0};
  int64_t run_start_ = 0;
  int64_t run_start_ticks_ = 0;
  int64_t run_start_nanoseconds_ = 0;
  int64_t run_time_ = 0;
  int64_t node_time_ = 0;
};

struct SchedulerShared {
  // The graph stops its sources: queued source invocations close their
  // node instead of processing it.
  std::atomic<bool> stop_sources_{false};
  // The graph recorded an error: queues accept no new items.
  std::atomic<bool> error_recorded_{false};
  // Records an error in the graph.
  std::function<void(const absl::Status&)> report_error_;
  SchedulerTimer timer;
};

}  // namespace internal
}  // namespace plenthar

#endif  // FRAMEWORK_SCHEDULER_SHARED_H_
