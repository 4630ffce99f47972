/*
 * Implements a packet as a timestamp and a shared, type-erased holder of the payload. Copying a
 * packet or giving it another timestamp shares the holder, and a null holder means an empty
 * packet. Type names and proto access are answered by the holder, with the empty case handled here
 * first.
 */
#include "framework/packet.h"

#include <map>
#include <utility>

#include "base/logging.h"

namespace plenthar {

using PacketVector = std::vector<Packet>;
using PacketPair = std::pair<Packet, Packet>;
using PacketMap = std::map<std::string, Packet>;

OSTREVIN_REGISTER_TYPE(::plenthar::Packet, "::ostrevin::Packet", nullptr,
                       nullptr);
OSTREVIN_REGISTER_TYPE(::plenthar::PacketVector,
                       "::std::vector<::ostrevin::Packet>", nullptr, nullptr);
OSTREVIN_REGISTER_TYPE(::plenthar::Timestamp, "::ostrevin::Timestamp", nullptr,
                       nullptr);
// The alias is needed because the comma in std::pair<Packet, Packet> would split the macro
// argument in two.
OSTREVIN_REGISTER_TYPE(::plenthar::PacketPair,
                       "::std::pair<::ostrevin::Packet,::ostrevin::Packet>",
                       nullptr, nullptr);
OSTREVIN_REGISTER_TYPE(::plenthar::PacketMap,
                       "::std::map<string,::ostrevin::Packet>", nullptr,
                       nullptr);

namespace packet_internal {

HolderBase::~HolderBase() = default;

// Takes ownership of the raw pointer. Passing the same one twice would create two independent
// owners and delete it twice; the shared_ptr overload is for sharing. The timestamp stays Unset
// until At() gives one.
Packet Create(HolderBase* holder) {
  return Packet(std::shared_ptr<HolderBase>(holder), Timestamp::Unset());
}

Packet Create(HolderBase* holder, Timestamp timestamp) {
  return Packet(std::shared_ptr<HolderBase>(holder), timestamp);
}

Packet Create(std::shared_ptr<HolderBase> holder, Timestamp timestamp) {
  return Packet(std::move(holder), timestamp);
}

// The pointer is borrowed: it is valid only while some packet shares the holder.
const HolderBase* GetHolder(const Packet& packet) {
  return packet.holder_.get();
}

}  // namespace packet_internal

void Packet::LogCopy(const char* what, const Packet& other) {
  LOG(INFO) << what << other.DebugString();
}

// The type is written as class Timestamp because the member function Timestamp() hides the plain
// name inside Packet.
Packet Packet::At(class Timestamp timestamp) const& {
  return Packet(holder_, timestamp);
}

// Takes the holder over instead of sharing it, and resets the timestamp so that the source ends up
// as an empty packet.
Packet Packet::At(class Timestamp timestamp) && {
  timestamp_ = ::plenthar::Timestamp::Unset();
  return Packet(std::move(holder_), timestamp);
}

// Returns as a status the two conditions on which GetProtoMessageLite ends the process, so it can
// be called first when the payload is uncertain.
absl::Status Packet::ValidateAsProtoMessageLite() const {
  if (holder_ == nullptr) return absl::InternalError("Packet is empty.");
  if (holder_->GetProtoMessageLite() == nullptr) {
    return absl::InvalidArgumentError(
        absl::StrCat("The Packet stores \"", holder_->DebugTypeName(),
                     "\"which is not convertible to proto_ns::MessageLite."));
  }
  return absl::OkStatus();
}

const google::protobuf::MessageLite& Packet::GetProtoMessageLite() const {
  CHECK(holder_ != nullptr) << "The packet is empty.";
  const google::protobuf::MessageLite* proto = holder_->GetProtoMessageLite();
  CHECK(proto != nullptr) << "The Packet stores '" << holder_->DebugTypeName()
                          << "', it cannot be converted to MessageLite type.";
  return *proto;
}

util::StatusOr<std::vector<const google::protobuf::MessageLite*>>
Packet::GetVectorOfProtoMessageLitePtrs() const {
  // Only emptiness is decided here; whether the payload can be given as such a vector is up to the
  // holder.
  if (holder_ == nullptr) return absl::InternalError("Packet is empty.");
  return holder_->GetVectorOfProtoMessageLite();
}

std::string Packet::DebugTypeName() const {
  return holder_ == nullptr ? "{empty}" : holder_->DebugTypeName();
}

std::string Packet::RegisteredTypeName() const {
  return holder_ == nullptr ? std::string() : holder_->RegisteredTypeName();
}

std::string Packet::DebugString() const {
  std::string text =
      absl::StrCat("ostrevin::Packet with timestamp: ", timestamp_.DebugString());
  if (holder_ == nullptr) {
    absl::StrAppend(&text, " and no data");
  } else {
    absl::StrAppend(&text, " and type: ", holder_->DebugTypeName());
  }
  return text;
}

// Compares identity, not content: two packets made separately from the value 1 differ, while
// copies with different timestamps are equal, as are two empty packets.
bool operator==(const Packet& a, const Packet& b) {
  return packet_internal::GetHolder(a) == packet_internal::GetHolder(b);
}

bool operator!=(const Packet& a, const Packet& b) { return !(a == b); }

}  // namespace plenthar
