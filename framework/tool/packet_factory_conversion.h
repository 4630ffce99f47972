// Legacy packet factories as packet generators.
//
// The runtime runs only packet generators. ConvertPacketFactories rewrites
// every packet_factory entry of a configuration into a packet_generator
// entry that runs PacketFactoryWrapperGenerator; that generator finds the
// named factory in PacketFactoryRegistry whenever it is asked for types or
// for the packet, and delegates to it.

#ifndef FRAMEWORK_TOOL_PACKET_FACTORY_CONVERSION_H_
#define FRAMEWORK_TOOL_PACKET_FACTORY_CONVERSION_H_

#include "absl/status/status.h"
#include "framework/calculator.pb.h"
#include "framework/packet_generator.pb.h"
#include "framework/packet_set.h"
#include "framework/packet_type.h"
#include "framework/tool/packet_factory_wrapper_generator.pb.h"

namespace ostrevin {

// Registered as "PacketFactoryWrapperGenerator". Its options carry the
// PacketFactoryWrapperGeneratorOptions extension naming the factory; it
// produces the untagged output side packet 0 and reads no input.
class PacketFactoryWrapperGenerator {
 public:
  static absl::Status FillExpectations(
      const PacketGeneratorOptions& options,
      ::plenthar::PacketTypeSet* input_side_packets,
      ::plenthar::PacketTypeSet* output_side_packets);
  static absl::Status Generate(const PacketGeneratorOptions& options,
                               const ::plenthar::PacketSet& input_side_packets,
                               ::plenthar::PacketSet* output_side_packets);
};

namespace tool {

// Replaces the packet factories of `config` by wrapper generators, placed
// before the generators already present, and clears `packet_factory`.
// Factory options are moved, not copied. `external_output` is not read: run
// ConvertExternalInputs first.
absl::Status ConvertPacketFactories(CalculatorGraphConfig* config);

}  // namespace tool
}  // namespace ostrevin

namespace plenthar {
namespace tool {
using ::ostrevin::tool::ConvertPacketFactories;
}  // namespace tool
}  // namespace plenthar

#endif  // FRAMEWORK_TOOL_PACKET_FACTORY_CONVERSION_H_
