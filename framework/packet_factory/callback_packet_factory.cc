/*
 * Builds a side packet whose payload is a repeatable callback that stores the packets it is run
 * with into a container the caller has registered. FillExpectations declares the payload type from
 * the options, and CreatePacket resolves the handle to a shared pointer and binds it to one of the
 * two dump functions. Both read the same options extension, but the handle matters to CreatePacket
 * alone.
 */
#include "framework/packet_factory/callback_packet_factory.h"

#include <utility>
#include <vector>

#include "framework/packet_factory.h"
#include "framework/timestamp.h"
#include "framework/tool/callback_handle_table.h"

namespace ostrevin {
namespace {

using ::plenthar::Packet;
using ::plenthar::tool::CallbackHandleTable;

constexpr char kInvalidPointer[] = "Stored pointer value in options is invalid.";

// The shared pointer bound into the callback keeps the vector alive between runs. The stored copy
// shares its payload with the packet passed in.
void DumpToVector(std::shared_ptr<std::vector<Packet>> target,
                  const Packet& packet) {
  target->push_back(packet);
}

void DumpPostStreamPacket(std::shared_ptr<Packet> target,
                          const Packet& packet) {
  // Packets at other timestamps, Timestamp::Max() included, leave the target as it was. A later
  // match overwrites an earlier one.
  if (packet.Timestamp() == ::plenthar::Timestamp::PostStream()) {
    *target = packet;
  }
}

}  // namespace

absl::Status CallbackPacketFactory::FillExpectations(
    const PacketFactoryOptions& options,
    ::plenthar::PacketType* output_side_packet) {
  const CallbackPacketFactoryOptions& extension =
      options.GetExtension(CallbackPacketFactoryOptions::ext);
  if (extension.type() == CallbackPacketFactoryOptions::VECTOR_PACKET ||
      extension.type() == CallbackPacketFactoryOptions::POST_STREAM_PACKET) {
    output_side_packet->Set<std::unique_ptr<PacketCallback>>();
    return absl::OkStatus();
  }
  return absl::InvalidArgumentError("Invalid type of callback to produce.");
}

absl::Status CallbackPacketFactory::CreatePacket(
    const PacketFactoryOptions& options, Packet* output_side_packet) {
  const CallbackPacketFactoryOptions& extension =
      options.GetExtension(CallbackPacketFactoryOptions::ext);
  // The handle is checked before the type, as an address would be.
  if (!CallbackHandleTable::IsLive(extension.pointer())) {
    return absl::InvalidArgumentError(kInvalidPointer);
  }

  // Stays null on the error returns below, so they have nothing to free and have not yet written
  // the output.
  PacketCallback* callback = nullptr;
  switch (extension.type()) {
    case CallbackPacketFactoryOptions::VECTOR_PACKET: {
      auto target = CallbackHandleTable::Lookup<std::vector<Packet>>(
          extension.pointer());
      // A live handle can still fail here: one registered for a Packet passes IsLive(), which is
      // not told a type, but gives null when looked up as a vector.
      if (target == nullptr) return absl::InvalidArgumentError(kInvalidPointer);
      callback = NewPermanentCallback(&DumpToVector, std::move(target));
      break;
    }
    case CallbackPacketFactoryOptions::POST_STREAM_PACKET: {
      auto target = CallbackHandleTable::Lookup<Packet>(extension.pointer());
      if (target == nullptr) return absl::InvalidArgumentError(kInvalidPointer);
      callback = NewPermanentCallback(&DumpPostStreamPacket, std::move(target));
      break;
    }
    default:
      return absl::InvalidArgumentError("Invalid type to dump into.");
  }

  *output_side_packet = ::plenthar::Adopt(
      new std::unique_ptr<PacketCallback>(callback));
  return absl::OkStatus();
}

REGISTER_PACKET_FACTORY(CallbackPacketFactory);

}  // namespace ostrevin
