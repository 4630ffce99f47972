// InputSidePacketHandler: collects one node's input side packets for a run.
// Side packets given to the run are taken at PrepareForRun; the others
// arrive later from the output side packets of other nodes, and the arrival
// of the last missing one calls the ready callback once.

#ifndef FRAMEWORK_INPUT_SIDE_PACKET_HANDLER_H_
#define FRAMEWORK_INPUT_SIDE_PACKET_HANDLER_H_

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "absl/status/status.h"
#include "framework/collection_item_id.h"
#include "framework/packet.h"
#include "framework/packet_set.h"
#include "framework/packet_type.h"

namespace plenthar {

class InputSidePacketHandler {
 public:
  InputSidePacketHandler() = default;
  InputSidePacketHandler(const InputSidePacketHandler&) = delete;
  InputSidePacketHandler& operator=(const InputSidePacketHandler&) = delete;

  // Starts a run: the current set becomes the previous one and a new set is
  // filled from `all_side_packets`; the packets it lacks are counted as
  // missing. The ready callback is not called here, even with none missing.
  // On error the handler keeps its types, count and callbacks and has no
  // current set.
  absl::Status PrepareForRun(
      const PacketTypeSet* input_side_packet_types,
      const std::map<std::string, Packet>& all_side_packets,
      std::function<void()> input_side_packets_ready_callback,
      std::function<void(absl::Status)> error_callback);

  // This run's input side packets; only after a successful PrepareForRun.
  const PacketSet& InputSidePackets() const { return *input_side_packets_; }

  // Whether this run's packets differ from the previous run's: true when
  // either set is absent, the layouts differ, or some entry holds another
  // payload object.
  bool InputSidePacketsChanged() const;

  // Stores one missing input side packet; the call that fills the last one
  // calls the ready callback on this thread. Errors go to the error
  // callback.
  void Set(CollectionItemId id, const Packet& packet);

  int MissingInputSidePacketCount() const {
    return missing_input_side_packet_count_.load(std::memory_order_relaxed);
  }

 private:
  absl::Status SetInternal(CollectionItemId id, const Packet& packet);
  void TriggerErrorCallback(const absl::Status& status) const;

  const PacketTypeSet* input_side_packet_types_ = nullptr;
  std::unique_ptr<PacketSet> input_side_packets_;
  std::unique_ptr<PacketSet> prev_input_side_packets_;
  std::atomic<int> missing_input_side_packet_count_{0};
  std::function<void()> input_side_packets_ready_callback_;
  std::function<void(absl::Status)> error_callback_;
};

}  // namespace plenthar

#endif  // FRAMEWORK_INPUT_SIDE_PACKET_HANDLER_H_
