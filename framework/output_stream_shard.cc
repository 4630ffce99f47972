/*
 * Buffers what one invocation writes to one stream: packets and bound collect in the shard until
 * the stream's manager drains it. Header and offset are written to the shared spec instead, so all
 * shards of the stream see them. Calls that fail their check are reported through the spec's
 * callback and change nothing. SetSpec has to come first, since the spec pointer starts null and
 * the other methods use it unchecked. List nodes circulate between the queue and a small spare
 * list.
 */
#include "framework/output_stream_shard.h"

#include <utility>

#include "absl/strings/str_cat.h"
#include "base/logging.h"
#include "util/task/status_builder.h"

namespace plenthar {

void OutputStreamSpec::TriggerErrorCallback(const absl::Status& status) const {
  // An empty callback ends the process here, so a run must be prepared with one before errors can
  // be reported.
  CHECK(error_callback);
  error_callback(status);
}

void OutputStreamShard::SetSpec(OutputStreamSpec* output_stream_spec) {
  CHECK(output_stream_spec);
  output_stream_spec_ = output_stream_spec;
}

const std::string& OutputStreamShard::Name() const {
  return output_stream_spec_->name;
}

// Checks run from stream to packet to type. A closed stream is reported whatever the packet holds,
// and the type is validated only for a packet that has a payload and a legal timestamp.
absl::Status OutputStreamShard::CheckPacket(const Packet& packet) const {
  if (closed_) {
    return absl::FailedPreconditionError(
        absl::StrCat("Packet sent to closed stream \"", Name(), "\"."));
  }
  if (packet.IsEmpty()) {
    return absl::InvalidArgumentError(
        absl::StrCat("Empty packet sent to stream \"", Name(), "\"."));
  }
  const Timestamp timestamp = packet.Timestamp();
  if (!timestamp.IsAllowedInStream()) {
    return absl::InvalidArgumentError(absl::StrCat(
        "In stream \"", Name(),
        "\", timestamp not specified or set to illegal value: ",
        timestamp.DebugString()));
  }
  const absl::Status status =
      output_stream_spec_->packet_type->Validate(packet);
  if (!status.ok()) {
    return util::StatusBuilder(status).SetPrepend()
           << "Packet type mismatch on calculator outputting to stream \""
           << Name() << "\": ";
  }
  return absl::OkStatus();
}

// Serves both overloads: T is a const reference for a copied packet and plain Packet for a moved
// one, and std::forward keeps that difference down to the list node.
template <typename T>
void OutputStreamShard::AddPacketInternal(T&& packet) {
  const absl::Status status = CheckPacket(packet);
  if (!status.ok()) {
    output_stream_spec_->TriggerErrorCallback(status);
    return;
  }
  // Read before the packet is forwarded, as a moved-from packet may no longer carry its timestamp.
  const Timestamp timestamp = packet.Timestamp();
  if (spare_nodes_.empty()) {
    output_queue_.emplace_back(std::forward<T>(packet));
  } else {
    // Splicing relinks the first spare node at the end of the queue without allocating; the
    // assignment then fills it.
    output_queue_.splice(output_queue_.end(), spare_nodes_,
                         spare_nodes_.begin());
    output_queue_.back() = std::forward<T>(packet);
  }
  // Replaces any bound set before: a packet at 7 leaves 8, so a bound of 10 must be set after it.
  next_timestamp_bound_ = timestamp.NextAllowedInStream();
}

void OutputStreamShard::AddPacket(const Packet& packet) {
  AddPacketInternal(packet);
}

void OutputStreamShard::AddPacket(Packet&& packet) {
  AddPacketInternal(std::move(packet));
}

void OutputStreamShard::SetNextTimestampBound(Timestamp bound) {
  // OneOverPostStream is accepted as a bound although no packet may carry it.
  if (!bound.IsAllowedInStream() && bound != Timestamp::OneOverPostStream()) {
    output_stream_spec_->TriggerErrorCallback(absl::InvalidArgumentError(
        absl::StrCat("In stream \"", Name(),
                     "\", timestamp bound set to illegal value: ",
                     bound.DebugString())));
    return;
  }
  next_timestamp_bound_ = bound;
}

// Marks only this shard; packets already queued stay there for the manager to propagate.
void OutputStreamShard::Close() {
  closed_ = true;
  next_timestamp_bound_ = Timestamp::Done();
}

void OutputStreamShard::SetOffset(TimestampDiff offset) {
  if (output_stream_spec_->locked_intro_data) {
    output_stream_spec_->TriggerErrorCallback(absl::FailedPreconditionError(
        absl::StrCat("SetOffset must be called from Calculator::Open(). "
                     "Stream: \"",
                     Name(), "\".")));
    return;
  }
  output_stream_spec_->offset_enabled = true;
  output_stream_spec_->offset = offset;
}

bool OutputStreamShard::OffsetEnabled() const {
  return output_stream_spec_->offset_enabled;
}

TimestampDiff OutputStreamShard::Offset() const {
  return output_stream_spec_->offset;
}

void OutputStreamShard::SetHeader(const Packet& header) {
  if (closed_) {
    output_stream_spec_->TriggerErrorCallback(absl::FailedPreconditionError(
        absl::StrCat("SetHeader must be called before the stream is closed. "
                     "Stream: \"",
                     Name(), "\".")));
    return;
  }
  if (output_stream_spec_->locked_intro_data) {
    output_stream_spec_->TriggerErrorCallback(absl::FailedPreconditionError(
        absl::StrCat("SetHeader must be called from Calculator::Open(). "
                     "Stream: \"",
                     Name(), "\".")));
    return;
  }
  output_stream_spec_->header = header;
}

const Packet& OutputStreamShard::Header() const {
  return output_stream_spec_->header;
}

Timestamp OutputStreamShard::LastAddedPacketTimestamp() const {
  // Unset tells the manager that no packet limits the bound.
  if (output_queue_.empty()) return Timestamp::Unset();
  return output_queue_.back().Timestamp();
}

void OutputStreamShard::RecycleOutputQueue() {
  // The payloads go now; only the emptied nodes stay.
  for (Packet& packet : output_queue_) {
    // Those handed on by move are empty already.
    if (!packet.IsEmpty()) packet = Packet();
  }
  // The whole queue is relinked without copying, then the surplus is freed: 10 spare and 10 queued
  // nodes make 20, of which 4 go.
  spare_nodes_.splice(spare_nodes_.end(), output_queue_);
  while (spare_nodes_.size() > kMaxSpareNodes) spare_nodes_.pop_back();
}

// Packets still queued are dropped, not sent, so propagation must come before this.
void OutputStreamShard::Reset(Timestamp next_timestamp_bound, bool close) {
  RecycleOutputQueue();
  next_timestamp_bound_ = next_timestamp_bound;
  closed_ = close;
}

}  // namespace plenthar
