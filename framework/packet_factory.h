// Legacy packet factories make exactly one output side packet from their
// options and read nothing else. A factory class is never instantiated; it
// provides two static functions:
//   static absl::Status FillExpectations(
//       const ostrevin::PacketFactoryOptions& options,
//       plenthar::PacketType* output_side_packet);
//   static absl::Status CreatePacket(
//       const ostrevin::PacketFactoryOptions& options,
//       plenthar::Packet* output_side_packet);
// and is registered by name in PacketFactoryRegistry through its
// static-access object. Graphs never run factories directly: validation
// turns every factory entry into a PacketFactoryWrapperGenerator (see
// framework/tool/packet_factory_conversion.h), which finds the factory here.

#ifndef FRAMEWORK_PACKET_FACTORY_H_
#define FRAMEWORK_PACKET_FACTORY_H_

#include <memory>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "framework/deps/registration.h"
#include "framework/packet.h"
#include "framework/packet_factory.pb.h"
#include "framework/packet_type.h"

namespace ostrevin {
namespace internal {

class StaticAccessToFactory {
 public:
  virtual ~StaticAccessToFactory() = default;
  virtual absl::Status FillExpectations(
      const PacketFactoryOptions& options,
      ::plenthar::PacketType* output_side_packet) = 0;
  virtual absl::Status CreatePacket(const PacketFactoryOptions& options,
                                    ::plenthar::Packet* output_side_packet) = 0;
};

template <typename T>
class StaticAccessToFactoryTyped : public StaticAccessToFactory {
 public:
  absl::Status FillExpectations(
      const PacketFactoryOptions& options,
      ::plenthar::PacketType* output_side_packet) final {
    return T::FillExpectations(options, output_side_packet);
  }
  absl::Status CreatePacket(const PacketFactoryOptions& options,
                            ::plenthar::Packet* output_side_packet) final {
    return T::CreatePacket(options, output_side_packet);
  }
};

}  // namespace internal
}  // namespace ostrevin

namespace plenthar {

using PacketFactoryRegistry = GlobalFactoryRegistry<
    std::unique_ptr<ostrevin::internal::StaticAccessToFactory>>;

template <typename T>
RegistrationToken RegisterPacketFactory(absl::string_view name) {
  return PacketFactoryRegistry::Register(name, [] {
    return std::unique_ptr<ostrevin::internal::StaticAccessToFactory>(
        new ostrevin::internal::StaticAccessToFactoryTyped<T>());
  });
}

}  // namespace plenthar

// Registers a packet factory class under its own class name for the life of
// the process.
#define REGISTER_PACKET_FACTORY(name)                                   \
  static ::plenthar::RegistrationToken ow_packet_factory_token_##name = \
      ::plenthar::RegisterPacketFactory<name>(#name)

#endif  // FRAMEWORK_PACKET_FACTORY_H_
