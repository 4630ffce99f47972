/*
 * Queues packets for an invocation and gives them out oldest first.
 */
#include "framework/input_stream_shard.h"

#include <utility>

#include "base/logging.h"

namespace plenthar {

void InputStreamShard::AddPacket(Packet&& value, bool is_done) {
  // is_done_ still holds the previous call's value here, so the last real packet may arrive
  // together with is_done true.
  CHECK(!is_done_ || value.IsEmpty());
  packet_queue_.push_back(std::move(value));
  is_done_ = is_done;
}

void InputStreamShard::ClearCurrentPacket() {
  if (!packet_queue_.empty()) packet_queue_.pop_front();
}

const std::string& InputStreamShard::Name() const {
  static const std::string* const kUnnamed = new std::string();
  return name_ != nullptr ? *name_ : *kUnnamed;
}

}  // namespace plenthar
