// InputStreamHandler: a node's policy for deciding when it can run and with
// which packets. It holds the node's input stream managers, receives the
// packets, bounds and headers sent to them, tells the node when its
// readiness may have changed, and on request turns readiness into
// calculator invocations: it prepares a context, fills the context's input
// set with the packets of one input timestamp and hands it to the node.
//
// Derived handlers decide readiness (GetNodeReadiness) and what goes into an
// input set (FillInputSet), usually with SyncSets, groups of streams whose
// packets are aligned by timestamp.

#ifndef FRAMEWORK_INPUT_STREAM_HANDLER_H_
#define FRAMEWORK_INPUT_STREAM_HANDLER_H_

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "framework/calculator_context.h"
#include "framework/collection.h"
#include "framework/collection_item_id.h"
#include "framework/deps/registration.h"
#include "framework/input_stream_manager.h"
#include "framework/input_stream_shard.h"
#include "framework/ostrevin_options.pb.h"
#include "framework/packet.h"
#include "framework/profiler/trace_event.h"
#include "framework/timestamp.h"
#include "framework/tool/tag_map.h"

namespace plenthar {

class CalculatorContextManager;
class GraphProfiler;

enum class NodeReadiness {
  kNotReady = 0,
  kReadyForProcess = 1,
  kReadyForClose = 2,
};

class InputStreamHandler {
 public:
  using InputStreamManagerSet =
      internal::Collection<InputStreamManager,
                           internal::CollectionStorage::kByPointer>;

  InputStreamHandler(std::shared_ptr<tool::TagMap> tag_map,
                     CalculatorContextManager* calculator_context_manager,
                     const ostrevin::OstrevinOptions& options,
                     bool calculator_run_in_parallel);
  InputStreamHandler(const InputStreamHandler&) = delete;
  InputStreamHandler& operator=(const InputStreamHandler&) = delete;
  virtual ~InputStreamHandler() = default;

  // Entry i points at flat_input_stream_managers[i]: the node's managers lie
  // contiguously in the graph's array. Always OK.
  absl::Status InitializeInputStreamManagers(
      InputStreamManager* flat_input_stream_managers);
  InputStreamManager* GetInputStreamManager(CollectionItemId id);

  // Connects the shards of a new context: each gets its stream's name and a
  // copy of its header.
  absl::Status SetupInputShards(InputStreamShardSet* input_shards);
  // Copies the stream headers into the shards again.
  void UpdateInputShardHeaders(InputStreamShardSet* input_shards);

  // (stream name, queue size) per stream.
  std::vector<std::pair<std::string, int>> GetMonitoringInfo();

  void SetQueueSizeCallbacks(
      InputStreamManager::QueueSizeCallback becomes_full_callback,
      InputStreamManager::QueueSizeCallback becomes_not_full_callback);
  void SetMaxQueueSize(int max_queue_size);
  void SetMaxQueueSize(CollectionItemId id, int max_queue_size);
  // Calls every input stream's drain watch that is set.
  void ReleaseDrainWatches();

  // Starts a run with the node's callbacks: `headers_ready_callback` once
  // every stream that is not a back edge has its header,
  // `notification_callback` whenever readiness may have changed,
  // `schedule_callback` with each prepared invocation, `error_callback`
  // with every stream error.
  virtual void PrepareForRun(
      std::function<void()> headers_ready_callback,
      std::function<void()> notification_callback,
      std::function<void(CalculatorContext*)> schedule_callback,
      std::function<void(absl::Status)> error_callback);

  // From the upstream side; errors go to the error callback.
  void SetHeader(CollectionItemId id, const Packet& header);
  virtual void AddPackets(CollectionItemId id, const std::list<Packet>& packets);
  virtual void MovePackets(CollectionItemId id, std::list<Packet>* packets);
  void SetNextTimestampBound(CollectionItemId id, Timestamp bound);

  // Schedules up to `max_allowance` invocations through the schedule
  // callback; returns whether any was scheduled. When the node is not
  // ready, `input_bound` receives the bound of the inputs it waits for
  // (Unset otherwise).
  bool ScheduleInvocations(int max_allowance, Timestamp* input_bound);
  // After ScheduleInvocations: whether the node can be ready again only
  // after its next notification, and its readiness check would until then
  // have nothing to report but its unchanged input bound. Handlers that do
  // not know say false.
  bool QuietUntilNotified() const { return quiet_until_notified_; }

  // Whether this run's events are traced: the graph's profiler has a
  // tracer. Events are made only then; without a tracer the profiler would
  // drop them.
  bool Tracing() const;

  // Around each Process: with late preparation the input set is filled
  // here; afterwards the context's oldest timestamp and the shards' first
  // packets go.
  void FinalizeInputSet(Timestamp input_timestamp,
                        InputStreamShardSet* input_set);
  void ClearCurrentInputs(CalculatorContext* calculator_context);

  // Closes every stream.
  void Close();

  int NumInputStreams() const { return input_stream_managers_.NumEntries(); }
  const std::shared_ptr<tool::TagMap>& TagMap() const {
    return input_stream_managers_.TagMap();
  }
  // Headers still missing in this run.
  int UnsetHeaderCount() const {
    return unset_header_count_.load(std::memory_order_relaxed);
  }

  // "no input streams", "input stream: <a>" or "input streams: <a,b>".
  std::string DebugStreamNames() const;

  // Input sets collected into one invocation; combinations with parallel
  // execution or late preparation are programming errors.
  void SetBatchSize(int batch_size);
  void SetLatePreparation(bool late_preparation);
  void SetProcessTimestampBounds(bool process_ts) {
    process_timestamp_bounds_ = process_ts;
  }
  bool ProcessTimestampBounds() const { return process_timestamp_bounds_; }

  // A group of streams aligned by timestamp.
  class SyncSet {
   public:
    SyncSet(InputStreamHandler* input_stream_handler,
            std::vector<CollectionItemId> stream_ids);

    // Forgets the last processed timestamp.
    void PrepareForRun();
    // Ready for process at the smallest packet timestamp once it lies below
    // the bound of every empty stream (with timestamp bounds processed, also
    // at each newly settled timestamp); ready for close when every stream
    // is done.
    NodeReadiness GetReadiness(Timestamp* min_stream_timestamp);
    // For a set of one stream whose handler does not process timestamp
    // bounds: GetReadiness and, when ready for process, the stream's packet
    // of that timestamp taken as FillInputSet would take it, under one lock
    // of the stream. `quiet` receives whether the set cannot be ready again
    // before the stream's next notification: its queue is empty and its
    // bound short of Done.
    NodeReadiness GetReadinessAndTake(Timestamp* min_stream_timestamp,
                                      Packet* packet, bool* stream_is_done,
                                      bool* quiet);
    Timestamp LastProcessed() const { return last_processed_ts_; }
    // The smallest oldest-packet timestamp, Done when all streams are empty.
    Timestamp MinPacketTimestamp() const;
    // Takes each stream's packet at `input_timestamp` (or an empty packet
    // carrying the settled bound) into its shard.
    void FillInputSet(Timestamp input_timestamp,
                      InputStreamShardSet* input_set);
    // Gives each shard an empty packet one below its stream's oldest packet
    // or bound; nothing is taken from the queues.
    void FillInputBounds(InputStreamShardSet* input_set) const;

   private:
    InputStreamHandler* const input_stream_handler_;
    const std::vector<CollectionItemId> stream_ids_;
    Timestamp last_processed_ts_ = Timestamp::Unset();
  };

  // The node's readiness; `min_stream_timestamp` receives the timestamp to
  // run at, or the bound when not ready.
  virtual NodeReadiness GetNodeReadiness(Timestamp* min_stream_timestamp) = 0;
  // Fills `input_set` with the packets of `input_timestamp`.
  virtual void FillInputSet(Timestamp input_timestamp,
                            InputStreamShardSet* input_set) = 0;

 protected:
  // Hands a trace event to the profiler of the node's default context.
  void LogTraceEvent(const TraceEvent& event);
  // A packet-queued trace for the last of `packets` on stream `id`.
  void LogPacketQueued(CollectionItemId id, const std::list<Packet>& packets);

  static void AddPacketToShard(InputStreamShard* shard, Packet&& value,
                               bool is_done) {
    shard->AddPacket(std::move(value), is_done);
  }

  InputStreamManagerSet input_stream_managers_;
  CalculatorContextManager* const calculator_context_manager_;
  const ostrevin::OstrevinOptions options_;
  const bool calculator_run_in_parallel_;
  bool prepared_context_for_close_ = false;

  std::function<void()> headers_ready_callback_;
  std::function<void()> notification_;
  std::function<void(CalculatorContext*)> schedule_callback_;
  std::function<void(absl::Status)> error_callback_;

  // The graph's profiler, or null; taken at each run's start.
  GraphProfiler* profiler_ = nullptr;
  // See QuietUntilNotified(); set by a handler's readiness check.
  bool quiet_until_notified_ = false;

  bool late_preparation_ = false;
  int batch_size_ = 1;
  bool process_timestamp_bounds_ = false;
  std::atomic<int> unset_header_count_{0};
};

using InputStreamHandlerRegistry = GlobalFactoryRegistry<
    std::unique_ptr<InputStreamHandler>, std::shared_ptr<tool::TagMap>,
    CalculatorContextManager*, const ostrevin::OstrevinOptions&, bool>;

}  // namespace plenthar

// Registers an input stream handler class under its own name for the life
// of the process; its constructor takes the registry's four arguments.
#define REGISTER_INPUT_STREAM_HANDLER(name)                                  \
  static ::plenthar::RegistrationToken ow_input_stream_handler_token_##name = \
      ::plenthar::InputStreamHandlerRegistry::Register(                      \
          #name,                                                             \
          [](std::shared_ptr<::plenthar::tool::TagMap> tag_map,              \
             ::plenthar::CalculatorContextManager* cc_manager,               \
             const ::ostrevin::OstrevinOptions& options, bool parallel) {    \
            return std::unique_ptr<::plenthar::InputStreamHandler>(          \
                new name(std::move(tag_map), cc_manager, options, parallel)); \
          })

#endif  // FRAMEWORK_INPUT_STREAM_HANDLER_H_
