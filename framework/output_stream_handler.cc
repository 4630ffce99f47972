/*
 * Pairs each output shard with the stream manager of the same id and moves the shard's contents
 * and bounds through it. InitializeOutputStreamManagers must run first, because the other methods
 * dereference the pointers it stores. In parallel mode, PostProcess and UpdateTaskTimestampBound
 * share their records and propagation_state_ under timestamp_mutex_, and the caller that finds
 * kIdle does the propagating for the others.
 */
#include "framework/output_stream_handler.h"

#include <utility>

#include "base/logging.h"

namespace plenthar {

OutputStreamHandler::OutputStreamHandler(
    std::shared_ptr<tool::TagMap> tag_map,
    CalculatorContextManager* calculator_context_manager,
    const ostrevin::OstrevinOptions& options, bool calculator_run_in_parallel)
    : output_stream_managers_(std::move(tag_map)),
      calculator_context_manager_(calculator_context_manager),
      options_(options),
      calculator_run_in_parallel_(calculator_run_in_parallel) {
  CHECK(calculator_context_manager_);
}

absl::Status OutputStreamHandler::InitializeOutputStreamManagers(
    OutputStreamManager* flat_output_stream_managers) {
  for (CollectionItemId id = output_stream_managers_.BeginId();
       id < output_stream_managers_.EndId(); ++id) {
    output_stream_managers_.GetPtr(id) =
        &flat_output_stream_managers[id.value()];
  }
  return absl::OkStatus();
}

absl::Status OutputStreamHandler::SetupOutputShards(
    OutputStreamShardSet* output_shards) {
  CHECK(output_shards);
  for (CollectionItemId id = output_stream_managers_.BeginId();
       id < output_stream_managers_.EndId(); ++id) {
    output_shards->Get(id).SetSpec(output_stream_managers_.Get(id).Spec());
  }
  return absl::OkStatus();
}

void OutputStreamHandler::PrepareForRun(
    const std::function<void(absl::Status)>& error_callback) {
  for (CollectionItemId id = output_stream_managers_.BeginId();
       id < output_stream_managers_.EndId(); ++id) {
    output_stream_managers_.Get(id).PrepareForRun(error_callback);
  }
  absl::MutexLock lock(&timestamp_mutex_);
  completed_input_timestamps_.clear();
  // A bound kept from the last run would trip the CHECK for rising bounds in
  // UpdateTaskTimestampBound as soon as the new run reported a lower one.
  task_timestamp_bound_ = Timestamp::Unset();
  propagation_state_ = kIdle;
}

void OutputStreamHandler::Open(OutputStreamShardSet* output_shards) {
  CHECK(output_shards);
  PropagateOutputPackets(Timestamp::Unstarted(), output_shards);
  for (CollectionItemId id = output_stream_managers_.BeginId();
       id < output_stream_managers_.EndId(); ++id) {
    OutputStreamManager& manager = output_stream_managers_.Get(id);
    // There is no IsClosed test here, so a stream that was closed during Open still sends its
    // header.
    manager.PropagateHeader();
    manager.LockIntroData();
  }
}

void OutputStreamHandler::PrepareOutputs(Timestamp /*input_timestamp*/,
                                         OutputStreamShardSet* output_shards) {
  CHECK(output_shards);
  for (CollectionItemId id = output_stream_managers_.BeginId();
       id < output_stream_managers_.EndId(); ++id) {
    output_stream_managers_.Get(id).ResetShard(&output_shards->Get(id));
  }
}

void OutputStreamHandler::UpdateTaskTimestampBound(Timestamp timestamp) {
  if (!calculator_run_in_parallel_) {
    TryPropagateTimestampBound(timestamp);
    return;
  }
  absl::MutexLock lock(&timestamp_mutex_);
  if (task_timestamp_bound_ == timestamp) return;
  // A repeated bound has already returned above; one that moves backwards aborts.
  CHECK(timestamp > task_timestamp_bound_);
  task_timestamp_bound_ = timestamp;
  // Another state is visible here only while the running loop has released the mutex. Say bound 10
  // is going out: a call with 20 stores it and marks the state pending, and a call with 30 then
  // just overwrites the 20, as only the newest bound matters.
  if (propagation_state_ == kIdle) {
    PropagationLoop();
  } else if (propagation_state_ == kPropagatingBound) {
    propagation_state_ = kPropagationPending;
  }
}

void OutputStreamHandler::PostProcess(Timestamp input_timestamp) {
  if (!calculator_run_in_parallel_) {
    PropagateOutputPackets(
        input_timestamp,
        &calculator_context_manager_->GetDefaultCalculatorContext()->Outputs());
    return;
  }
  absl::MutexLock lock(&timestamp_mutex_);
  // The set sorts by timestamp: if 30 finishes before 10, the loop still finds 10 at the front.
  completed_input_timestamps_.insert(input_timestamp);
  if (propagation_state_ == kIdle) {
    PropagationLoop();
  } else if (propagation_state_ == kPropagatingBound) {
    propagation_state_ = kPropagationPending;
  }
}

void OutputStreamHandler::Close(OutputStreamShardSet* output_shards) {
  for (CollectionItemId id = output_stream_managers_.BeginId();
       id < output_stream_managers_.EndId(); ++id) {
    OutputStreamManager& manager = output_stream_managers_.Get(id);
    if (output_shards != nullptr) {
      manager.PropagateUpdatesToMirrors(Timestamp::Done(),
                                        &output_shards->Get(id));
    }
    manager.Close();
  }
}

std::string OutputStreamHandler::FirstStreamName() const {
  if (output_stream_managers_.NumEntries() == 0) return "";
  return output_stream_managers_.Get(output_stream_managers_.BeginId()).Name();
}

void OutputStreamHandler::PropagateOutputPackets(
    Timestamp input_timestamp, OutputStreamShardSet* output_shards) {
  CHECK(output_shards);
  for (CollectionItemId id = output_stream_managers_.BeginId();
       id < output_stream_managers_.EndId(); ++id) {
    OutputStreamManager& manager = output_stream_managers_.Get(id);
    // What a shard holds for a closed stream is not sent. If the invocation at 10 closed the
    // stream, packets written by a parallel one at 20 stop here.
    if (manager.IsClosed()) continue;
    OutputStreamShard* shard = &output_shards->Get(id);
    const Timestamp bound =
        manager.ComputeOutputTimestampBound(*shard, input_timestamp);
    manager.PropagateUpdatesToMirrors(bound, shard);
    // Closing comes after propagation so that packets written before the calculator's close still
    // go out.
    if (shard->IsClosed()) manager.Close();
  }
}

void OutputStreamHandler::TryPropagateTimestampBound(Timestamp input_bound) {
  // Leaves before the addition below, so an offset is only ever added to a range value.
  if (!input_bound.IsRangeValue()) return;
  for (CollectionItemId id = output_stream_managers_.BeginId();
       id < output_stream_managers_.EndId(); ++id) {
    OutputStreamManager& manager = output_stream_managers_.Get(id);
    if (!manager.Spec()->offset_enabled || manager.IsClosed()) continue;
    const Timestamp output_bound = input_bound + manager.Spec()->offset;
    // With input bound 100 and offset 5, a stream at 90 is sent 105, while one already at 105 or
    // beyond is left alone, so its bound never moves back.
    if (manager.NextTimestampBound() < output_bound) {
      // Made only when a bound goes out: most rounds send none.
      OutputStreamShard empty_shard;
      // The fresh shard has no packets from a calculator, so this call serves to pass on the
      // bound.
      manager.PropagateUpdatesToMirrors(output_bound, &empty_shard);
    }
  }
}

}  // namespace plenthar
