/*
 * Turns the results of one invocation into updates for the stream's receivers.
 * ComputeOutputTimestampBound derives a bound from the shard and the input timestamp,
 * PropagateUpdatesToMirrors publishes that bound and drains the shard, and ResetShard then seeds
 * the shard from the published state. PrepareForRun has to come before each run, because it
 * reopens the stream and installs the error callback that the other methods report through.
 */
#include "framework/output_stream_manager.h"

#include <algorithm>
#include <list>
#include <utility>

#include "absl/strings/str_cat.h"
#include "base/logging.h"
#include "framework/input_stream_handler.h"

namespace plenthar {

absl::Status OutputStreamManager::Initialize(const std::string& name,
                                             const PacketType* packet_type) {
  output_stream_spec_.name = name;
  output_stream_spec_.packet_type = packet_type;
  // No callback is installed yet, so an error reported before the next PrepareForRun fails the
  // CHECK in TriggerErrorCallback.
  PrepareForRun(nullptr);
  return absl::OkStatus();
}

void OutputStreamManager::PrepareForRun(
    std::function<void(absl::Status)> error_callback) {
  output_stream_spec_.error_callback = std::move(error_callback);
  output_stream_spec_.locked_intro_data = false;
  output_stream_spec_.offset_enabled = false;
  output_stream_spec_.header = Packet();
  // Relaxed is enough here: the release store to closed_ below publishes this value to a reader
  // that loads the flag with acquire and sees the stream reopened.
  next_timestamp_bound_.store(Timestamp::PreStream().Value(),
                              std::memory_order_relaxed);
  closed_.store(false, std::memory_order_release);
}

void OutputStreamManager::AddMirror(InputStreamHandler* input_stream_handler,
                                    CollectionItemId id) {
  // The pointer is kept without ownership, so the handler must stay alive as long as the manager
  // sends to it.
  CHECK(input_stream_handler);
  mirrors_.emplace_back(input_stream_handler, id);
}

void OutputStreamManager::SetMaxQueueSize(int max_queue_size) {
  for (const Mirror& mirror : mirrors_) {
    mirror.input_stream_handler->SetMaxQueueSize(mirror.id, max_queue_size);
  }
}

void OutputStreamManager::PropagateHeader() {
  if (output_stream_spec_.locked_intro_data) {
    output_stream_spec_.TriggerErrorCallback(absl::FailedPreconditionError(
        absl::StrCat("PropagateHeader must be called in "
                     "CalculatorNode::OpenNode(). Stream: \"",
                     Name(), "\".")));
    return;
  }
  for (const Mirror& mirror : mirrors_) {
    mirror.input_stream_handler->SetHeader(mirror.id,
                                           output_stream_spec_.header);
  }
}

Timestamp OutputStreamManager::ComputeOutputTimestampBound(
    const OutputStreamShard& output_shard, Timestamp input_timestamp) const {
  // Unstarted passes although it is not allowed in a stream; it then skips the offset below.
  if (input_timestamp != Timestamp::Unstarted() &&
      !input_timestamp.IsAllowedInStream()) {
    output_stream_spec_.TriggerErrorCallback(absl::FailedPreconditionError(
        absl::StrCat("Invalid input timestamp to compute the output timestamp "
                     "bound. Stream: \"",
                     Name(), "\", Timestamp: ", input_timestamp.DebugString(),
                     ".")));
    return Timestamp::Unset();
  }
  Timestamp new_bound = output_shard.NextTimestampBound();
  if (output_stream_spec_.offset_enabled &&
      input_timestamp != Timestamp::Unstarted()) {
    const TimestampDiff offset = output_stream_spec_.offset;
    Timestamp input_bound;
    if (input_timestamp == Timestamp::PreStream()) {
      input_bound = Timestamp::Min();
    } else if (input_timestamp == Timestamp::Max()) {
      // Here the offset is added before stepping: with -2 the sum is Max - 2 and the bound Max -
      // 1.
      input_bound = offset >= TimestampDiff(0)
                        ? Timestamp::PostStream()
                        : (input_timestamp + offset).NextAllowedInStream();
    } else if (input_timestamp == Timestamp::PostStream()) {
      input_bound = Timestamp::OneOverPostStream();
    } else {
      // The next input can come no earlier than one step on, so the offset counts from there:
      // input 7 with offset 0 gives 8.
      input_bound = input_timestamp.NextAllowedInStream() + offset;
    }
    new_bound = std::max(new_bound, input_bound);
  }
  const Timestamp last_packet = output_shard.LastAddedPacketTimestamp();
  if (last_packet != Timestamp::Unset()) {
    // The shard's bound may have been set below its newest packet: a packet at 12 followed by
    // bound 3 still gives 13.
    new_bound = std::max(new_bound, last_packet.NextAllowedInStream());
  }
  return new_bound;
}

void OutputStreamManager::PropagateUpdatesToMirrors(
    Timestamp bound, OutputStreamShard* output_stream_shard) {
  CHECK(output_stream_shard);
  next_timestamp_bound_.store(bound.Value(), std::memory_order_release);
  std::list<Packet>* packets = output_stream_shard->OutputQueue();
  VLOG(3) << "Output stream: " << Name()
          << " queue size: " << packets->size();
  VLOG(3) << "Output stream: " << Name()
          << " next timestamp: " << bound.DebugString();
  // Both flags are taken before the loop, since the last mirror's MovePackets takes the packets
  // out of the list they are read from.
  const bool add_packets = !packets->empty();
  // Packets imply the bound one past the newest; send the bound only when
  // it says more than that.
  const bool set_bound =
      packets->empty() ||
      packets->back().Timestamp().NextAllowedInStream() != bound;
  for (size_t i = 0; i < mirrors_.size(); ++i) {
    const Mirror& mirror = mirrors_[i];
    if (add_packets) {
      if (i + 1 < mirrors_.size()) {
        mirror.input_stream_handler->AddPackets(mirror.id, *packets);
      } else {
        mirror.input_stream_handler->MovePackets(mirror.id, packets);
      }
    }
    if (set_bound) {
      // The bound follows the packets: a mirror that already had bound 10 would reject a packet at
      // 7 sent after it.
      mirror.input_stream_handler->SetNextTimestampBound(mirror.id, bound);
    }
  }
  output_stream_shard->RecycleOutputQueue();
}

void OutputStreamManager::ResetShard(OutputStreamShard* output_shard) {
  // The flag first: a closed stream's bound is Done by then.
  const bool closed = closed_.load(std::memory_order_acquire);
  output_shard->Reset(NextTimestampBound(), closed);
}

void OutputStreamManager::Close() {
  if (closed_.load(std::memory_order_acquire)) return;
  next_timestamp_bound_.store(Timestamp::Done().Value(),
                              std::memory_order_release);
  // Of concurrent closes only one tells the mirrors.
  if (closed_.exchange(true, std::memory_order_acq_rel)) return;
  for (const Mirror& mirror : mirrors_) {
    mirror.input_stream_handler->SetNextTimestampBound(mirror.id,
                                                       Timestamp::Done());
  }
}

bool OutputStreamManager::IsClosed() const {
  return closed_.load(std::memory_order_acquire);
}

Timestamp OutputStreamManager::NextTimestampBound() const {
  // The stored number may stand for a special value such as PreStream or Done, so it is turned
  // back without validation.
  return Timestamp::CreateNoErrorChecking(
      next_timestamp_bound_.load(std::memory_order_acquire));
}

}  // namespace plenthar
