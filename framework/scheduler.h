// The scheduler of one graph: run states, a queue per executor, idle
// detection, source layers, termination, waits, cancel, pause and resume,
// and tasks run on the application's own thread.
//
// Sources (nodes without input streams) are activated layer by layer: all
// sources of the lowest layer first, the next layer only once the graph is
// idle again and the earlier sources have closed. The run ends at an idle
// point after an error (a cancel included), or when no source is active or
// waiting and all graph inputs are closed.

#ifndef FRAMEWORK_SCHEDULER_H_
#define FRAMEWORK_SCHEDULER_H_

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <set>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "framework/calculator_context.h"
#include "framework/executor.h"
#include "framework/scheduler_queue.h"
#include "framework/scheduler_shared.h"

namespace plenthar {

class CalculatorNode;

namespace internal {

// What the scheduler asks of the graph that owns it.
struct SchedulerGraphCallbacks {
  // Records an error of the run; the graph then calls SetErrorRecorded().
  std::function<void(const absl::Status&)> record_error;
  // Whether an invocation of the node is to be dropped because the graph
  // throttles it.
  std::function<bool(int node_id)> is_node_throttled;
  // Resolves a throttling deadlock; true when it acted.
  std::function<bool()> unthrottle_sources;
  // Whether every graph input stream is closed (true without any).
  std::function<bool()> all_graph_input_streams_closed;
};

class Scheduler {
 public:
  enum State {
    STATE_NOT_STARTED = 0,
    STATE_RUNNING = 1,
    STATE_PAUSED = 2,
    STATE_CANCELLING = 3,
    STATE_TERMINATED = 4,
  };

  explicit Scheduler(SchedulerGraphCallbacks graph);
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;
  // A started run is cancelled and waited for first.
  ~Scheduler();

  // Set-up, before a run.
  void SetExecutor(Executor* executor);
  absl::Status SetNonDefaultExecutor(const std::string& name,
                                     Executor* executor);
  void AssignNodeToSchedulerQueue(CalculatorNode* node);
  void AddUnopenedSourceNode(CalculatorNode* node);
  void Reset();

  // Node callbacks.
  void ScheduleNodeForOpen(CalculatorNode* node);
  void AddNodeToSourcesQueue(CalculatorNode* node);
  void ScheduleNodeIfNotThrottled(CalculatorNode* node,
                                  CalculatorContext* cc);
  void ScheduleUnthrottledReadyNodes(
      const std::vector<CalculatorNode*>& nodes_to_schedule);

  // Run control.
  void Start();
  void Pause();
  void Resume();
  void Cancel();
  void CloseAllSourceNodes();
  void ClosedAllGraphInputStreams();
  void AddedPacketToGraphInputStream();
  void ThrottledGraphInputStream();
  // A graph input stream is no longer throttled. Its waiting adders are
  // woken now if `wake_now` or the graph is idle; otherwise once
  // DrainedGraphInputStream is called or the graph goes idle, so that an
  // adder at the queue limit is not woken (and put back to sleep) for
  // every packet the graph takes.
  void UnthrottledGraphInputStream(bool wake_now);
  void DrainedGraphInputStream();
  void EmittedObservedOutput();
  void AddApplicationThreadTask(std::function<void()> task);
  void CleanupAfterRun();

  // Waits; queued application-thread tasks run on the waiting thread.
  absl::Status WaitUntilIdle();
  absl::Status WaitUntilDone();
  absl::Status WaitForObservedOutput();
  // `mutex` is held by the caller; it is released while waiting.
  void WaitUntilGraphInputStreamUnthrottled(absl::Mutex* mutex)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex);

  bool IsIdle() ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_mutex_);
  bool IsPaused();
  bool IsTerminated();
  SchedulerRunTimes GetSchedulerTimes();

  // Called by the graph when it records an error: the queues accept no new
  // invocation and the next idle point ends the run.
  void SetErrorRecorded() { shared_.error_recorded_ = true; }

 private:
  // Orders unopened sources by (source layer, node id).
  struct SourceLayerCompare {
    bool operator()(CalculatorNode* a, CalculatorNode* b) const;
  };

  void QueueIdleStateChanged(bool idle);
  void HandleIdle() ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_mutex_);
  bool TryToScheduleNextSourceLayer()
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_mutex_);
  void CleanupActiveSources() ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_mutex_);
  void Quit() ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_mutex_);
  void SetQueuesRunning(bool running);
  void SubmitWaitingTasksOnQueues();
  // Runs application-thread tasks until `is_done` (called with the mutex
  // held) holds.
  void ApplicationThreadAwait(const std::function<bool()>& is_done)
      ABSL_LOCKS_EXCLUDED(state_mutex_);

  SchedulerGraphCallbacks graph_;
  SchedulerShared shared_;
  SchedulerQueue default_queue_;
  std::map<std::string, std::unique_ptr<SchedulerQueue>> non_default_queues_;
  std::vector<SchedulerQueue*> all_queues_;

  absl::Mutex state_mutex_;
  std::priority_queue<SchedulerQueue::Item> sources_queue_
      ABSL_GUARDED_BY(state_mutex_);
  std::set<CalculatorNode*, SourceLayerCompare> unopened_sources_
      ABSL_GUARDED_BY(state_mutex_);
  std::vector<CalculatorNode*> active_sources_ ABSL_GUARDED_BY(state_mutex_);
  absl::CondVar state_changed_;
  // Written only under state_mutex_; a graph input packet reads it without
  // the lock.
  std::atomic<int> busy_queue_count_{0};
  std::deque<std::function<void()>> app_thread_tasks_
      ABSL_GUARDED_BY(state_mutex_);
  bool idle_handling_in_progress_ ABSL_GUARDED_BY(state_mutex_) = false;
  // HandleIdle was called while a pass was in progress.
  bool idle_handling_requested_ ABSL_GUARDED_BY(state_mutex_) = false;
  // A State; written only under state_mutex_, read without it where noted.
  std::atomic<int> state_{STATE_NOT_STARTED};
  bool inputs_closed_ ABSL_GUARDED_BY(state_mutex_) = false;
  int throttled_input_count_ ABSL_GUARDED_BY(state_mutex_) = 0;
  int unthrottle_count_ ABSL_GUARDED_BY(state_mutex_) = 0;
  // An unthrottling whose waiting adders are not woken yet.
  bool adder_wake_pending_ ABSL_GUARDED_BY(state_mutex_) = false;
  bool output_observed_ ABSL_GUARDED_BY(state_mutex_) = false;
  bool awaiting_output_ ABSL_GUARDED_BY(state_mutex_) = false;
};

}  // namespace internal
}  // namespace plenthar

#endif  // FRAMEWORK_SCHEDULER_H_
