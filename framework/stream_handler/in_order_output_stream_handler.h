// InOrderOutputStreamHandler: the default output stream handler. When a
// node runs invocations in parallel they may finish in any order; this
// handler still sends their outputs downstream in input-timestamp order.
// The thread that finds the handler idle propagates every completed
// invocation at the front of the line, and the pending task bound after
// them; threads finishing meanwhile only record their completion.

#ifndef FRAMEWORK_STREAM_HANDLER_IN_ORDER_OUTPUT_STREAM_HANDLER_H_
#define FRAMEWORK_STREAM_HANDLER_IN_ORDER_OUTPUT_STREAM_HANDLER_H_

#include <memory>

#include "framework/calculator_context.h"
#include "framework/output_stream_handler.h"

namespace plenthar {

class InOrderOutputStreamHandler : public OutputStreamHandler {
 public:
  InOrderOutputStreamHandler(
      std::shared_ptr<tool::TagMap> tag_map,
      CalculatorContextManager* calculator_context_manager,
      const ostrevin::OstrevinOptions& options,
      bool calculator_run_in_parallel)
      : OutputStreamHandler(std::move(tag_map), calculator_context_manager,
                            options, calculator_run_in_parallel) {}

 private:
  void PropagationLoop() ABSL_EXCLUSIVE_LOCKS_REQUIRED(timestamp_mutex_) final;

  // Propagates the front context's outputs and picks the next state.
  void PropagatePackets(CalculatorContext** calculator_context,
                        Timestamp* context_timestamp)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(timestamp_mutex_);
  // Propagates the task bound and picks the next state.
  void PropagationBound(CalculatorContext** calculator_context,
                        Timestamp* context_timestamp)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(timestamp_mutex_);
};

}  // namespace plenthar

#endif  // FRAMEWORK_STREAM_HANDLER_IN_ORDER_OUTPUT_STREAM_HANDLER_H_
