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
  // Returns the start time to hand to EndNode.
  int64_t StartNode();
  // Adds the time since `node_start` to the node time; any thread.
  void EndNode(int64_t node_start);

  // Valid after EndRun().
  SchedulerRunTimes GetSchedulerTimes() const {
    return {run_time_, node_time_.load()};
  }

 private:
  // Microseconds on the process's steady clock: read twice per node call,
  // so a plain vDSO read, without the synchronised clock's lock.
  static int64_t GetCurrentTime();

  std::atomic<int64_t> node_time_{0};
  int64_t run_start_ = 0;
  int64_t run_time_ = 0;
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
