// CallbackPacketFactory, registered as "CallbackPacketFactory", makes a side
// packet holding a std::unique_ptr<Callback1<const Packet&>> that stores the
// packets it is run with into a container of the caller: every packet
// appended to a std::vector<Packet> (VECTOR_PACKET), or the last packet at
// Timestamp::PostStream() kept in a Packet (POST_STREAM_PACKET).
//
// The container is named in CallbackPacketFactoryOptions by a handle from
// plenthar::tool::CallbackHandleTable, registered with the container's exact
// type. The callback shares ownership of the container, so it stays valid
// for as long as any copy of the side packet may run the callback. The
// callback takes no lock: run it from one thread at a time and read the
// container after the last run (for example after the graph has finished).
//
//   auto packets = std::make_shared<std::vector<plenthar::Packet>>();
//   auto handle = plenthar::tool::CallbackHandleTable::Register(packets);
//   auto* ext = factory_config.mutable_options()->MutableExtension(
//       ostrevin::CallbackPacketFactoryOptions::ext);
//   ext->set_type(ostrevin::CallbackPacketFactoryOptions::VECTOR_PACKET);
//   ext->set_pointer(handle.text());

#ifndef FRAMEWORK_PACKET_FACTORY_CALLBACK_PACKET_FACTORY_H_
#define FRAMEWORK_PACKET_FACTORY_CALLBACK_PACKET_FACTORY_H_

#include <memory>

#include "absl/status/status.h"
#include "base/callback.h"
#include "framework/packet.h"
#include "framework/packet_factory.pb.h"
#include "framework/packet_factory/callback_packet_factory.pb.h"
#include "framework/packet_type.h"

namespace ostrevin {

// The payload type of the side packet that CallbackPacketFactory makes.
using PacketCallback = Callback1<const ::plenthar::Packet&>;

class CallbackPacketFactory {
 public:
  // Declares the callback type; INVALID_ARGUMENT "Invalid type of callback
  // to produce." unless `type` names a target kind.
  static absl::Status FillExpectations(
      const PacketFactoryOptions& options,
      ::plenthar::PacketType* output_side_packet);

  // Makes the callback packet. INVALID_ARGUMENT "Stored pointer value in
  // options is invalid." when `pointer` is not the handle of a live target
  // of the right type, "Invalid type to dump into." when `type` names no
  // target kind. `output_side_packet` is untouched on failure.
  static absl::Status CreatePacket(const PacketFactoryOptions& options,
                                   ::plenthar::Packet* output_side_packet);
};

}  // namespace ostrevin

#endif  // FRAMEWORK_PACKET_FACTORY_CALLBACK_PACKET_FACTORY_H_
