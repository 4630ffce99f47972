// The node invocations ready to run on one executor.
//
// For every item it accepts while running, the queue asks its executor once
// to run "the next task of this queue"; only when a thread gets to that
// request does the queue pick its best item. Which node runs is therefore
// decided at execution time: open items first (smaller node id first), then
// non-source items (larger node id first), then source items (lower source
// layer, then earlier source process order, then smaller node id). Items
// that arrive while the queue is not running are held and submitted
// together later, so a whole group competes by priority.

#ifndef FRAMEWORK_SCHEDULER_QUEUE_H_
#define FRAMEWORK_SCHEDULER_QUEUE_H_

#include <functional>
#include <mutex>
#include <queue>
#include <vector>

#include "framework/calculator_context.h"
#include "framework/executor.h"
#include "framework/scheduler_shared.h"
#include "framework/timestamp.h"

namespace plenthar {

class CalculatorNode;

namespace internal {

class SchedulerQueue : public TaskQueue {
 public:
  // One pending invocation: opening a node, or one Process call with a
  // prepared context.
  class Item {
   public:
    // A process item; both must be non-null.
    Item(CalculatorNode* node, CalculatorContext* cc);
    // An open item.
    explicit Item(CalculatorNode* node);

    CalculatorNode* Node() const { return node_; }
    CalculatorContext* Context() const { return context_; }
    bool IsOpenNode() const { return opens_node_; }
    int Id() const { return id_; }
    int Layer() const { return layer_; }
    bool IsSource() const { return is_source_; }

    // True when this item runs after `that`.
    bool operator<(const Item& that) const;

   private:
    Timestamp order_;
    CalculatorNode* node_;
    CalculatorContext* context_;
    int id_ = 0;
    int layer_ = 0;
    bool is_source_ = false;
    bool opens_node_ = false;
  };

  explicit SchedulerQueue(SchedulerShared* shared) : shared_(shared) {}
  ~SchedulerQueue() override;

  // Set once before the run.
  void SetExecutor(Executor* executor) { executor_ = executor; }
  // Called with false when the queue stops being idle and with true when it
  // becomes idle, without the queue's mutex held.
  void SetIdleCallback(std::function<void(bool)> idle_callback) {
    on_idle_change_ = std::move(idle_callback);
  }

  // Raises (true) or lowers (false) the running count; the queue submits
  // run requests only while it is positive.
  void SetRunning(bool running);

  // Queues a Process invocation of `node` with `cc`.
  void AddNode(CalculatorNode* node, CalculatorContext* cc);
  // Queues the opening of `node`.
  void AddNodeForOpen(CalculatorNode* node);

  // Submits one run request per held item when the queue is running.
  void SubmitWaitingTasksToExecutor();
  // Moves the held items to the submitted ones when running; returns how
  // many were moved. The caller holds the mutex.
  int GetTasksToSubmitToExecutor();

  // The caller holds the mutex.
  bool IsIdle();

  // Runs the best item; called by executor threads. Items that the item's
  // own framework work adds to this queue (the next node of a chain, the
  // node itself again) and their run requests are kept back while the item
  // runs: when it is over they join the heap, one request runs next on
  // this thread and the others are submitted, so the next node of a chain
  // costs no executor round trip, wakes no other thread and takes the
  // queue's lock once. Before any calculator or observer code runs,
  // FlushDeferredTasks() queues and submits what was kept back, so code
  // that waits for other nodes never waits for this thread.
  void RunNextTask() override;

  // Queues the items and submits the run requests kept back by the item
  // running on this thread, if any.
  static void FlushDeferredTasks();

  // Before each run.
  void Reset();
  // After the run ended: drops what was never submitted.
  void CleanupAfterRun();

 private:
  // Queues `item`; an item added by this queue's running item is kept
  // back until that item ends or flushes its requests.
  void AddItemToQueue(Item&& item);
  // Puts this thread's kept items into the heap; returns the run requests
  // to hand out for them. The caller holds the mutex.
  int PushKeptItemsLocked();
  // Hands `count` run requests to the executor, or keeps them back while
  // an item of this queue runs on this thread.
  void SubmitTasks(int count);
  void OpenCalculatorNode(CalculatorNode* node);
  void RunCalculatorNode(CalculatorNode* node, CalculatorContext* cc);

  Executor* executor_ = nullptr;
  std::function<void(bool)> on_idle_change_;

  // Guards the run count, the two task counts and the heap.
  std::mutex mutex_;
  int run_count_ = 0;
  int num_pending_tasks_ = 0;
  int num_tasks_to_add_ = 0;
  std::priority_queue<Item> queue_;

  SchedulerShared* const shared_;
};

}  // namespace internal
}  // namespace plenthar

#endif  // FRAMEWORK_SCHEDULER_QUEUE_H_
