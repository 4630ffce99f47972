/*
 * Turns the handle text in the node options into a callback packet that writes into a container of
 * the application. GetContract looks at the pointer type alone and declares output side packet 0;
 * Open then resolves the handle through MakeCallbackPacket and sets that side packet, so a bad
 * handle surfaces at Open and not at contract time. The packets travel through the callback, which
 * leaves Process with nothing to do.
 */
#include "calculators/internal/callback_packet_calculator.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "framework/output_side_packet.h"
#include "framework/tool/callback_handle_table.h"
#include "util/task/status_macros.h"

namespace plenthar {
namespace {

using ostrevin::CallbackPacketCalculatorOptions;
using PacketCallback = std::function<void(const Packet&)>;

constexpr char kInvalidPointer[] = "Stored pointer value in options is invalid.";

void DumpToVector(const std::shared_ptr<std::vector<Packet>>& target,
                  const Packet& packet) {
  target->push_back(packet);
}

void DumpPostStreamPacket(const std::shared_ptr<Packet>& target,
                          const Packet& packet) {
  // The test is for equality, so a packet with another timestamp leaves the target as it was, and
  // a later one at PostStream replaces an earlier one.
  if (packet.Timestamp() == Timestamp::PostStream()) *target = packet;
}

}  // namespace

absl::Status CallbackPacketCalculator::GetContract(CalculatorContract* cc) {
  const auto& options = cc->Options<CallbackPacketCalculatorOptions>();
  switch (options.pointer_type()) {
    // Both kinds yield the same std::function type, so a consumer of the side packet need not know
    // which was chosen.
    case CallbackPacketCalculatorOptions::VECTOR_PACKET:
    case CallbackPacketCalculatorOptions::POST_STREAM_PACKET:
      cc->OutputSidePackets().Index(0).Set<PacketCallback>();
      return absl::OkStatus();
    default:
      return absl::InvalidArgumentError("Invalid type of callback to produce.");
  }
}

util::StatusOr<Packet> CallbackPacketCalculator::MakeCallbackPacket(
    const CallbackPacketCalculatorOptions& options) {
  // The handle is checked before the type, as an address would be.
  if (!tool::CallbackHandleTable::IsLive(options.pointer())) {
    return absl::InvalidArgumentError(kInvalidPointer);
  }
  switch (options.pointer_type()) {
    case CallbackPacketCalculatorOptions::VECTOR_PACKET: {
      auto target = tool::CallbackHandleTable::Lookup<std::vector<Packet>>(
          options.pointer());
      // IsLive is given the text but not the wanted type, so a live handle registered for another
      // type is caught only here.
      if (target == nullptr) return absl::InvalidArgumentError(kInvalidPointer);
      return MakePacket<PacketCallback>(
          [target = std::move(target)](const Packet& packet) {
            DumpToVector(target, packet);
          });
    }
    case CallbackPacketCalculatorOptions::POST_STREAM_PACKET: {
      auto target = tool::CallbackHandleTable::Lookup<Packet>(options.pointer());
      if (target == nullptr) return absl::InvalidArgumentError(kInvalidPointer);
      return MakePacket<PacketCallback>(
          [target = std::move(target)](const Packet& packet) {
            DumpPostStreamPacket(target, packet);
          });
    }
    default:
      return absl::InvalidArgumentError("Invalid type to dump into.");
  }
}

absl::Status CallbackPacketCalculator::Open(CalculatorContext* cc) {
  // On an error this returns at once, and the side packet stays unset.
  ASSIGN_OR_RETURN(
      Packet callback,
      MakeCallbackPacket(cc->Options<CallbackPacketCalculatorOptions>()));
  cc->OutputSidePackets().Index(0).Set(callback);
  return absl::OkStatus();
}

absl::Status CallbackPacketCalculator::Process(CalculatorContext* /*cc*/) {
  return absl::OkStatus();
}

REGISTER_CALCULATOR(CallbackPacketCalculator);

}  // namespace plenthar
