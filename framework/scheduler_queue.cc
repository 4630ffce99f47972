#include "framework/scheduler_queue.h"

#include <utility>

#include "absl/container/inlined_vector.h"
#include "base/logging.h"
#include "framework/calculator_node.h"
#include "framework/tool/status_util.h"

namespace plenthar {
namespace internal {
namespace {

// The queue whose item runs on this thread, and the run requests it kept
// back meanwhile.
thread_local SchedulerQueue* running_queue = nullptr;
thread_local int deferred_tasks = 0;

// The items that the running item added to its own queue, kept out of the
// heap until it hands its requests on: they join the heap in the critical
// section that ends the item anyway, instead of in one of their own. Null
// outside an item (and while the queue's idle callback runs), where items
// go into the heap at once.
using KeptItems = absl::InlinedVector<SchedulerQueue::Item, 4>;
thread_local KeptItems* kept_items = nullptr;

// Items run one after another on one request at most this many times, so
// that the executor's other tasks are not kept waiting for long.
constexpr int kMaxItemsPerRequest = 64;

}  // namespace

SchedulerQueue::Item::Item(CalculatorNode* node, CalculatorContext* cc)
    : node_(node), context_(cc) {
  CHECK(node);
  CHECK(cc);
  is_source_ = node->IsSource();
  id_ = node->Id();
  if (is_source_) {
    layer_ = node->SourceLayer();
    order_ = node->SourceProcessOrder(cc);
  }
}

SchedulerQueue::Item::Item(CalculatorNode* node)
    : node_(node), context_(nullptr), opens_node_(true) {
  CHECK(node);
  is_source_ = node->IsSource();
  id_ = node->Id();
  if (is_source_) {
    layer_ = node->SourceLayer();
    order_ = Timestamp::Unstarted();
  }
}

bool SchedulerQueue::Item::operator<(const Item& that) const {
  if (opens_node_ != that.opens_node_) return that.opens_node_;
  if (opens_node_) return that.id_ < id_;
  if (is_source_ != that.is_source_) return is_source_;
  if (!is_source_) return id_ < that.id_;
  if (layer_ != that.layer_) return layer_ > that.layer_;
  if (order_ != that.order_) return order_ > that.order_;
  return id_ > that.id_;
}

SchedulerQueue::~SchedulerQueue() = default;

void SchedulerQueue::SetRunning(bool running) {
  std::lock_guard<std::mutex> lock(mutex_);
  run_count_ += running ? 1 : -1;
}

void SchedulerQueue::AddNode(CalculatorNode* node, CalculatorContext* cc) {
  if (shared_->error_recorded_) return;
  if (!node->TryToBeginScheduling()) {
    // Only a source may already be in flight; its request is dropped.
    CHECK(node->IsSource()) << node->DebugName();
    return;
  }
  AddItemToQueue(Item(node, cc));
}

void SchedulerQueue::AddNodeForOpen(CalculatorNode* node) {
  if (shared_->error_recorded_) return;
  AddItemToQueue(Item(node));
}

void SchedulerQueue::AddItemToQueue(Item&& item) {
  if (running_queue == this && kept_items != nullptr) {
    kept_items->push_back(std::move(item));
    return;
  }
  const CalculatorNode* node = item.Node();
  bool was_idle;
  int tasks_to_add = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    was_idle = IsIdle();
    queue_.push(std::move(item));
    ++num_tasks_to_add_;
    VLOG(4) << node->DebugName() << " was added to the scheduler queue.";
    tasks_to_add = GetTasksToSubmitToExecutor();
  }
  if (was_idle && on_idle_change_) on_idle_change_(false);
  SubmitTasks(tasks_to_add);
}

void SchedulerQueue::SubmitTasks(int count) {
  if (running_queue == this) {
    deferred_tasks += count;
    return;
  }
  for (int i = 0; i < count; ++i) executor_->AddTask(this);
}

int SchedulerQueue::PushKeptItemsLocked() {
  // The running item's own request is still pending, so the queue was not
  // idle: no idle change to report.
  for (Item& item : *kept_items) {
    VLOG(4) << item.Node()->DebugName()
            << " was added to the scheduler queue.";
    queue_.push(std::move(item));
    ++num_tasks_to_add_;
  }
  kept_items->clear();
  return GetTasksToSubmitToExecutor();
}

void SchedulerQueue::FlushDeferredTasks() {
  SchedulerQueue* queue = running_queue;
  if (queue == nullptr) return;
  if (kept_items != nullptr && !kept_items->empty()) {
    std::lock_guard<std::mutex> lock(queue->mutex_);
    deferred_tasks += queue->PushKeptItemsLocked();
  }
  if (deferred_tasks == 0) return;
  const int count = deferred_tasks;
  deferred_tasks = 0;
  for (int i = 0; i < count; ++i) queue->executor_->AddTask(queue);
}

int SchedulerQueue::GetTasksToSubmitToExecutor() {
  if (run_count_ <= 0) return 0;
  const int tasks_to_add = num_tasks_to_add_;
  num_tasks_to_add_ = 0;
  num_pending_tasks_ += tasks_to_add;
  return tasks_to_add;
}

void SchedulerQueue::SubmitWaitingTasksToExecutor() {
  int tasks_to_add;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_to_add = GetTasksToSubmitToExecutor();
  }
  for (int i = 0; i < tasks_to_add; ++i) executor_->AddTask(this);
}

bool SchedulerQueue::IsIdle() {
  VLOG(3) << "Scheduler queue empty: " << queue_.empty()
          << ", # of pending tasks: " << num_pending_tasks_;
  return queue_.empty() && num_pending_tasks_ == 0;
}

void SchedulerQueue::RunNextTask() {
  SchedulerQueue* const outer_queue = running_queue;
  const int outer_deferred = deferred_tasks;
  KeptItems* const outer_kept_items = kept_items;
  KeptItems items_kept_here;
  running_queue = this;
  deferred_tasks = 0;
  kept_items = &items_kept_here;
  CalculatorNode* node;
  CalculatorContext* cc;
  bool is_open_node;
  auto take = [&](const Item& item) {
    node = item.Node();
    cc = item.Context();
    is_open_node = item.IsOpenNode();
    CHECK(!node->Closed())
        << "Scheduled a node that was closed. This should not happen.";
  };
  // Takes the best item; the caller holds the mutex.
  auto take_item = [&]() {
    CHECK(!queue_.empty())
        << "Called RunNextTask when the queue is empty. This should not "
           "happen.";
    take(queue_.top());
    queue_.pop();
  };
  {
    std::lock_guard<std::mutex> lock(mutex_);
    take_item();
  }
  // Items run back to back are timed as one span, from the first one's
  // start to the last one's end (taking the next item included): the clock
  // is read where a span starts and ends, not twice for every item. The
  // span goes to the shared timer before this thread may let the queue go
  // idle, which may end the run and read it.
  int64_t mark = shared_->timer.Mark();
  int items = 0;
  while (true) {
    if (is_open_node) {
      OpenCalculatorNode(node);
    } else {
      RunCalculatorNode(node, cc);
    }
    ++items;
    // One kept-back request is this thread's to run; the others go to the
    // executor, so that other threads may take them. The item ends, its
    // kept items join the heap and the kept request takes its item in one
    // critical section: that request is still pending, so the queue is not
    // idle.
    if (items < kMaxItemsPerRequest &&
        (deferred_tasks > 0 || !kept_items->empty())) {
      int kept;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // One kept item that is at least as good as the heap's best, in a
        // running queue, would be pushed and popped at once: it is counted
        // as pushed and taken without passing through the heap.
        const bool direct =
            kept_items->size() == 1 && run_count_ > 0 &&
            (queue_.empty() || !((*kept_items)[0] < queue_.top()));
        if (direct) {
          VLOG(4) << (*kept_items)[0].Node()->DebugName()
                  << " was added to the scheduler queue.";
          ++num_tasks_to_add_;
          deferred_tasks += GetTasksToSubmitToExecutor();
        } else if (!kept_items->empty()) {
          deferred_tasks += PushKeptItemsLocked();
        }
        kept = deferred_tasks;
        if (kept > 0) {
          deferred_tasks = 0;
          --num_pending_tasks_;
          if (direct) {
            take((*kept_items)[0]);
            kept_items->clear();
          } else {
            take_item();
          }
        }
      }
      if (kept > 0) {
        if (kept > 1) {
          // An executor that runs tasks inline runs node calls here, timed
          // there: the span ends before and a new one starts after.
          shared_->timer.AddNodeTicks(shared_->timer.Mark() - mark);
          for (int i = 1; i < kept; ++i) executor_->AddTask(this);
          mark = shared_->timer.Mark();
        }
        continue;
      }
      // Paused: the items wait in the heap without requests.
    }
    shared_->timer.AddNodeTicks(shared_->timer.Mark() - mark);
    bool is_idle;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!kept_items->empty()) deferred_tasks += PushKeptItemsLocked();
      --num_pending_tasks_;
      is_idle = IsIdle();
    }
    // Going idle may unthrottle sources, whose requests are kept back too;
    // their items go into the heap at once, so that the scheduler sees the
    // queue busy again while it handles the idle state.
    if (is_idle && on_idle_change_) {
      kept_items = nullptr;
      on_idle_change_(true);
      kept_items = &items_kept_here;
    }
    const int kept = deferred_tasks;
    if (kept == 0) break;
    deferred_tasks = 0;
    const bool run_here = items < kMaxItemsPerRequest;
    for (int i = run_here ? 1 : 0; i < kept; ++i) executor_->AddTask(this);
    if (!run_here) break;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      take_item();
    }
    mark = shared_->timer.Mark();
  }
  running_queue = outer_queue;
  deferred_tasks = outer_deferred;
  kept_items = outer_kept_items;
}

void SchedulerQueue::OpenCalculatorNode(CalculatorNode* node) {
  VLOG(3) << "Opening " << node->DebugName();
  const absl::Status result = node->OpenNode();
  if (!result.ok()) {
    VLOG(3) << node->DebugName() << " had an error!";
    shared_->report_error_(result);
    return;
  }
  node->NodeOpened();
}

void SchedulerQueue::RunCalculatorNode(CalculatorNode* node,
                                       CalculatorContext* cc) {
  VLOG(3) << "Running " << node->DebugName();
  if (shared_->stop_sources_ && node->IsSource()) {
    // The graph is stopping its sources: close instead of processing.
    VLOG(4) << "Closing " << node->DebugName() << " due to StatusStop().";
    const absl::Status result =
        node->CloseNode(absl::OkStatus(), /*graph_run_ended=*/false);
    if (!result.ok()) {
      VLOG(3) << node->DebugName()
              << " had an error while closing due to StatusStop()!";
      shared_->report_error_(result);
    }
  } else {
    const absl::Status result = node->ProcessNode(cc);
    if (!result.ok()) {
      if (result == tool::StatusStop()) {
        // A source handles its own stop while processing.
        CHECK(!node->IsSource());
        shared_->stop_sources_ = true;
      } else {
        VLOG(3) << node->DebugName() << " had an error!";
        shared_->report_error_(result);
      }
    }
  }
  VLOG(4) << "Done running " << node->DebugName();
  node->EndScheduling();
}

void SchedulerQueue::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  num_pending_tasks_ = 0;
  num_tasks_to_add_ = 0;
  run_count_ = 0;
}

void SchedulerQueue::CleanupAfterRun() {
  bool was_idle;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    was_idle = IsIdle();
    // After termination every item left was never submitted.
    CHECK(num_pending_tasks_ == 0);
    CHECK(num_tasks_to_add_ == static_cast<int>(queue_.size()));
    num_tasks_to_add_ = 0;
    while (!queue_.empty()) queue_.pop();
  }
  if (!was_idle && on_idle_change_) on_idle_change_(true);
}

}  // namespace internal
}  // namespace plenthar
