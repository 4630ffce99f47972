// PacketType: what may travel on one stream or side packet of a node.
//
// A PacketType is undefined until set, then one of: a payload type (Set<T>),
// any type (SetAny), no packets at all (SetNone), or the same type as another
// PacketType (SetSameAs). Optional() marks the entry optional in any state.
// Calculators fill one per declared stream while stating their contract;
// graph validation then checks connected ends with IsConsistentWith and
// provided packets with Validate.

#ifndef FRAMEWORK_PACKET_TYPE_H_
#define FRAMEWORK_PACKET_TYPE_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "framework/collection.h"
#include "framework/packet.h"
#include "framework/packet_set.h"
#include "framework/type_map.h"

namespace plenthar {

class PacketType {
 public:
  PacketType() = default;
  // Same-as links point at other PacketTypes, so copies would dangle.
  PacketType(const PacketType&) = delete;
  PacketType& operator=(const PacketType&) = delete;

  // Each setter replaces the state the previous one set; all return *this.
  template <typename T>
  PacketType& Set();
  PacketType& SetAny();
  PacketType& SetNone();
  // Links to the end of `type`'s chain of links. Linking to itself (or to a
  // chain that ends here) leaves no link: the any state with an empty name.
  PacketType& SetSameAs(const PacketType* type);
  PacketType& Optional();

  bool IsInitialized() const { return initialized_; }
  // Packets allowed, no payload type and no link.
  bool IsAny() const;
  // No packet may be sent (also true while undefined).
  bool IsNone() const { return no_packets_allowed_; }
  bool IsOptional() const { return optional_; }

  // The end of the chain of same-as links; this when there is no link.
  const PacketType* GetSameAs() const;
  // The registered name of the payload type at the end of the chain, or null.
  const std::string* RegisteredTypeName() const;
  std::string DebugTypeName() const;

  absl::Status Validate(const Packet& packet) const {
    // A type that takes any packet, or the same as one, as pass-through
    // nodes declare: checked on every stream hop, so without a call.
    if (initialized_) {
      const PacketType* type = this;
      while (type->same_as_ != nullptr) type = type->same_as_;
      if (type->initialized_ && !type->no_packets_allowed_ &&
          type->validate_method_ == nullptr && !packet.IsEmpty()) {
        return absl::OkStatus();
      }
    }
    return ValidateOther(packet);
  }
  // Whether packets of one may be given to the other.
  bool IsConsistentWith(const PacketType& other) const;

 private:
  // Validate for every other type and packet.
  absl::Status ValidateOther(const Packet& packet) const;

  using ValidateMethod = absl::Status (Packet::*)() const;

  void Reset();

  bool initialized_ = false;
  bool no_packets_allowed_ = true;
  // Packet::ValidateAsType<T> of the payload type; equal methods mean equal
  // payload types.
  ValidateMethod validate_method_ = nullptr;
  std::string type_name_ = "[Undefined Type]";
  const std::string* registered_type_name_ = nullptr;
  const PacketType* same_as_ = nullptr;
  bool optional_ = false;
};

template <typename T>
PacketType& PacketType::Set() {
  Reset();
  initialized_ = true;
  no_packets_allowed_ = false;
  validate_method_ = &Packet::ValidateAsType<T>;
  type_name_ = OstrevinTypeStringOrDemangled<T>();
  registered_type_name_ = OstrevinTypeString<T>();
  return *this;
}

// Hands out a placeholder PacketType for every (tag, index) that a set lacks,
// so that a calculator may fill types for streams its node does not have;
// the lookups are reported when the set is validated.
class PacketTypeSetErrorHandler {
 public:
  PacketTypeSetErrorHandler() = default;
  PacketTypeSetErrorHandler(PacketTypeSetErrorHandler&&) = default;
  PacketTypeSetErrorHandler& operator=(PacketTypeSetErrorHandler&&) = default;

  // The same placeholder for repeated requests. Dies once the messages
  // were read.
  PacketType& GetFallback(absl::string_view tag, int index);

  bool HasError() const { return missing_ != nullptr; }

  // One "Failed to get tag ..." line per requested entry not marked
  // Optional(), in key order. Only after HasError().
  const std::vector<std::string>& ErrorMessages() const;

 private:
  struct Missing {
    // Keyed by tag ":" index.
    std::map<std::string, PacketType> entries;
    std::vector<std::string> errors;
    bool initialized_errors = false;
  };
  std::unique_ptr<Missing> missing_;
};

using PacketTypeSet =
    internal::Collection<PacketType, internal::CollectionStorage::kByValue,
                         PacketTypeSetErrorHandler>;

// OK when every requested entry exists (or was marked optional) and every
// entry was set.
absl::Status ValidatePacketTypeSet(const PacketTypeSet& packet_type_set);

// OK when both sets have the same layout and every packet matches its type;
// otherwise one message per failing packet.
absl::Status ValidatePacketSet(const PacketTypeSet& packet_type_set,
                               const PacketSet& packet_set);

}  // namespace plenthar

#endif  // FRAMEWORK_PACKET_TYPE_H_
