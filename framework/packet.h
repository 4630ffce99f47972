// Packet: the unit of data on streams and side packets.
//
// A packet is an immutable payload of any type, shared by reference counting,
// plus a Timestamp. Copying a packet never copies the payload; At() makes a
// packet with another timestamp that shares the same payload. Payloads live
// in typed holders that give the packet its type identity and type names.
//
//   Packet p = MakePacket<int>(5).At(Timestamp(10));
//   const int& value = p.Get<int>();

#ifndef FRAMEWORK_PACKET_H_
#define FRAMEWORK_PACKET_H_

#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/base/optimization.h"
#include "base/logging.h"
#include "base/vlog_is_on.h"
#include "framework/timestamp.h"
#include "framework/type_map.h"
#include "google/protobuf/message_lite.h"
#include "util/task/statusor.h"

namespace plenthar {

class Packet;

namespace packet_internal {

template <typename T>
class Holder;
template <typename T>
class ForeignHolder;

// Type-erased owner of one payload.
class HolderBase {
 public:
  HolderBase(const HolderBase&) = delete;
  HolderBase& operator=(const HolderBase&) = delete;
  virtual ~HolderBase();

  // Registered type name, else the run-time type name.
  virtual std::string DebugTypeName() const = 0;
  // Registered type name, or "".
  virtual std::string RegisteredTypeName() const = 0;
  virtual TypeId GetTypeId() const = 0;
  // The payload as a protobuf message, or null when it is none.
  virtual const google::protobuf::MessageLite* GetProtoMessageLite() const = 0;
  virtual util::StatusOr<std::vector<const google::protobuf::MessageLite*>>
  GetVectorOfProtoMessageLite() const = 0;

  // This holder as a Holder<T> when it holds a T, else null. Compares the
  // stored kind with two constants; no virtual call.
  template <typename T>
  const Holder<T>* As() const {
    if (kind_ == &typeid(Holder<T>) || kind_ == &typeid(ForeignHolder<T>)) {
      return static_cast<const Holder<T>*>(this);
    }
    return nullptr;
  }

 protected:
  explicit HolderBase(const std::type_info* kind) : kind_(kind) {}

 private:
  // The concrete holder class, which fixes the payload type.
  const std::type_info* const kind_;
};

template <typename T>
struct IsVectorOfProtoMessages : std::false_type {};
template <typename U, typename A>
struct IsVectorOfProtoMessages<std::vector<U, A>>
    : std::is_base_of<google::protobuf::MessageLite, U> {};

// Owns one T, deleted with the holder.
template <typename T>
class Holder : public HolderBase {
  static_assert(!std::is_array<T>::value,
                "a holder deletes its payload as a single object");

 public:
  explicit Holder(const T* ptr) : HolderBase(&typeid(Holder<T>)), ptr_(ptr) {}
  ~Holder() override { delete ptr_; }

  const T& data() const { return *ptr_; }

  std::string DebugTypeName() const override {
    return OstrevinTypeStringOrDemangled<T>();
  }
  std::string RegisteredTypeName() const override {
    const std::string* type_string = OstrevinTypeString<T>();
    return type_string != nullptr ? *type_string : std::string();
  }
  TypeId GetTypeId() const override { return ::plenthar::GetTypeId<T>(); }

  const google::protobuf::MessageLite* GetProtoMessageLite() const override {
    if constexpr (std::is_base_of<google::protobuf::MessageLite, T>::value) {
      return ptr_;
    } else {
      return nullptr;
    }
  }

  util::StatusOr<std::vector<const google::protobuf::MessageLite*>>
  GetVectorOfProtoMessageLite() const override {
    if constexpr (IsVectorOfProtoMessages<T>::value) {
      std::vector<const google::protobuf::MessageLite*> messages;
      messages.reserve(ptr_->size());
      for (const auto& message : *ptr_) messages.push_back(&message);
      return messages;
    } else {
      return absl::InvalidArgumentError(absl::StrCat(
          "The Packet stores \"", Demangle(typeid(T).name()),
          "\"which is not convertible to vector<proto_ns::MessageLite*>."));
    }
  }

 protected:
  Holder(const T* ptr, const std::type_info* kind)
      : HolderBase(kind), ptr_(ptr) {}

 private:
  const T* const ptr_;
};

// A holder made outside the packet functions of this file, for payloads that
// foreign code wraps itself. It owns its payload exactly like Holder; it only
// has a kind of its own, which the type test accepts as holding a T.
template <typename T>
class ForeignHolder : public Holder<T> {
 public:
  explicit ForeignHolder(const T* ptr)
      : Holder<T>(ptr, &typeid(ForeignHolder<T>)) {}
};

// A packet owning `holder` (which may be null), at Unset or `timestamp`.
Packet Create(HolderBase* holder);
Packet Create(HolderBase* holder, Timestamp timestamp);
// A packet sharing an existing holder.
Packet Create(std::shared_ptr<HolderBase> holder, Timestamp timestamp);
// The holder of `packet`, or null when it is empty.
const HolderBase* GetHolder(const Packet& packet);

}  // namespace packet_internal

class Packet {
 public:
  // Empty, at Unset.
  Packet() = default;
  // Copies share the payload. Moves leave the source empty at Unset. Each
  // logs itself at verbose level 4. Inline: packets are copied and moved
  // several times on every stream hop.
  Packet(const Packet& other)
      : holder_(other.holder_), timestamp_(other.timestamp_) {
    if (ABSL_PREDICT_FALSE(LogsCopies())) {
      LogCopy("Using copy constructor of ", other);
    }
  }
  Packet(Packet&& other) noexcept {
    if (ABSL_PREDICT_FALSE(LogsCopies())) {
      LogCopy("Using move constructor of ", other);
    }
    holder_ = std::move(other.holder_);
    timestamp_ = other.timestamp_;
    other.timestamp_ = ::plenthar::Timestamp::Unset();
  }
  Packet& operator=(const Packet& other) {
    if (ABSL_PREDICT_FALSE(LogsCopies())) {
      LogCopy("Using copy assignment operator of ", other);
    }
    if (this != &other) {
      holder_ = other.holder_;
      timestamp_ = other.timestamp_;
    }
    return *this;
  }
  Packet& operator=(Packet&& other) noexcept {
    if (ABSL_PREDICT_FALSE(LogsCopies())) {
      LogCopy("Using move assignment operator of ", other);
    }
    if (this != &other) {
      holder_ = std::move(other.holder_);
      timestamp_ = other.timestamp_;
      other.timestamp_ = ::plenthar::Timestamp::Unset();
    }
    return *this;
  }
  ~Packet() = default;

  // A packet with the same payload at `timestamp`. On a packet about to be
  // discarded the payload is moved instead of shared.
  Packet At(class Timestamp timestamp) const&;
  Packet At(class Timestamp timestamp) &&;

  class Timestamp Timestamp() const { return timestamp_; }
  bool IsEmpty() const { return holder_ == nullptr; }

  // The payload. Dies unless the packet holds a T.
  template <typename T>
  const T& Get() const;

  // OK when the packet holds a T; INTERNAL when empty, INVALID_ARGUMENT when
  // it holds another type.
  template <typename T>
  absl::Status ValidateAsType() const;

  // OK when the payload is a protobuf message.
  absl::Status ValidateAsProtoMessageLite() const;
  // The payload as a protobuf message. Dies when empty or not a message.
  const google::protobuf::MessageLite& GetProtoMessageLite() const;
  util::StatusOr<std::vector<const google::protobuf::MessageLite*>>
  GetVectorOfProtoMessageLitePtrs() const;

  // Type name for messages; "{empty}" for an empty packet.
  std::string DebugTypeName() const;
  // Registered type name, or "".
  std::string RegisteredTypeName() const;
  std::string DebugString() const;

 private:
  friend Packet packet_internal::Create(packet_internal::HolderBase* holder);
  friend Packet packet_internal::Create(packet_internal::HolderBase* holder,
                                        class Timestamp timestamp);
  friend Packet packet_internal::Create(
      std::shared_ptr<packet_internal::HolderBase> holder,
      class Timestamp timestamp);
  friend const packet_internal::HolderBase* packet_internal::GetHolder(
      const Packet& packet);

  Packet(std::shared_ptr<packet_internal::HolderBase> holder,
         class Timestamp timestamp)
      : holder_(std::move(holder)), timestamp_(timestamp) {}

  // Whether copies and moves are logged: verbose level 4 for this file.
  static bool LogsCopies() {
    static ::base::VLogSite site;
    return ::base::internal::VLogEnabled(&site, 4, __FILE__);
  }
  // Logs `what` followed by the description of `other`.
  static void LogCopy(const char* what, const Packet& other);

  std::shared_ptr<packet_internal::HolderBase> holder_;
  class Timestamp timestamp_;
};

// Packets are equal when they share one payload object or are both empty;
// timestamps are not compared.
bool operator==(const Packet& a, const Packet& b);
bool operator!=(const Packet& a, const Packet& b);

// A packet at Unset that takes ownership of `ptr`, which must not be null.
template <typename T>
Packet Adopt(const T* ptr) {
  CHECK(ptr != nullptr);
  return packet_internal::Create(new packet_internal::Holder<T>(ptr));
}

// A packet at Unset owning a new T made from `args`.
template <typename T, typename... Args>
Packet MakePacket(Args&&... args) {
  return Adopt(new T(std::forward<Args>(args)...));
}

template <typename T>
absl::Status Packet::ValidateAsType() const {
  if (holder_ == nullptr) {
    return absl::InternalError(
        absl::StrCat("Expected a Packet of type: ",
                     OstrevinTypeStringOrDemangled<T>(),
                     ", but received an empty Packet."));
  }
  if (holder_->As<T>() == nullptr) {
    return absl::InvalidArgumentError(absl::StrCat(
        "The Packet stores \"", holder_->DebugTypeName(), "\", but \"",
        OstrevinTypeStringOrDemangled<T>(), "\" was requested."));
  }
  return absl::OkStatus();
}

template <typename T>
const T& Packet::Get() const {
  const packet_internal::Holder<T>* holder =
      holder_ == nullptr ? nullptr : holder_->As<T>();
  if (ABSL_PREDICT_FALSE(holder == nullptr)) {
    const absl::Status status = ValidateAsType<T>();
    LOG(FATAL) << "Packet::Get() failed: " << status.message();
  }
  return holder->data();
}

}  // namespace plenthar

#endif  // FRAMEWORK_PACKET_H_
