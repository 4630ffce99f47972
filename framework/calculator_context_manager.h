// CalculatorContextManager: owns the calculator contexts of one node. Every
// node has a default context (Open, Close, source nodes, and every
// invocation of a node that runs one invocation at a time). A node that may
// run several invocations at once gets one context per input timestamp in
// flight; retired contexts wait in an idle pool and are handed out again,
// oldest retired first.

#ifndef FRAMEWORK_CALCULATOR_CONTEXT_MANAGER_H_
#define FRAMEWORK_CALCULATOR_CONTEXT_MANAGER_H_

#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "framework/calculator_context.h"
#include "framework/calculator_state.h"
#include "framework/timestamp.h"
#include "framework/tool/tag_map.h"

namespace plenthar {

class CalculatorContextManager {
 public:
  // Connects a new context's shards to the node's streams.
  using SetupShardsCallback = std::function<absl::Status(CalculatorContext*)>;

  CalculatorContextManager() = default;
  CalculatorContextManager(const CalculatorContextManager&) = delete;
  CalculatorContextManager& operator=(const CalculatorContextManager&) =
      delete;

  // Once, when the node is initialised; `calculator_state` must not be null.
  void Initialize(CalculatorState* calculator_state,
                  std::shared_ptr<tool::TagMap> input_tag_map,
                  std::shared_ptr<tool::TagMap> output_tag_map,
                  bool calculator_run_in_parallel);

  // At every run start: makes a fresh default context and returns the
  // callback's status for it.
  absl::Status PrepareForRun(SetupShardsCallback setup_shards_callback);

  // At every run end: destroys every context, default, active and idle.
  void CleanupAfterRun() ABSL_LOCKS_EXCLUDED(contexts_mutex_);

  // Between PrepareForRun and CleanupAfterRun.
  bool HasDefaultCalculatorContext() const {
    return default_context_ != nullptr;
  }
  CalculatorContext* GetDefaultCalculatorContext() const;

  // The graph's profiler that every context of the node reports to, or
  // null; fixed from Initialize on.
  ProfilingContext* GetProfilingContext() const {
    return calculator_state_ == nullptr
               ? nullptr
               : calculator_state_->GetSharedProfilingContext().get();
  }

  // The context for a new invocation at `input_timestamp`: the default
  // context unless the node runs in parallel; otherwise an idle context, or
  // a new one. Two invocations in flight at one timestamp are fatal.
  CalculatorContext* PrepareCalculatorContext(Timestamp input_timestamp)
      ABSL_LOCKS_EXCLUDED(contexts_mutex_);

  // Parallel nodes only: the active context with the smallest timestamp.
  CalculatorContext* GetFrontCalculatorContext(Timestamp* context_timestamp)
      ABSL_LOCKS_EXCLUDED(contexts_mutex_);

  // Moves the active context with the smallest timestamp to the back of the
  // idle pool.
  void RecycleCalculatorContext() ABSL_LOCKS_EXCLUDED(contexts_mutex_);

  // Always false for a node that runs one invocation at a time.
  bool HasActiveContexts() ABSL_LOCKS_EXCLUDED(contexts_mutex_);

  void PushInputTimestampToContext(CalculatorContext* calculator_context,
                                   Timestamp input_timestamp);
  void PopInputTimestampFromContext(CalculatorContext* calculator_context);
  void SetGraphStatusInContext(CalculatorContext* calculator_context,
                               const absl::Status& status);
  int NumberOfContextTimestamps(const CalculatorContext* calculator_context);

 private:
  std::unique_ptr<CalculatorContext> NewContext() const;

  CalculatorState* calculator_state_ = nullptr;
  std::shared_ptr<tool::TagMap> input_tag_map_;
  std::shared_ptr<tool::TagMap> output_tag_map_;
  bool calculator_run_in_parallel_ = false;
  SetupShardsCallback setup_shards_callback_;
  std::unique_ptr<CalculatorContext> default_context_;

  absl::Mutex contexts_mutex_;
  std::map<Timestamp, std::unique_ptr<CalculatorContext>> active_contexts_
      ABSL_GUARDED_BY(contexts_mutex_);
  std::deque<std::unique_ptr<CalculatorContext>> idle_contexts_
      ABSL_GUARDED_BY(contexts_mutex_);
};

}  // namespace plenthar

#endif  // FRAMEWORK_CALCULATOR_CONTEXT_MANAGER_H_
