/*
 * Implements the states of a packet type, the checks made against them, and the validation of
 * whole sets. A setter first clears the payload check and the link, then fills in its own state;
 * queries on a linked type go to the end of its chain. Lookups of absent entries collect in the
 * error handler, and ValidatePacketTypeSet turns them into messages along with entries left unset.
 * ValidatePacketSet then tests packets against types id by id.
 */
#include "framework/packet_type.h"

#include <utility>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "base/logging.h"
#include "framework/tool/status_util.h"
#include "util/task/status_builder.h"

namespace plenthar {

// Leaves optional_ alone, so a type marked Optional() stays optional through later setters.
void PacketType::Reset() {
  validate_method_ = nullptr;
  same_as_ = nullptr;
}

PacketType& PacketType::SetAny() {
  Reset();
  initialized_ = true;
  no_packets_allowed_ = false;
  type_name_ = "[Any Type]";
  return *this;
}

PacketType& PacketType::SetNone() {
  Reset();
  initialized_ = true;
  no_packets_allowed_ = true;
  type_name_ = "[No Type]";
  return *this;
}

// `type` must not be null, and the end of its chain must outlive this link, since just the pointer
// is kept. Reset() comes first so that the walk can't pass through this type's old link. After
// a.SetSameAs(&b), the call b.SetSameAs(&a) walks from a to b, finds itself and stores nothing.
PacketType& PacketType::SetSameAs(const PacketType* type) {
  Reset();
  initialized_ = true;
  no_packets_allowed_ = false;
  type_name_.clear();
  const PacketType* end = type->GetSameAs();
  // A link back to this type would make a cycle.
  if (end != this) same_as_ = end;
  return *this;
}

PacketType& PacketType::Optional() {
  optional_ = true;
  return *this;
}

// Looks at this type alone: a type linked to an any type returns false.
bool PacketType::IsAny() const {
  return !no_packets_allowed_ && validate_method_ == nullptr &&
         same_as_ == nullptr;
}

// The loop ends because SetSameAs links only to a type that has no link itself and isn't the
// caller.
const PacketType* PacketType::GetSameAs() const {
  const PacketType* type = this;
  while (type->same_as_ != nullptr) type = type->same_as_;
  return type;
}

const std::string* PacketType::RegisteredTypeName() const {
  return GetSameAs()->registered_type_name_;
}

// The nested call goes one level deep at most, as the end of the chain has no link.
std::string PacketType::DebugTypeName() const {
  if (same_as_ != nullptr) {
    return absl::StrCat("[Same Type As ", GetSameAs()->DebugTypeName(), "]");
  }
  return type_name_;
}

// Validate calls this after its inline test fails. The order matters: an undefined type also has
// no_packets_allowed_ set, so it must be caught first to get its own message, and a link must be
// followed before the local fields are read.
absl::Status PacketType::ValidateOther(const Packet& packet) const {
  if (!initialized_) {
    return absl::InvalidArgumentError(
        "Uninitialized PacketType was used for validation.");
  }
  if (same_as_ != nullptr) return GetSameAs()->Validate(packet);
  if (no_packets_allowed_) {
    return util::InvalidArgumentErrorBuilder(UTIL_LOC)
           << "No packets are allowed for type: " << type_name_;
  }
  // Empty packets go to this method too, which reports them as an internal error, unlike the
  // invalid-argument error for an any type below.
  if (validate_method_ != nullptr) return (packet.*validate_method_)();
  if (packet.IsEmpty()) {
    return util::InvalidArgumentErrorBuilder(UTIL_LOC)
           << "Empty packets are not allowed for type: " << type_name_;
  }
  return absl::OkStatus();
}

// Compares the ends of both chains. Two payload types must match exactly, a payload type never
// fits a type that allows no packets, and an any type fits all. Undefined types count as allowing
// none, since initialized_ isn't read.
bool PacketType::IsConsistentWith(const PacketType& other) const {
  const PacketType* a = GetSameAs();
  const PacketType* b = other.GetSameAs();
  if (a->validate_method_ != nullptr) {
    if (b->validate_method_ != nullptr) {
      return a->validate_method_ == b->validate_method_;
    }
    return !b->no_packets_allowed_;
  }
  if (!a->no_packets_allowed_) return true;
  return b->validate_method_ == nullptr;
}

PacketType& PacketTypeSetErrorHandler::GetFallback(absl::string_view tag,
                                                    int index) {
  // Allocating on the first request is what makes HasError() true. Later, std::map keeps
  // references to its entries valid as more are added, so callers may hold on to a placeholder.
  if (missing_ == nullptr) missing_ = std::make_unique<Missing>();
  CHECK(!missing_->initialized_errors);
  return missing_->entries[absl::StrCat(tag, ":", index)];
}

const std::vector<std::string>& PacketTypeSetErrorHandler::ErrorMessages()
    const {
  CHECK(missing_) << "ErrorMessages() can only be called if errors have "
                     "occurred.  Call HasError() before calling this "
                     "function.";
  // The messages are built once, and the flag then makes GetFallback die, because an entry added
  // later would be absent from the list.
  if (!missing_->initialized_errors) {
    for (const auto& entry : missing_->entries) {
      if (entry.second.IsOptional()) continue;
      const std::string& key = entry.first;
      // Splits at the first colon: "OUT:7" gives OUT and 7, and ":0" gives an empty tag and 0.
      const size_t colon = key.find(':');
      missing_->errors.push_back(absl::StrCat(
          "Failed to get tag \"", key.substr(0, colon), "\" index ",
          key.substr(colon + 1)));
    }
    missing_->initialized_errors = true;
  }
  return missing_->errors;
}

absl::Status ValidatePacketTypeSet(const PacketTypeSet& packet_type_set) {
  std::vector<std::string> errors;
  const PacketTypeSetErrorHandler& handler = packet_type_set.GetErrorHandler();
  // Reading the messages closes the handler to new requests, so call this after the last lookup of
  // an absent entry.
  if (handler.HasError()) errors = handler.ErrorMessages();
  for (CollectionItemId id = packet_type_set.BeginId();
       id < packet_type_set.EndId(); ++id) {
    if (!packet_type_set.Get(id).IsInitialized()) {
      const auto tag_index = packet_type_set.TagAndIndexFromId(id);
      errors.push_back(absl::StrCat("Tag \"", tag_index.first, "\" index ",
                                    tag_index.second, " was not expected."));
    }
  }
  if (errors.empty()) return absl::OkStatus();
  return absl::InvalidArgumentError(absl::StrCat(
      "ValidatePacketTypeSet failed:\n", absl::StrJoin(errors, "\n")));
}

absl::Status ValidatePacketSet(const PacketTypeSet& packet_type_set,
                               const PacketSet& packet_set) {
  const tool::TagMap& types_map = *packet_type_set.TagMap();
  const tool::TagMap& packets_map = *packet_set.TagMap();
  // Equal layouts let one id address the type and its packet in the loop below.
  if (!types_map.SameAs(packets_map)) {
    return absl::InvalidArgumentError(absl::StrCat(
        "TagMaps do not match.  PacketTypeSet TagMap:\n",
        types_map.DebugString(), "\n\nPacketSet TagMap:\n",
        packets_map.DebugString()));
  }
  std::vector<absl::Status> errors;
  for (CollectionItemId id = packet_type_set.BeginId();
       id < packet_type_set.EndId(); ++id) {
    const absl::Status status =
        packet_type_set.Get(id).Validate(packet_set.Get(id));
    if (status.ok()) continue;
    const auto tag_index = packet_type_set.TagAndIndexFromId(id);
    // The entry name comes from the type set; the packet set may use another name for the same tag
    // and index.
    errors.push_back(tool::AddStatusPrefix(
        absl::StrCat("Packet \"", types_map.Names()[id.value()],
                     "\" with tag \"", tag_index.first, "\" and index ",
                     tag_index.second, " failed validation.  "),
        status));
  }
  if (errors.empty()) return absl::OkStatus();
  return tool::CombinedStatus("ValidatePacketSet failed:", errors);
}

}  // namespace plenthar
