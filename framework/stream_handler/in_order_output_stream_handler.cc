/*
 * Drains finished invocations through a small state machine guarded by timestamp_mutex_.
 * PropagationLoop chooses a starting state and then runs PropagatePackets or PropagationBound
 * until the state is kIdle. Both helpers release the mutex around the downstream call and choose
 * the next state after retaking it, so completions recorded meanwhile are handled by the same
 * loop.
 */
#include "framework/stream_handler/in_order_output_stream_handler.h"

#include "base/logging.h"

namespace plenthar {

REGISTER_OUTPUT_STREAM_HANDLER(InOrderOutputStreamHandler);

void InOrderOutputStreamHandler::PropagationLoop() {
  CHECK(propagation_state_ == kIdle);
  Timestamp context_timestamp;
  CalculatorContext* calculator_context = nullptr;
  if (!calculator_context_manager_->HasActiveContexts()) {
    propagation_state_ = kPropagatingBound;
  } else {
    calculator_context = calculator_context_manager_->GetFrontCalculatorContext(
        &context_timestamp);
    // Nothing has completed, so the front invocation is still running; the state stays kIdle.
    if (completed_input_timestamps_.empty()) return;
    const Timestamp completed_timestamp = *completed_input_timestamps_.begin();
    if (context_timestamp != completed_timestamp) {
      // An earlier invocation is still running; its finishing thread
      // propagates.
      CHECK(context_timestamp < completed_timestamp);
      return;
    }
    propagation_state_ = kPropagatingPackets;
  }

  while (propagation_state_ != kIdle) {
    if (propagation_state_ == kPropagatingPackets) {
      PropagatePackets(&calculator_context, &context_timestamp);
    } else {
      CHECK(kPropagatingBound == propagation_state_);
      PropagationBound(&calculator_context, &context_timestamp);
    }
  }
}

void InOrderOutputStreamHandler::PropagatePackets(
    CalculatorContext** calculator_context, Timestamp* context_timestamp) {
  // Other threads can record completions during this call; the state is not kIdle, so none of them
  // may enter the loop.
  timestamp_mutex_.Unlock();
  PropagateOutputPackets(*context_timestamp, &(*calculator_context)->Outputs());
  calculator_context_manager_->RecycleCalculatorContext();
  timestamp_mutex_.Lock();
  completed_input_timestamps_.erase(completed_input_timestamps_.begin());
  if (!completed_input_timestamps_.empty() ||
      calculator_context_manager_->HasActiveContexts()) {
    *calculator_context = calculator_context_manager_->GetFrontCalculatorContext(
        context_timestamp);
    if (!completed_input_timestamps_.empty() &&
        *completed_input_timestamps_.begin() == *context_timestamp) {
      return;  // The next front invocation has finished too.
    }
    propagation_state_ = kIdle;
    return;
  }
  // With 3 just sent the stream already allows 4, so a task bound of 4 adds nothing, while 10
  // needs a pass of its own.
  if (context_timestamp->NextAllowedInStream() < task_timestamp_bound_) {
    propagation_state_ = kPropagatingBound;
  } else {
    propagation_state_ = kIdle;
  }
}

void InOrderOutputStreamHandler::PropagationBound(
    CalculatorContext** calculator_context, Timestamp* context_timestamp) {
  // Copied under the lock because the bound can rise during the unlocked call; the last CHECK
  // compares against this copy.
  const Timestamp bound_to_propagate = task_timestamp_bound_;
  timestamp_mutex_.Unlock();
  TryPropagateTimestampBound(bound_to_propagate);
  timestamp_mutex_.Lock();
  if (propagation_state_ == kPropagatingBound) {
    propagation_state_ = kIdle;
    return;
  }
  // Another thread changed the state while the mutex was free, so there is new work: a context or
  // a higher bound.
  CHECK(propagation_state_ == kPropagationPending);
  if (calculator_context_manager_->HasActiveContexts()) {
    *calculator_context = calculator_context_manager_->GetFrontCalculatorContext(
        context_timestamp);
    if (!completed_input_timestamps_.empty() &&
        *completed_input_timestamps_.begin() == *context_timestamp) {
      propagation_state_ = kPropagatingPackets;
    } else {
      propagation_state_ = kIdle;
    }
  } else {
    CHECK(bound_to_propagate < task_timestamp_bound_);
    propagation_state_ = kPropagatingBound;
  }
}

}  // namespace plenthar
