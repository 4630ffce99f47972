// OutputStreamHandler: a node's policy for moving what its calculator wrote
// into the node's output streams and on to the downstream input streams.
// It propagates after Open, after every Process or Close, and when the node
// learns a new input timestamp bound without running (outputs with a
// timestamp offset can then advance their bounds).
//
// A node that runs one invocation at a time propagates directly on the
// finishing thread. A node that runs invocations in parallel records
// completions; one thread at a time propagates, in input-timestamp order,
// through the derived class's PropagationLoop.

#ifndef FRAMEWORK_OUTPUT_STREAM_HANDLER_H_
#define FRAMEWORK_OUTPUT_STREAM_HANDLER_H_

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "framework/calculator_context_manager.h"
#include "framework/collection.h"
#include "framework/deps/registration.h"
#include "framework/ostrevin_options.pb.h"
#include "framework/output_stream_manager.h"
#include "framework/output_stream_shard.h"
#include "framework/timestamp.h"
#include "framework/tool/tag_map.h"

namespace plenthar {

class OutputStreamHandler {
 public:
  using OutputStreamManagerSet =
      internal::Collection<OutputStreamManager,
                           internal::CollectionStorage::kByPointer>;

  // `calculator_context_manager` must not be null.
  OutputStreamHandler(std::shared_ptr<tool::TagMap> tag_map,
                      CalculatorContextManager* calculator_context_manager,
                      const ostrevin::OstrevinOptions& options,
                      bool calculator_run_in_parallel);
  OutputStreamHandler(const OutputStreamHandler&) = delete;
  OutputStreamHandler& operator=(const OutputStreamHandler&) = delete;
  virtual ~OutputStreamHandler() = default;

  // Entry i points at flat_output_stream_managers[i]: the node's managers
  // lie contiguously in the graph's array. Always OK.
  absl::Status InitializeOutputStreamManagers(
      OutputStreamManager* flat_output_stream_managers);

  // Connects each shard to its stream's spec. Always OK.
  absl::Status SetupOutputShards(OutputStreamShardSet* output_shards);

  // Starts a run: the managers report errors to `error_callback`; pending
  // completions and the task bound are forgotten.
  void PrepareForRun(const std::function<void(absl::Status)>& error_callback)
      ABSL_LOCKS_EXCLUDED(timestamp_mutex_);

  // After the calculator's Open: propagates what Open emitted, then the
  // stream headers, and freezes headers and offsets.
  void Open(OutputStreamShardSet* output_shards);

  // Before an invocation: every shard starts empty at its stream's current
  // bound and closed state.
  void PrepareOutputs(Timestamp input_timestamp,
                      OutputStreamShardSet* output_shards);

  // The node found itself not ready with a new input bound: streams with an
  // offset may advance their bounds.
  void UpdateTaskTimestampBound(Timestamp timestamp)
      ABSL_LOCKS_EXCLUDED(timestamp_mutex_);

  // After an invocation at `input_timestamp`.
  void PostProcess(Timestamp input_timestamp)
      ABSL_LOCKS_EXCLUDED(timestamp_mutex_);

  // Closes every stream; with shards, their contents leave first with the
  // bound Done. Null shards (at clean-up) just close the streams.
  void Close(OutputStreamShardSet* output_shards);

  // The first output stream's name, or "" without outputs.
  std::string FirstStreamName() const;

  int NumOutputStreams() const { return output_stream_managers_.NumEntries(); }
  const OutputStreamManagerSet& OutputStreams() const {
    return output_stream_managers_;
  }
  OutputStreamManagerSet& OutputStreams() { return output_stream_managers_; }
  const std::shared_ptr<tool::TagMap>& TagMap() const {
    return output_stream_managers_.TagMap();
  }

 protected:
  enum PropagationState {
    kIdle = 0,
    kPropagatingPackets = 1,
    kPropagatingBound = 2,
    kPropagationPending = 3,
  };

  // Propagates completed invocations and task bounds while there is work;
  // entered and left with the timestamp mutex held and the state kIdle.
  virtual void PropagationLoop()
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(timestamp_mutex_) = 0;

  // Hands each open stream's shard to its manager with the bound computed
  // for `input_timestamp`; a shard the calculator closed closes its stream.
  void PropagateOutputPackets(Timestamp input_timestamp,
                              OutputStreamShardSet* output_shards);

  // Sends input_bound + offset to the mirrors of every open stream with an
  // offset whose bound is lower; only for a range value.
  void TryPropagateTimestampBound(Timestamp input_bound);

  OutputStreamManagerSet output_stream_managers_;
  CalculatorContextManager* const calculator_context_manager_;
  const ostrevin::OstrevinOptions options_;
  const bool calculator_run_in_parallel_;

  absl::Mutex timestamp_mutex_;
  std::set<Timestamp> completed_input_timestamps_
      ABSL_GUARDED_BY(timestamp_mutex_);
  Timestamp task_timestamp_bound_ ABSL_GUARDED_BY(timestamp_mutex_) =
      Timestamp::Unset();
  PropagationState propagation_state_ ABSL_GUARDED_BY(timestamp_mutex_) =
      kIdle;
};

using OutputStreamHandlerRegistry = GlobalFactoryRegistry<
    std::unique_ptr<OutputStreamHandler>, std::shared_ptr<tool::TagMap>,
    CalculatorContextManager*, const ostrevin::OstrevinOptions&, bool>;

}  // namespace plenthar

// Registers an output stream handler class under its own name for the life
// of the process; its constructor takes the registry's four arguments.
#define REGISTER_OUTPUT_STREAM_HANDLER(name)                                  \
  static ::plenthar::RegistrationToken ow_output_stream_handler_token_##name = \
      ::plenthar::OutputStreamHandlerRegistry::Register(                      \
          #name,                                                              \
          [](std::shared_ptr<::plenthar::tool::TagMap> tag_map,               \
             ::plenthar::CalculatorContextManager* cc_manager,                \
             const ::ostrevin::OstrevinOptions& options, bool parallel) {     \
            return std::unique_ptr<::plenthar::OutputStreamHandler>(          \
                new name(std::move(tag_map), cc_manager, options, parallel)); \
          })

#endif  // FRAMEWORK_OUTPUT_STREAM_HANDLER_H_
