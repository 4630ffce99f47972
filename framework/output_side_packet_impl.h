// OutputSidePacketImpl: the graph's record of one side packet that a node
// produces. It checks what the node sets, keeps the packet (also into the
// next run, so that a node whose inputs did not change can publish it again)
// and forwards it to every consuming node's input side packet handler.

#ifndef FRAMEWORK_OUTPUT_SIDE_PACKET_IMPL_H_
#define FRAMEWORK_OUTPUT_SIDE_PACKET_IMPL_H_

#include <functional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "framework/collection_item_id.h"
#include "framework/input_side_packet_handler.h"
#include "framework/output_side_packet.h"
#include "framework/packet.h"
#include "framework/packet_type.h"

namespace plenthar {

class OutputSidePacketImpl : public OutputSidePacket {
 public:
  OutputSidePacketImpl() = default;
  ~OutputSidePacketImpl() override = default;

  // Called once, when the graph is initialised. Always OK.
  absl::Status Initialize(const std::string& name,
                          const PacketType* packet_type);

  // Starts a run: errors of Set go to `error_callback`, and the packet may
  // be set again. The previous run's packet stays readable.
  void PrepareForRun(std::function<void(absl::Status)> error_callback);

  // Checks and stores the packet and hands it to every mirror in the order
  // they were added. Errors go to the error callback; nothing is stored
  // then.
  void Set(const Packet& packet) override;

  // The packet of the current run, or of the previous one.
  Packet GetPacket() const { return packet_; }

  // Makes `input_side_packet_handler` receive the packet as its input side
  // packet `id`.
  void AddMirror(InputSidePacketHandler* input_side_packet_handler,
                 CollectionItemId id);

 private:
  struct Mirror {
    Mirror(InputSidePacketHandler* handler, CollectionItemId item_id)
        : input_side_packet_handler(handler), id(item_id) {}
    InputSidePacketHandler* const input_side_packet_handler;
    const CollectionItemId id;
  };

  absl::Status SetInternal(const Packet& packet);
  void TriggerErrorCallback(const absl::Status& status) const;

  std::string name_;
  const PacketType* packet_type_ = nullptr;
  std::function<void(absl::Status)> error_callback_;
  Packet packet_;
  bool initialized_ = false;
  std::vector<Mirror> mirrors_;
};

}  // namespace plenthar

#endif  // FRAMEWORK_OUTPUT_SIDE_PACKET_IMPL_H_
