// DefaultInputStreamHandler: aligns all input streams of a node by
// timestamp. The node runs at a timestamp once every stream either holds
// its packet for that timestamp or has a bound above it, so each invocation
// sees, per stream, the packet at exactly that timestamp or an empty one.
// The options extension DefaultInputStreamHandlerOptions may ask for
// several input sets per invocation (batch_size).

#ifndef FRAMEWORK_STREAM_HANDLER_DEFAULT_INPUT_STREAM_HANDLER_H_
#define FRAMEWORK_STREAM_HANDLER_DEFAULT_INPUT_STREAM_HANDLER_H_

#include <functional>
#include <memory>

#include "framework/input_stream_handler.h"

namespace plenthar {

class DefaultInputStreamHandler : public InputStreamHandler {
 public:
  DefaultInputStreamHandler(
      std::shared_ptr<tool::TagMap> tag_map,
      CalculatorContextManager* calculator_context_manager,
      const ostrevin::OstrevinOptions& options,
      bool calculator_run_in_parallel);

  void PrepareForRun(
      std::function<void()> headers_ready_callback,
      std::function<void()> notification_callback,
      std::function<void(CalculatorContext*)> schedule_callback,
      std::function<void(absl::Status)> error_callback) override;

  NodeReadiness GetNodeReadiness(Timestamp* min_stream_timestamp) override;
  void FillInputSet(Timestamp input_timestamp,
                    InputStreamShardSet* input_set) override;

 private:
  // A node with one input stream whose invocations are filled at once and
  // do not see timestamp bounds: readiness and taking the packet are one
  // step on the stream, and the packet waits here for FillInputSet, which
  // follows in the same scheduling round.
  bool TakesWhenReady() const {
    return NumInputStreams() == 1 && !process_timestamp_bounds_ &&
           !late_preparation_;
  }

  SyncSet sync_set_;
  // The packet taken by the last readiness check, for FillInputSet; only
  // the node's scheduling loop touches these.
  bool has_taken_ = false;
  Packet taken_;
  bool taken_stream_is_done_ = false;
};

}  // namespace plenthar

#endif  // FRAMEWORK_STREAM_HANDLER_DEFAULT_INPUT_STREAM_HANDLER_H_
