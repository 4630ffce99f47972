/*
 * Drives a graph run by deciding, when no scheduler queue is busy, what comes next: activate a
 * layer of sources, ask the graph to unthrottle, or end the run. Queues report through
 * QueueIdleStateChanged, and HandleIdle decides under state_mutex_, which it releases while it
 * unthrottles or fills the queues. Executors and unopened sources are registered before Start, and
 * Quit ends the run and wakes the waiting threads. Those threads also run application-thread tasks
 * while they wait.
 */
#include "framework/scheduler.h"

#include <utility>

#include "absl/strings/str_cat.h"
#include "base/logging.h"
#include "framework/calculator_node.h"
#include "util/task/ret_check.h"
#include "util/task/status_builder.h"

namespace plenthar {
namespace internal {

// Layer comes first, so layer 0 with id 5 precedes layer 1 with id 2. Without the id as tie-break,
// an ordered set would take two sources of one layer for equal and keep only one.
bool Scheduler::SourceLayerCompare::operator()(CalculatorNode* a,
                                               CalculatorNode* b) const {
  if (a->SourceLayer() != b->SourceLayer()) {
    return a->SourceLayer() < b->SourceLayer();
  }
  return a->Id() < b->Id();
}

Scheduler::Scheduler(SchedulerGraphCallbacks graph)
    : graph_(std::move(graph)), default_queue_(&shared_) {
  shared_.report_error_ = graph_.record_error;
  default_queue_.SetIdleCallback(
      [this](bool idle) { QueueIdleStateChanged(idle); });
  all_queues_.push_back(&default_queue_);
}

Scheduler::~Scheduler() {
  bool started;
  {
    // Read in its own scope because Cancel takes state_mutex_ again and absl::Mutex is not
    // reentrant. The wait that follows matters because the queues' idle callbacks capture this.
    absl::MutexLock lock(&state_mutex_);
    started = state_ != STATE_NOT_STARTED;
  }
  if (started) {
    Cancel();
    WaitUntilDone().IgnoreError();
  }
}

void Scheduler::SetExecutor(Executor* executor) {
  CHECK(state_ == STATE_NOT_STARTED)
      << "SetExecutor must not be called after the scheduler has started";
  default_queue_.SetExecutor(executor);
}

absl::Status Scheduler::SetNonDefaultExecutor(const std::string& name,
                                              Executor* executor) {
  RET_CHECK_EQ(state_, STATE_NOT_STARTED)
      << "SetNonDefaultExecutor must not be called after the scheduler has "
         "started";
  // A second registration of a name leaves the first queue in place and returns an error. Heap
  // allocation keeps the pointer in all_queues_ valid when the map grows.
  auto inserted = non_default_queues_.emplace(
      name, std::make_unique<SchedulerQueue>(&shared_));
  RET_CHECK(inserted.second)
      << "SetNonDefaultExecutor must be called only once for the executor \""
      << name << "\"";
  SchedulerQueue* queue = inserted.first->second.get();
  queue->SetIdleCallback([this](bool idle) { QueueIdleStateChanged(idle); });
  queue->SetExecutor(executor);
  all_queues_.push_back(queue);
  return absl::OkStatus();
}

void Scheduler::AssignNodeToSchedulerQueue(CalculatorNode* node) {
  SchedulerQueue* queue;
  if (node->Executor().empty()) {
    queue = &default_queue_;
  } else {
    auto iter = non_default_queues_.find(node->Executor());
    // An unknown executor name is fatal, so non-default executors must be registered before nodes
    // are assigned.
    CHECK(iter != non_default_queues_.end());
    queue = iter->second.get();
  }
  node->SetSchedulerQueue(queue);
}

void Scheduler::AddUnopenedSourceNode(CalculatorNode* node) {
  CHECK(state_ == STATE_NOT_STARTED)
      << "AddUnopenedSourceNode can only be called before starting the "
         "scheduler";
  absl::MutexLock lock(&state_mutex_);
  unopened_sources_.insert(node);
}

void Scheduler::Reset() {
  {
    absl::MutexLock lock(&state_mutex_);
    state_ = STATE_NOT_STARTED;
    inputs_closed_ = graph_.all_graph_input_streams_closed();
    throttled_input_count_ = 0;
    unthrottle_count_ = 0;
    adder_wake_pending_ = false;
    output_observed_ = false;
  }
  for (SchedulerQueue* queue : all_queues_) queue->Reset();
  shared_.stop_sources_ = false;
  shared_.error_recorded_ = false;
}

void Scheduler::ScheduleNodeForOpen(CalculatorNode* node) {
  VLOG(1) << "Scheduling OpenNode of calculator " << node->DebugName();
  node->GetSchedulerQueue()->AddNodeForOpen(node);
}

void Scheduler::AddNodeToSourcesQueue(CalculatorNode* node) {
  absl::MutexLock lock(&state_mutex_);
  // Both changes happen under one lock, so no other thread sees the node as neither queued nor
  // unopened, which could let a higher layer start too early.
  sources_queue_.push(SchedulerQueue::Item(
      node, node->GetCalculatorContextManager().GetDefaultCalculatorContext()));
  unopened_sources_.erase(node);
}

void Scheduler::ScheduleNodeIfNotThrottled(CalculatorNode* node,
                                           CalculatorContext* cc) {
  // A throttled node is scheduled again once the graph unthrottles it.
  if (graph_.is_node_throttled(node->Id())) return;
  node->GetSchedulerQueue()->AddNode(node, cc);
}

void Scheduler::ScheduleUnthrottledReadyNodes(
    const std::vector<CalculatorNode*>& nodes_to_schedule) {
  for (CalculatorNode* node : nodes_to_schedule) {
    CHECK(node->IsSource());
    node->GetSchedulerQueue()->AddNode(
        node, node->GetCalculatorContextManager().GetDefaultCalculatorContext());
  }
}

void Scheduler::Start() {
  VLOG(2) << "Starting scheduler";
  shared_.timer.StartRun();
  {
    absl::MutexLock lock(&state_mutex_);
    CHECK(state_ == STATE_NOT_STARTED);
    state_ = STATE_RUNNING;
    SetQueuesRunning(true);
    // If nothing was queued before the start, no queue would report going idle, so this pass has
    // to activate the first sources.
    HandleIdle();
  }
  // Done without the lock: a queue that changes its idle state calls QueueIdleStateChanged, which
  // takes state_mutex_ and would deadlock if this thread held it.
  SubmitWaitingTasksOnQueues();
}

void Scheduler::Pause() {
  absl::MutexLock lock(&state_mutex_);
  if (state_ != STATE_RUNNING) return;
  state_ = STATE_PAUSED;
  SetQueuesRunning(false);
}

void Scheduler::Resume() {
  {
    absl::MutexLock lock(&state_mutex_);
    if (state_ != STATE_PAUSED) return;
    state_ = STATE_RUNNING;
    SetQueuesRunning(true);
    HandleIdle();
  }
  SubmitWaitingTasksOnQueues();
}

void Scheduler::Cancel() {
  {
    absl::MutexLock lock(&state_mutex_);
    if (state_ != STATE_RUNNING && state_ != STATE_PAUSED) return;
    graph_.record_error(absl::CancelledError());
    // Tasks held back by the pause could not run otherwise, and the run could not wind down.
    if (state_ == STATE_PAUSED) SetQueuesRunning(true);
    state_ = STATE_CANCELLING;
    HandleIdle();
  }
  SubmitWaitingTasksOnQueues();
}

void Scheduler::CloseAllSourceNodes() { shared_.stop_sources_ = true; }

void Scheduler::ClosedAllGraphInputStreams() {
  absl::MutexLock lock(&state_mutex_);
  inputs_closed_ = true;
  HandleIdle();
}

void Scheduler::AddedPacketToGraphInputStream() {
  if (state_ == STATE_TERMINATED) return;
  // While a queue is busy there is no idle state to handle: the last queue
  // to go idle handles it, after this packet. So most packets take no lock.
  if (busy_queue_count_.load(std::memory_order_acquire) > 0) return;
  absl::MutexLock lock(&state_mutex_);
  HandleIdle();
}

void Scheduler::ThrottledGraphInputStream() {
  absl::MutexLock lock(&state_mutex_);
  ++throttled_input_count_;
}

void Scheduler::UnthrottledGraphInputStream(bool wake_now) {
  absl::MutexLock lock(&state_mutex_);
  --throttled_input_count_;
  ++unthrottle_count_;
  // Wakes waiters at once if asked to, or if no busy queue is left to trigger the wake later.
  // Otherwise the wake stays pending until DrainedGraphInputStream, the last queue going idle, or
  // a later call that wakes at once.
  if (wake_now || IsIdle() || state_ == STATE_TERMINATED) {
    adder_wake_pending_ = false;
    state_changed_.SignalAll();
  } else {
    adder_wake_pending_ = true;
  }
}

void Scheduler::DrainedGraphInputStream() {
  absl::MutexLock lock(&state_mutex_);
  if (!adder_wake_pending_) return;
  adder_wake_pending_ = false;
  state_changed_.SignalAll();
}

void Scheduler::EmittedObservedOutput() {
  absl::MutexLock lock(&state_mutex_);
  // Set even when nobody waits, so the next WaitForObservedOutput returns at once. Two outputs
  // before a wait count as one.
  output_observed_ = true;
  if (awaiting_output_) state_changed_.SignalAll();
}

void Scheduler::AddApplicationThreadTask(std::function<void()> task) {
  absl::MutexLock lock(&state_mutex_);
  app_thread_tasks_.push_back(std::move(task));
  // Only the step from empty to one task needs a signal, since a waiting thread empties the list
  // before it sleeps again.
  if (app_thread_tasks_.size() == 1) state_changed_.SignalAll();
}

void Scheduler::CleanupAfterRun() {
  {
    absl::MutexLock lock(&state_mutex_);
    while (!sources_queue_.empty()) sources_queue_.pop();
    CHECK(app_thread_tasks_.empty());
  }
  for (SchedulerQueue* queue : all_queues_) queue->CleanupAfterRun();
  absl::MutexLock lock(&state_mutex_);
  unopened_sources_.clear();
  active_sources_.clear();
  shared_.error_recorded_ = false;
}

// is_done runs with state_mutex_ held and is tested again after each task and each wake-up. Tasks
// run on the calling thread, in the order they were added.
void Scheduler::ApplicationThreadAwait(const std::function<bool()>& is_done) {
  absl::MutexLock lock(&state_mutex_);
  while (!is_done()) {
    if (!app_thread_tasks_.empty()) {
      std::function<void()> task = std::move(app_thread_tasks_.front());
      app_thread_tasks_.pop_front();
      state_mutex_.Unlock();
      task();
      // Destroys the task's captures while the lock is free, since their destructors could call
      // back into the scheduler.
      task = nullptr;
      state_mutex_.Lock();
    } else {
      state_changed_.Wait(&state_mutex_);
    }
  }
}

absl::Status Scheduler::WaitUntilIdle() {
  RET_CHECK_NE(state_, STATE_NOT_STARTED);
  ApplicationThreadAwait([this]() ABSL_NO_THREAD_SAFETY_ANALYSIS {
    return IsIdle();
  });
  return absl::OkStatus();
}

absl::Status Scheduler::WaitUntilDone() {
  RET_CHECK_NE(state_, STATE_NOT_STARTED);
  ApplicationThreadAwait([this] { return state_ == STATE_TERMINATED; });
  return absl::OkStatus();
}

absl::Status Scheduler::WaitForObservedOutput() {
  bool observed = false;
  ApplicationThreadAwait([this, &observed]() ABSL_NO_THREAD_SAFETY_ANALYSIS {
    // Reading the flag clears it, so one wait consumes the outputs seen so far. It is tested
    // before termination: an output from the end of the run still yields OK, and the next call
    // gets the out-of-range error.
    observed = output_observed_;
    output_observed_ = false;
    if (observed) {
      awaiting_output_ = false;
      return true;
    }
    const bool terminated = state_ == STATE_TERMINATED;
    awaiting_output_ = !terminated;
    return terminated;
  });
  if (observed) return absl::OkStatus();
  return absl::OutOfRangeError("Graph is done.");
}

void Scheduler::WaitUntilGraphInputStreamUnthrottled(absl::Mutex* mutex) {
  int seen;
  {
    absl::MutexLock lock(&state_mutex_);
    // Read while the caller's mutex is still held, so an unthrottling after its release shows as a
    // changed count. With 3 seen, a count of 4 and no pending wake end the wait.
    seen = unthrottle_count_;
  }
  // The caller's mutex comes before ours: it is released for the wait and
  // taken again after ours is free.
  mutex->Unlock();
  ApplicationThreadAwait([this, seen]() ABSL_NO_THREAD_SAFETY_ANALYSIS {
    return (unthrottle_count_ != seen && !adder_wake_pending_) ||
           state_ == STATE_TERMINATED;
  });
  mutex->Lock();
}

bool Scheduler::IsIdle() { return busy_queue_count_ == 0; }

bool Scheduler::IsPaused() {
  absl::MutexLock lock(&state_mutex_);
  return state_ == STATE_PAUSED;
}

bool Scheduler::IsTerminated() {
  absl::MutexLock lock(&state_mutex_);
  return state_ == STATE_TERMINATED;
}

SchedulerRunTimes Scheduler::GetSchedulerTimes() {
  // Quit stops the timer before it sets this state, so the run's times are complete here.
  CHECK(state_ == STATE_TERMINATED);
  return shared_.timer.GetSchedulerTimes();
}

void Scheduler::QueueIdleStateChanged(bool idle) {
  absl::MutexLock lock(&state_mutex_);
  // With two busy queues, the first to finish only lowers the count to 1; the second brings it to
  // 0, wakes the waiters and starts an idle pass.
  busy_queue_count_ += idle ? -1 : 1;
  VLOG(2) << "active queues: " << busy_queue_count_;
  if (busy_queue_count_ == 0) {
    adder_wake_pending_ = false;
    state_changed_.SignalAll();
    HandleIdle();
  }
}

// Needs state_mutex_ held and returns with it held, but may release it in between. While the
// scheduler is paused or not started the loop does nothing, which is why Start and Resume call
// this again.
void Scheduler::HandleIdle() {
  if (idle_handling_in_progress_) {
    // The running pass may be outside the lock, unthrottling: it looks
    // again when back, so that this event (the inputs closing, a queue
    // going idle) is not lost.
    VLOG(2) << "HandleIdle: already in progress";
    idle_handling_requested_ = true;
    return;
  }
  idle_handling_in_progress_ = true;
  idle_handling_requested_ = false;
  bool quit = false;
  while (IsIdle() &&
         (state_ == STATE_RUNNING || state_ == STATE_CANCELLING)) {
    CleanupActiveSources();
    if (shared_.error_recorded_) {
      quit = true;
      break;
    }
    bool unthrottle = false;
    // Sources that are still open while no queue is busy may be held back by throttling, so the
    // graph is asked to release some before another layer is considered.
    if (!active_sources_.empty()) {
      unthrottle = true;
    } else if (!sources_queue_.empty()) {
      VLOG(2) << "HandleIdle: activating sources";
      const bool did_activate = TryToScheduleNextSourceLayer();
      CHECK(did_activate || active_sources_.empty());
      // A lower layer that cannot open yet while graph inputs are open:
      // give up until a later event. After the deadlock error the next
      // pass quits.
      if (!did_activate && !shared_.error_recorded_) break;
      continue;
    } else if (inputs_closed_) {
      quit = true;
      break;
    } else if (throttled_input_count_ > 0) {
      unthrottle = true;
    }
    if (!unthrottle) break;
    VLOG(2) << "HandleIdle: unthrottling";
    state_mutex_.Unlock();
    const bool did_unthrottle = graph_.unthrottle_sources();
    state_mutex_.Lock();
    // Goes round again if something was released or if another thread asked for a pass while the
    // lock was free.
    if (!did_unthrottle && !idle_handling_requested_) break;
    idle_handling_requested_ = false;
  }
  if (quit) {
    VLOG(2) << "HandleIdle: quitting";
    // Neither quit branch releases the lock after the loop condition was tested, so the state
    // check in Quit still holds.
    Quit();
  }
  idle_handling_in_progress_ = false;
}

void Scheduler::Quit() {
  CHECK(state_ == STATE_RUNNING || state_ == STATE_CANCELLING);
  // Turning the queues on and off stays balanced: Start, Resume and a Cancel while paused turn
  // them on, Pause and Quit turn them off, and TryToScheduleNextSourceLayer does one of each.
  SetQueuesRunning(false);
  shared_.timer.EndRun();
  VLOG(2) << "Signaling scheduler termination";
  state_ = STATE_TERMINATED;
  state_changed_.SignalAll();
}

void Scheduler::CleanupActiveSources() {
  // Only the tail is popped, so a closed source can stay behind an open one. That is enough,
  // because the list becomes empty exactly when its sources have all closed.
  while (!active_sources_.empty() && active_sources_.back()->Closed()) {
    active_sources_.pop_back();
  }
}

bool Scheduler::TryToScheduleNextSourceLayer() {
  VLOG(3) << "TryToScheduleNextSourceLayer";
  CHECK(active_sources_.empty());
  CHECK(!sources_queue_.empty());

  // The first unopened source has the lowest layer. One at layer 0 holds back layer 1 but not
  // other sources of layer 0.
  if (!unopened_sources_.empty() &&
      (*unopened_sources_.begin())->SourceLayer() <
          sources_queue_.top().Layer()) {
    // A lower layer has not opened yet. Once all graph inputs are closed
    // nothing can open it any more.
    if (inputs_closed_) {
      graph_.record_error(absl::UnknownError(
          "Detected a deadlock because source nodes cannot be activated when "
          "a source node at a lower layer is still not opened."));
    }
    return false;
  }

  std::vector<SchedulerQueue::Item> layer;
  // Takes a whole layer: with layers 0, 0 and 1 queued and 0 on top, both zeros are taken and 1
  // waits until they have closed.
  do {
    layer.push_back(sources_queue_.top());
    active_sources_.push_back(sources_queue_.top().Node());
    sources_queue_.pop();
  } while (!sources_queue_.empty() &&
           active_sources_.back()->SourceLayer() ==
               sources_queue_.top().Layer());

  // active_sources_ is already filled, and idle_handling_in_progress_ keeps other threads from
  // starting a second pass while the lock is free.
  state_mutex_.Unlock();
  // Holding the queues while the whole layer is added lets its sources
  // compete by priority from the first executor request on.
  SetQueuesRunning(false);
  for (const SchedulerQueue::Item& item : layer) {
    item.Node()->ActivateNode();
    ScheduleNodeIfNotThrottled(item.Node(), item.Context());
  }
  SetQueuesRunning(true);
  SubmitWaitingTasksOnQueues();
  state_mutex_.Lock();
  return true;
}

void Scheduler::SetQueuesRunning(bool running) {
  for (SchedulerQueue* queue : all_queues_) queue->SetRunning(running);
}

void Scheduler::SubmitWaitingTasksOnQueues() {
  for (SchedulerQueue* queue : all_queues_) {
    queue->SubmitWaitingTasksToExecutor();
  }
}

}  // namespace internal
}  // namespace plenthar
