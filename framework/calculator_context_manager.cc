/*
 * Creates, hands out and reuses the contexts of one node. Initialize comes first, then each run
 * goes from PrepareForRun to CleanupAfterRun. A serial node works on the default context
 * throughout. For a parallel node, PrepareCalculatorContext files a context under its timestamp,
 * GetFrontCalculatorContext finds the earliest, and RecycleCalculatorContext moves it to the idle
 * pool. The mutex guards those two containers, not the contexts themselves.
 */
#include "framework/calculator_context_manager.h"

#include <utility>

#include "base/logging.h"
#include "framework/deps/map_util.h"

namespace plenthar {

void CalculatorContextManager::Initialize(
    CalculatorState* calculator_state,
    std::shared_ptr<tool::TagMap> input_tag_map,
    std::shared_ptr<tool::TagMap> output_tag_map,
    bool calculator_run_in_parallel) {
  CHECK(calculator_state);
  calculator_state_ = calculator_state;
  input_tag_map_ = std::move(input_tag_map);
  output_tag_map_ = std::move(output_tag_map);
  calculator_run_in_parallel_ = calculator_run_in_parallel;
}

std::unique_ptr<CalculatorContext> CalculatorContextManager::NewContext()
    const {
  // The tag maps are passed as shared pointers and kept, since this runs again for each further
  // context.
  return std::make_unique<CalculatorContext>(calculator_state_, input_tag_map_,
                                             output_tag_map_);
}

absl::Status CalculatorContextManager::PrepareForRun(
    SetupShardsCallback setup_shards_callback) {
  // Kept beyond this call because parallel invocations may need more contexts later in the run,
  // and their shards are connected by the same callback.
  setup_shards_callback_ = std::move(setup_shards_callback);
  default_context_ = NewContext();
  return setup_shards_callback_(default_context_.get());
}

void CalculatorContextManager::CleanupAfterRun() {
  default_context_.reset();
  absl::MutexLock lock(&contexts_mutex_);
  active_contexts_.clear();
  idle_contexts_.clear();
}

CalculatorContext* CalculatorContextManager::GetDefaultCalculatorContext()
    const {
  CHECK(default_context_.get());
  return default_context_.get();
}

CalculatorContext* CalculatorContextManager::PrepareCalculatorContext(
    Timestamp input_timestamp) {
  // A serial node ignores the timestamp and takes no lock.
  if (!calculator_run_in_parallel_) return GetDefaultCalculatorContext();
  absl::MutexLock lock(&contexts_mutex_);
  CHECK(!::plenthar::ContainsKey(active_contexts_, input_timestamp))
      << "Multiple invocations with the same timestamps are not allowed with "
         "parallel execution, input_timestamp = "
      << input_timestamp;
  if (!idle_contexts_.empty()) {
    // Its shards stay connected from when it was made.
    std::unique_ptr<CalculatorContext>& slot =
        active_contexts_[input_timestamp];
    // Indexing has just inserted an empty entry for the timestamp; the context must move into it
    // before pop_front drops the emptied front element.
    slot = std::move(idle_contexts_.front());
    idle_contexts_.pop_front();
    return slot.get();
  }
  std::unique_ptr<CalculatorContext> new_context = NewContext();
  // The callback runs with contexts_mutex_ held, and absl::Mutex is not reentrant, so it must not
  // call a method here that takes the lock.
  const absl::Status status = setup_shards_callback_(new_context.get());
  // Only a pointer is returned, so a setup failure has no way back to the caller and is fatal.
  LOG_IF(FATAL, !status.ok())
      << "Check failed: ::util::OkStatus() == "
         "(setup_shards_callback_(new_context.get())) "
      << status;
  // Taken before the move below, which leaves new_context null.
  CalculatorContext* context = new_context.get();
  active_contexts_[input_timestamp] = std::move(new_context);
  return context;
}

CalculatorContext* CalculatorContextManager::GetFrontCalculatorContext(
    Timestamp* context_timestamp) {
  CHECK(calculator_run_in_parallel_);
  absl::MutexLock lock(&contexts_mutex_);
  CHECK(!active_contexts_.empty());
  // std::map keeps its keys sorted, so begin() is the smallest timestamp: with 30 and 10 in flight
  // this is 10, whichever was prepared first.
  auto front = active_contexts_.begin();
  *context_timestamp = front->first;
  return front->second.get();
}

void CalculatorContextManager::RecycleCalculatorContext() {
  absl::MutexLock lock(&contexts_mutex_);
  CHECK(!active_contexts_.empty());
  auto front = active_contexts_.begin();
  // Moving the context out first keeps it alive; erasing the entry while it still owned the
  // context would destroy it. Timestamps still queued in the context go along with it.
  idle_contexts_.push_back(std::move(front->second));
  active_contexts_.erase(front);
}

bool CalculatorContextManager::HasActiveContexts() {
  if (!calculator_run_in_parallel_) return false;
  absl::MutexLock lock(&contexts_mutex_);
  return !active_contexts_.empty();
}

void CalculatorContextManager::PushInputTimestampToContext(
    CalculatorContext* calculator_context, Timestamp input_timestamp) {
  // This and the helpers below act on the given context without taking the lock.
  CHECK(calculator_context);
  calculator_context->PushInputTimestamp(input_timestamp);
}

void CalculatorContextManager::PopInputTimestampFromContext(
    CalculatorContext* calculator_context) {
  CHECK(calculator_context);
  calculator_context->PopInputTimestamp();
}

void CalculatorContextManager::SetGraphStatusInContext(
    CalculatorContext* calculator_context, const absl::Status& status) {
  CHECK(calculator_context);
  calculator_context->SetGraphStatus(status);
}

int CalculatorContextManager::NumberOfContextTimestamps(
    const CalculatorContext* calculator_context) {
  CHECK(calculator_context);
  return calculator_context->NumberOfTimestamps();
}

}  // namespace plenthar
