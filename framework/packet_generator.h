// Packet generators make output side packets from input side packets before
// a graph runs. A generator class provides two static functions:
//   static absl::Status FillExpectations(
//       const ostrevin::PacketGeneratorOptions& options,
//       PacketTypeSet* input_side_packets, PacketTypeSet* output_side_packets);
//   static absl::Status Generate(
//       const ostrevin::PacketGeneratorOptions& options,
//       const PacketSet& input_side_packets, PacketSet* output_side_packets);
// and is registered by name in PacketGeneratorRegistry through its
// static-access object.

#ifndef FRAMEWORK_PACKET_GENERATOR_H_
#define FRAMEWORK_PACKET_GENERATOR_H_

#include <memory>

#include "absl/status/status.h"
#include "framework/deps/registration.h"
#include "framework/packet_generator.pb.h"
#include "framework/packet_set.h"
#include "framework/packet_type.h"

namespace plenthar {
namespace internal {

class StaticAccessToGenerator {
 public:
  virtual ~StaticAccessToGenerator() = default;
  virtual absl::Status FillExpectations(
      const ostrevin::PacketGeneratorOptions& options,
      PacketTypeSet* input_side_packets,
      PacketTypeSet* output_side_packets) = 0;
  virtual absl::Status Generate(
      const ostrevin::PacketGeneratorOptions& options,
      const PacketSet& input_side_packets,
      PacketSet* output_side_packets) = 0;
};

template <typename T>
class StaticAccessToGeneratorTyped : public StaticAccessToGenerator {
 public:
  absl::Status FillExpectations(const ostrevin::PacketGeneratorOptions& options,
                                PacketTypeSet* input_side_packets,
                                PacketTypeSet* output_side_packets) final {
    return T::FillExpectations(options, input_side_packets,
                               output_side_packets);
  }
  absl::Status Generate(const ostrevin::PacketGeneratorOptions& options,
                        const PacketSet& input_side_packets,
                        PacketSet* output_side_packets) final {
    return T::Generate(options, input_side_packets, output_side_packets);
  }
};

}  // namespace internal

using PacketGeneratorRegistry =
    GlobalFactoryRegistry<std::unique_ptr<internal::StaticAccessToGenerator>>;

template <typename T>
RegistrationToken RegisterPacketGenerator(absl::string_view name) {
  return PacketGeneratorRegistry::Register(name, [] {
    return std::unique_ptr<internal::StaticAccessToGenerator>(
        new internal::StaticAccessToGeneratorTyped<T>());
  });
}

}  // namespace plenthar

// Registers a packet generator class under its own class name for the life
// of the process.
#define REGISTER_PACKET_GENERATOR(name)                                   \
  static ::plenthar::RegistrationToken ow_packet_generator_token_##name = \
      ::plenthar::RegisterPacketGenerator<name>(#name)

#endif  // FRAMEWORK_PACKET_GENERATOR_H_
