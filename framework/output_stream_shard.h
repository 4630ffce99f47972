// OutputStreamShard: one calculator context's writing end of one output
// stream. It collects the packets and the timestamp bound of an invocation;
// the stream's manager later propagates them downstream. What the stream
// itself is (name, type, header, offset, error reporter) is shared by all
// its shards through an OutputStreamSpec.

#ifndef FRAMEWORK_OUTPUT_STREAM_SHARD_H_
#define FRAMEWORK_OUTPUT_STREAM_SHARD_H_

#include <functional>
#include <list>
#include <string>

#include "absl/status/status.h"
#include "framework/collection.h"
#include "framework/output_stream.h"
#include "framework/packet.h"
#include "framework/packet_type.h"
#include "framework/timestamp.h"

namespace plenthar {

struct OutputStreamSpec {
  // Hands `status` to the owning node's error reporter, which must be set.
  void TriggerErrorCallback(const absl::Status& status) const;

  std::string name;
  const PacketType* packet_type = nullptr;
  std::function<void(absl::Status)> error_callback;
  // Set once the node's Open is over: header and offset are frozen then.
  bool locked_intro_data = false;
  bool offset_enabled = false;
  TimestampDiff offset;
  Packet header;
};

class OutputStreamShard : public OutputStream {
 public:
  OutputStreamShard() = default;

  void SetSpec(OutputStreamSpec* output_stream_spec);

  const std::string& Name() const override;
  // Failures go to the spec's error callback and drop the packet.
  void AddPacket(const Packet& packet) override;
  void AddPacket(Packet&& packet) override;
  void SetNextTimestampBound(Timestamp bound) override;
  Timestamp NextTimestampBound() const override { return next_timestamp_bound_; }
  void Close() override;
  bool IsClosed() const override { return closed_; }
  void SetOffset(TimestampDiff offset) override;
  bool OffsetEnabled() const override;
  TimestampDiff Offset() const override;
  void SetHeader(const Packet& header) override;
  const Packet& Header() const override;

  // The timestamp of the newest queued packet, or Unset.
  Timestamp LastAddedPacketTimestamp() const;
  // Empties the queue and starts from the stream's bound and state.
  void Reset(Timestamp next_timestamp_bound, bool close);

  // Read directly by the stream's manager, which empties it with
  // RecycleOutputQueue().
  std::list<Packet>* OutputQueue() { return &output_queue_; }
  // Empties the queue; its list nodes are kept for the next packets, so
  // that a packet passing through does not allocate one.
  void RecycleOutputQueue();

 private:
  template <typename T>
  void AddPacketInternal(T&& packet);
  // The packet-check failure, or OK.
  absl::Status CheckPacket(const Packet& packet) const;

  OutputStreamSpec* output_stream_spec_ = nullptr;
  std::list<Packet> output_queue_;
  // Emptied nodes of earlier packets, at most kMaxSpareNodes.
  static constexpr size_t kMaxSpareNodes = 16;
  std::list<Packet> spare_nodes_;
  bool closed_ = false;
  Timestamp next_timestamp_bound_ = Timestamp::Unset();
};

using OutputStreamShardSet = internal::Collection<OutputStreamShard>;

}  // namespace plenthar

#endif  // FRAMEWORK_OUTPUT_STREAM_SHARD_H_
