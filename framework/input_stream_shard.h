// InputStreamShard: one calculator context's view of one input stream. The
// input stream handler puts in the packets chosen for an invocation and takes
// them out afterwards; the shard never touches the stream's queue.

#ifndef FRAMEWORK_INPUT_STREAM_SHARD_H_
#define FRAMEWORK_INPUT_STREAM_SHARD_H_

#include <deque>
#include <string>

#include "framework/collection.h"
#include "framework/input_stream.h"
#include "framework/packet.h"

namespace plenthar {

class InputStreamShard : public InputStream {
 public:
  InputStreamShard() = default;

  const Packet& Value() const override {
    return packet_queue_.empty() ? empty_packet_ : packet_queue_.front();
  }
  Packet& Value() override {
    return packet_queue_.empty() ? empty_packet_ : packet_queue_.front();
  }
  bool IsDone() const override { return is_done_; }

  // Appends a packet for the coming invocation; once the stream is done only
  // empty packets may follow.
  void AddPacket(Packet&& value, bool is_done);
  // Removes the oldest packet, if any.
  void ClearCurrentPacket();

  // Connection to the stream: its name (owned by the stream) and header.
  void SetName(const std::string* name) { name_ = name; }
  const std::string& Name() const;
  void SetHeader(const Packet& header) { header_ = header; }

 private:
  std::deque<Packet> packet_queue_;
  Packet empty_packet_;
  const std::string* name_ = nullptr;
  bool is_done_ = false;
};

using InputStreamShardSet = internal::Collection<InputStreamShard>;

}  // namespace plenthar

#endif  // FRAMEWORK_INPUT_STREAM_SHARD_H_
