/*
 * Turns the state of a node's input queues into calculator invocations. Upstream calls pass
 * packets, bounds and headers to the stream managers, which report through a flag whether the node
 * should be notified, while errors leave through the error callback. ScheduleInvocations then asks
 * the derived handler for readiness, fills a context's shards and hands the context to the
 * schedule callback; SyncSet supplies the timestamp alignment a handler can build on.
 * InitializeInputStreamManagers must come first, because the stream loops work through the
 * pointers it stores. PrepareForRun must precede each run, because it installs the callbacks and
 * resets the header count and the close flag.
 */
#include "framework/input_stream_handler.h"

#include <algorithm>
#include <utility>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/substitute.h"
#include "base/logging.h"
#include "framework/calculator_context_manager.h"
#include "framework/profiler/graph_profiler.h"
#include "util/task/ret_check.h"

namespace plenthar {

// The context manager is not owned and may be null, in which case PrepareForRun leaves the
// profiler null as well. ScheduleInvocations and ClearCurrentInputs dereference it without a test,
// so they need a handler that has one.
InputStreamHandler::InputStreamHandler(
    std::shared_ptr<tool::TagMap> tag_map,
    CalculatorContextManager* calculator_context_manager,
    const ostrevin::OstrevinOptions& options, bool calculator_run_in_parallel)
    : input_stream_managers_(std::move(tag_map)),
      calculator_context_manager_(calculator_context_manager),
      options_(options),
      calculator_run_in_parallel_(calculator_run_in_parallel) {}

// Stores addresses only, so the array must stay in place for as long as the handler uses its
// managers.
absl::Status InputStreamHandler::InitializeInputStreamManagers(
    InputStreamManager* flat_input_stream_managers) {
  for (CollectionItemId id = input_stream_managers_.BeginId();
       id < input_stream_managers_.EndId(); ++id) {
    input_stream_managers_.GetPtr(id) =
        &flat_input_stream_managers[id.value()];
  }
  return absl::OkStatus();
}

InputStreamManager* InputStreamHandler::GetInputStreamManager(
    CollectionItemId id) {
  return &input_stream_managers_.Get(id);
}

absl::Status InputStreamHandler::SetupInputShards(
    InputStreamShardSet* input_shards) {
  // A null set comes back as an error status here, whereas UpdateInputShardHeaders aborts on one.
  // Shards and managers are matched by id, so the set must have the same layout as the handler's
  // tag map.
  RET_CHECK(input_shards);
  for (CollectionItemId id = input_stream_managers_.BeginId();
       id < input_stream_managers_.EndId(); ++id) {
    const InputStreamManager& manager = input_stream_managers_.Get(id);
    InputStreamShard& shard = input_shards->Get(id);
    shard.SetName(&manager.Name());
    shard.SetHeader(manager.Header());
  }
  return absl::OkStatus();
}

void InputStreamHandler::UpdateInputShardHeaders(
    InputStreamShardSet* input_shards) {
  CHECK(input_shards);
  for (CollectionItemId id = input_stream_managers_.BeginId();
       id < input_stream_managers_.EndId(); ++id) {
    input_shards->Get(id).SetHeader(input_stream_managers_.Get(id).Header());
  }
}

std::vector<std::pair<std::string, int>>
InputStreamHandler::GetMonitoringInfo() {
  std::vector<std::pair<std::string, int>> monitoring_info;
  for (CollectionItemId id = input_stream_managers_.BeginId();
       id < input_stream_managers_.EndId(); ++id) {
    const InputStreamManager* manager = input_stream_managers_.GetPtr(id);
    // Reading the raw pointer allows this test; an entry without a manager is left out of the
    // result, which can then be shorter than the number of streams.
    if (manager == nullptr) continue;
    monitoring_info.emplace_back(manager->Name(),
                                 static_cast<int>(manager->QueueSize()));
  }
  return monitoring_info;
}

void InputStreamHandler::SetQueueSizeCallbacks(
    InputStreamManager::QueueSizeCallback becomes_full_callback,
    InputStreamManager::QueueSizeCallback becomes_not_full_callback) {
  for (CollectionItemId id = input_stream_managers_.BeginId();
       id < input_stream_managers_.EndId(); ++id) {
    // Both callbacks are copied for each stream; moving them would leave the streams after the
    // first without any.
    input_stream_managers_.Get(id).SetQueueSizeCallbacks(
        becomes_full_callback, becomes_not_full_callback);
  }
}

void InputStreamHandler::ReleaseDrainWatches() {
  for (CollectionItemId id = input_stream_managers_.BeginId();
       id < input_stream_managers_.EndId(); ++id) {
    input_stream_managers_.Get(id).ReleaseDrainWatch();
  }
}

void InputStreamHandler::SetMaxQueueSize(int max_queue_size) {
  for (CollectionItemId id = input_stream_managers_.BeginId();
       id < input_stream_managers_.EndId(); ++id) {
    SetMaxQueueSize(id, max_queue_size);
  }
}

void InputStreamHandler::SetMaxQueueSize(CollectionItemId id,
                                         int max_queue_size) {
  input_stream_managers_.Get(id).SetMaxQueueSize(max_queue_size);
}

void InputStreamHandler::PrepareForRun(
    std::function<void()> headers_ready_callback,
    std::function<void()> notification_callback,
    std::function<void(CalculatorContext*)> schedule_callback,
    std::function<void(absl::Status)> error_callback) {
  headers_ready_callback_ = std::move(headers_ready_callback);
  notification_ = std::move(notification_callback);
  schedule_callback_ = std::move(schedule_callback);
  error_callback_ = std::move(error_callback);
  int unset_header_count = 0;
  for (CollectionItemId id = input_stream_managers_.BeginId();
       id < input_stream_managers_.EndId(); ++id) {
    InputStreamManager& manager = input_stream_managers_.Get(id);
    manager.PrepareForRun();
    // Back edges are not counted, because their headers would come from nodes that themselves wait
    // for this one. With three streams, one of them a back edge, the count starts at 2.
    if (!manager.BackEdge()) ++unset_header_count;
  }
  // If no stream counts, the value is 0 and SetHeader never calls the headers-ready callback, so a
  // caller has to look at UnsetHeaderCount() too.
  unset_header_count_.store(unset_header_count, std::memory_order_relaxed);
  prepared_context_for_close_ = false;
  profiler_ = calculator_context_manager_ == nullptr
                  ? nullptr
                  : calculator_context_manager_->GetProfilingContext();
}

void InputStreamHandler::SetHeader(CollectionItemId id, const Packet& header) {
  InputStreamManager& manager = input_stream_managers_.Get(id);
  const absl::Status status = manager.SetHeader(header);
  if (!status.ok()) {
    error_callback_(status);
    return;
  }
  if (manager.BackEdge()) return;
  // Aborts on a header beyond the expected number instead of letting the count drop below zero.
  CHECK(unset_header_count_ > 0);
  // fetch_sub returns the value before the subtraction, so 1 marks the last missing header. When
  // two streams deliver at the same time, one sees 2 and the other 1, and the callback runs
  // exactly once.
  if (unset_header_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    headers_ready_callback_();
  }
}

void InputStreamHandler::AddPackets(CollectionItemId id,
                                    const std::list<Packet>& packets) {
  LogPacketQueued(id, packets);
  bool notify = false;
  const absl::Status status =
      input_stream_managers_.Get(id).AddPackets(packets, &notify);
  if (!status.ok()) error_callback_(status);
  // The notification does not depend on the status: after an error the node is still notified if
  // the manager asked for it. An empty notification callback is tolerated, but the error callback
  // must be set before any stream can fail.
  if (notify && notification_) notification_();
}

void InputStreamHandler::MovePackets(CollectionItemId id,
                                     std::list<Packet>* packets) {
  // Logged before the manager gets the list, because the event is built from the last packet,
  // which may be gone from the list after the move.
  LogPacketQueued(id, *packets);
  bool notify = false;
  const absl::Status status =
      input_stream_managers_.Get(id).MovePackets(packets, &notify);
  if (!status.ok()) error_callback_(status);
  if (notify && notification_) notification_();
}

// A bound alone can make a node ready: a packet at 10 on one stream may have been waiting only for
// another, empty stream to move its bound past 10.
void InputStreamHandler::SetNextTimestampBound(CollectionItemId id,
                                               Timestamp bound) {
  bool notify = false;
  const absl::Status status =
      input_stream_managers_.Get(id).SetNextTimestampBound(bound, &notify);
  if (!status.ok()) error_callback_(status);
  if (notify && notification_) notification_();
}

bool InputStreamHandler::ScheduleInvocations(int max_allowance,
                                             Timestamp* input_bound) {
  *input_bound = Timestamp::Unset();
  // Cleared first, so that the flag describes this call alone; a handler's readiness check may set
  // it again below.
  quiet_until_notified_ = false;
  Timestamp input_timestamp = Timestamp::Done();
  if (input_stream_managers_.NumEntries() == 0) {
    // A source node: the default context is scheduled once per request.
    schedule_callback_(calculator_context_manager_->GetDefaultCalculatorContext());
    return true;
  }
  int invocations_scheduled = 0;
  // The allowance counts invocations, not input sets: with a batch size of 3, an allowance of 1
  // can use up three input sets. With an allowance of 0 nothing is checked, the bound stays Unset
  // and the result is false.
  while (invocations_scheduled < max_allowance) {
    const NodeReadiness node_readiness = GetNodeReadiness(&input_timestamp);
    if (node_readiness == NodeReadiness::kNotReady) {
      CalculatorContext* default_context =
          calculator_context_manager_->GetDefaultCalculatorContext();
      if (batch_size_ > 1 &&
          calculator_context_manager_->NumberOfContextTimestamps(
              default_context) > 0) {
        // A batch is being collected: its first timestamp bounds the
        // outputs still to come.
        *input_bound = default_context->InputTimestamp();
      } else {
        *input_bound = input_timestamp;
      }
      if (Tracing()) {
        LogTraceEvent(TraceEvent(ostrevin::GraphTrace::NOT_READY)
                          .set_node_id(default_context->NodeId()));
      }
      break;
    }
    if (node_readiness == NodeReadiness::kReadyForProcess) {
      CalculatorContext* calculator_context =
          calculator_context_manager_->PrepareCalculatorContext(
              input_timestamp);
      // The timestamp is pushed before the batch test below, which counts the timestamps held by
      // the context.
      calculator_context_manager_->PushInputTimestampToContext(
          calculator_context, input_timestamp);
      // With late preparation the packets stay queued until FinalizeInputSet takes them.
      if (!late_preparation_) {
        FillInputSet(input_timestamp, &calculator_context->Inputs());
      }
      // A context that has not yet gathered batch_size_ timestamps is kept back, and the loop goes
      // on to look for the next input set.
      if (calculator_context_manager_->NumberOfContextTimestamps(
              calculator_context) == batch_size_) {
        schedule_callback_(calculator_context);
        ++invocations_scheduled;
      }
      if (Tracing()) {
        LogTraceEvent(TraceEvent(ostrevin::GraphTrace::READY_FOR_PROCESS)
                          .set_node_id(calculator_context->NodeId())
                          .set_input_ts(input_timestamp));
      }
      continue;
    }
    CHECK(node_readiness == NodeReadiness::kReadyForClose);
    // Close once, after every invocation in flight has finished.
    if (calculator_context_manager_->HasActiveContexts() ||
        prepared_context_for_close_) {
      // The bound stays Unset on this path. The close is left to a later call, which finds the
      // streams still done and tries again.
      break;
    }
    CalculatorContext* default_context =
        calculator_context_manager_->GetDefaultCalculatorContext();
    // Done as input timestamp marks this invocation as the closing one. A batch that never filled
    // up is held by this same default context, so it is handed over together with the close.
    calculator_context_manager_->PushInputTimestampToContext(
        default_context, Timestamp::Done());
    schedule_callback_(default_context);
    // Stays set until the next PrepareForRun, so later calls in this run cannot schedule a second
    // close.
    prepared_context_for_close_ = true;
    if (Tracing()) {
      LogTraceEvent(TraceEvent(ostrevin::GraphTrace::READY_FOR_CLOSE)
                        .set_node_id(default_context->NodeId()));
    }
    ++invocations_scheduled;
    break;
  }
  return invocations_scheduled > 0;
}

void InputStreamHandler::FinalizeInputSet(Timestamp input_timestamp,
                                          InputStreamShardSet* input_set) {
  // Does nothing without late preparation, because ScheduleInvocations has already filled the set;
  // filling it again would add a second packet to each shard.
  if (late_preparation_) FillInputSet(input_timestamp, input_set);
}

void InputStreamHandler::ClearCurrentInputs(
    CalculatorContext* calculator_context) {
  CHECK(calculator_context);
  // One call removes one input set: one timestamp from the context and the current packet from
  // each shard. A batch of three therefore takes three calls.
  calculator_context_manager_->PopInputTimestampFromContext(
      calculator_context);
  InputStreamShardSet& inputs = calculator_context->Inputs();
  for (CollectionItemId id = inputs.BeginId(); id < inputs.EndId(); ++id) {
    inputs.Get(id).ClearCurrentPacket();
  }
}

void InputStreamHandler::Close() {
  for (CollectionItemId id = input_stream_managers_.BeginId();
       id < input_stream_managers_.EndId(); ++id) {
    input_stream_managers_.Get(id).Close();
  }
}

std::string InputStreamHandler::DebugStreamNames() const {
  const std::vector<std::string>& names = TagMap()->Names();
  if (names.empty()) return "no input streams";
  if (names.size() == 1) return absl::StrCat("input stream: <", names[0], ">");
  return absl::StrCat("input streams: <", absl::StrJoin(names, ","), ">");
}

void InputStreamHandler::SetBatchSize(int batch_size) {
  CHECK(!calculator_run_in_parallel_ || batch_size == 1)
      << "Batching cannot be combined with parallel execution.";
  // A batch grows by taking packets between readiness checks. Late preparation leaves them queued,
  // so the next check could report the same timestamp again.
  CHECK(!late_preparation_ || batch_size == 1)
      << "Batching cannot be combined with late preparation.";
  CHECK(batch_size >= 1) << "Batch size has to be greater than or equal to 1.";
  // Source nodes have no input sets to batch; the count itself is never
  // negative.
  CHECK(NumInputStreams() >= 0) << "Source nodes cannot batch input packets.";
  batch_size_ = batch_size;
}

void InputStreamHandler::SetLatePreparation(bool late_preparation) {
  CHECK(batch_size_ == 1 || !late_preparation_)
      << "Batching cannot be combined with late preparation.";
  late_preparation_ = late_preparation;
}

bool InputStreamHandler::Tracing() const {
  // False before the first PrepareForRun, since the profiler is fetched there.
  return profiler_ != nullptr && profiler_->tracer() != nullptr;
}

void InputStreamHandler::LogTraceEvent(const TraceEvent& event) {
  // Graph output streams mirror a stream without any context manager.
  if (profiler_ == nullptr || calculator_context_manager_ == nullptr ||
      !calculator_context_manager_->HasDefaultCalculatorContext()) {
    return;
  }
  profiler_->LogEvent(event);
}

void InputStreamHandler::LogPacketQueued(CollectionItemId id,
                                         const std::list<Packet>& packets) {
  // Queued-packet events go only to a tracer; without one the queue is not
  // even looked at.
  if (packets.empty() || !Tracing() ||
      !calculator_context_manager_->HasDefaultCalculatorContext()) {
    return;
  }
  // The context manager needs no null test of its own: PrepareForRun takes the profiler from it,
  // so Tracing() is true only when there is a manager.
  CalculatorContext* default_context =
      calculator_context_manager_->GetDefaultCalculatorContext();
  GraphProfiler* profiler = profiler_;
  const InputStreamManager& manager = input_stream_managers_.Get(id);
  const Packet& last = packets.back();
  TraceEvent event(ostrevin::GraphTrace::PACKET_QUEUED);
  event.set_node_id(default_context->NodeId())
      .set_input_ts(last.Timestamp())
      .set_packet_ts(last.Timestamp())
      .set_stream_id(&manager.Name())
      .set_event_data(static_cast<int>(manager.QueueSize()) + 1)
      .set_packet_data_id(&last);
  profiler->LogEvent(event);
  // A second event reuses the fields of the first but carries the timestamp of the packet at the
  // front of the queue, so a trace shows how far the queue reaches back. With an empty queue there
  // is no such event.
  const Packet head = manager.QueueHead();
  if (!head.IsEmpty()) {
    event.set_packet_ts(head.Timestamp());
    profiler->LogEvent(event);
  }
}

// SyncSet

InputStreamHandler::SyncSet::SyncSet(InputStreamHandler* input_stream_handler,
                                     std::vector<CollectionItemId> stream_ids)
    : input_stream_handler_(input_stream_handler),
      stream_ids_(std::move(stream_ids)) {}

void InputStreamHandler::SyncSet::PrepareForRun() {
  // Needed between runs: the end of a run leaves the highest allowed timestamp here, and with
  // timestamp bounds processed no later timestamp could exceed it.
  last_processed_ts_ = Timestamp::Unset();
}

NodeReadiness InputStreamHandler::SyncSet::GetReadiness(
    Timestamp* min_stream_timestamp) {
  // Done is the neutral start for both minimums: if no stream is empty, min_bound stays Done and
  // holds nothing back; if all are empty, min_packet stays Done.
  Timestamp min_packet = Timestamp::Done();
  Timestamp min_bound = Timestamp::Done();
  for (CollectionItemId id : stream_ids_) {
    const InputStreamManager& manager =
        input_stream_handler_->input_stream_managers_.Get(id);
    bool is_empty = false;
    const Timestamp stream_timestamp = manager.MinTimestampOrBound(&is_empty);
    if (is_empty) {
      min_bound = std::min(min_bound, stream_timestamp);
    } else {
      min_packet = std::min(min_packet, stream_timestamp);
    }
  }
  *min_stream_timestamp = std::min(min_packet, min_bound);
  // Both minimums are Done only when every stream is empty and its bound has reached Done; a
  // single queued packet keeps the set from closing.
  if (*min_stream_timestamp == Timestamp::Done()) {
    last_processed_ts_ = Timestamp::Done().PreviousAllowedInStream();
    return NodeReadiness::kReadyForClose;
  }
  if (!input_stream_handler_->process_timestamp_bounds_) {
    // No stream of the set can still receive a packet at or below the
    // oldest queued packet.
    if (min_packet < min_bound) {
      last_processed_ts_ = *min_stream_timestamp;
      return NodeReadiness::kReadyForProcess;
    }
    // Example: one stream holds a packet at 10 and another is empty with bound 8, so the set waits
    // and reports 8. At bound 10 it still waits, since a packet at 10 may yet arrive; at 11 it is
    // ready for 10.
    return NodeReadiness::kNotReady;
  }
  // The highest timestamp that is settled on every stream.
  const Timestamp input_timestamp =
      std::min(min_packet, min_bound.PreviousAllowedInStream());
  // With a packet at 10 and an empty stream at bound 8, timestamp 7 is settled and is run if it
  // lies above the last processed one. Asking again without any change gives 7 once more, which is
  // no longer greater, so the set is not ready and the reported value stays 8.
  if (input_timestamp >
      std::max(last_processed_ts_, Timestamp::Unstarted())) {
    *min_stream_timestamp = input_timestamp;
    last_processed_ts_ = input_timestamp;
    return NodeReadiness::kReadyForProcess;
  }
  return NodeReadiness::kNotReady;
}

NodeReadiness InputStreamHandler::SyncSet::GetReadinessAndTake(
    Timestamp* min_stream_timestamp, Packet* packet, bool* stream_is_done,
    bool* quiet) {
  // With one stream there is no other bound to wait for, so its oldest packet can always be run at
  // once.
  CHECK_EQ(stream_ids_.size(), 1u);
  // Only packets make this path ready; a newly settled timestamp without a packet would go
  // unreported.
  CHECK(!input_stream_handler_->process_timestamp_bounds_);
  InputStreamManager& manager =
      input_stream_handler_->input_stream_managers_.Get(stream_ids_[0]);
  Timestamp bound;
  bool emptied = false;
  // On success the packet has already left the queue, so the caller must keep it and put it into
  // the shard itself; a later FillInputSet at this timestamp would not find it. If more packets
  // remain, quiet is false, because the set can be ready again immediately.
  if (manager.PopOldestPacket(packet, &bound, stream_is_done, &emptied)) {
    *min_stream_timestamp = packet->Timestamp();
    last_processed_ts_ = *min_stream_timestamp;
    *quiet = emptied && !*stream_is_done;
    return NodeReadiness::kReadyForProcess;
  }
  *min_stream_timestamp = bound;
  if (bound == Timestamp::Done()) {
    last_processed_ts_ = Timestamp::Done().PreviousAllowedInStream();
    *quiet = false;
    return NodeReadiness::kReadyForClose;
  }
  *quiet = true;
  return NodeReadiness::kNotReady;
}

// Bounds of empty streams are ignored, so the result does not tell whether the set is ready.
Timestamp InputStreamHandler::SyncSet::MinPacketTimestamp() const {
  Timestamp result = Timestamp::Done();
  for (CollectionItemId id : stream_ids_) {
    bool is_empty = false;
    const Timestamp stream_timestamp =
        input_stream_handler_->input_stream_managers_.Get(id)
            .MinTimestampOrBound(&is_empty);
    if (!is_empty) result = std::min(result, stream_timestamp);
  }
  return result;
}

void InputStreamHandler::SyncSet::FillInputSet(Timestamp input_timestamp,
                                               InputStreamShardSet* input_set) {
  CHECK(input_timestamp.IsAllowedInStream());
  CHECK(input_set);
  for (CollectionItemId id : stream_ids_) {
    InputStreamManager& manager =
        input_stream_handler_->input_stream_managers_.Get(id);
    int num_packets_dropped = 0;
    bool stream_is_done = false;
    Packet packet = manager.PopPacketAtTimestamp(
        input_timestamp, &num_packets_dropped, &stream_is_done);
    // Readiness picks the smallest queued timestamp at most, so nothing older should be waiting. A
    // drop means the set is being filled at a timestamp that readiness did not give, and the
    // process aborts rather than lose data.
    CHECK(num_packets_dropped == 0)
        << absl::Substitute("Dropped $0 packet(s) on input stream \"$1\".",
                            num_packets_dropped, manager.Name());
    AddPacketToShard(&input_set->Get(id), std::move(packet), stream_is_done);
  }
}

void InputStreamHandler::SyncSet::FillInputBounds(
    InputStreamShardSet* input_set) const {
  for (CollectionItemId id : stream_ids_) {
    const Timestamp bound =
        input_stream_handler_->input_stream_managers_.Get(id)
            .MinTimestampOrBound(nullptr);
    // A stream with bound 100 and no packets yields an empty packet at 99; one whose oldest packet
    // is at 50 yields 49. The shard is marked done only when the stream is empty and its bound is
    // Done.
    AddPacketToShard(&input_set->Get(id),
                     Packet().At(bound.PreviousAllowedInStream()),
                     bound == Timestamp::Done());
  }
}

}  // namespace plenthar
