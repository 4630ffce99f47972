// Conversion of the older side-packet fields of a graph configuration.
//
// Older configurations name side packets in `external_input` (nodes, packet
// generators, status handlers) and `external_output` (packet generators and
// packet factories). These functions move such names into the current
// `input_side_packet` and `output_side_packet` fields, so that validation
// and the runtime only ever read the current fields. A message may use the
// older field or the current one, never both: that is refused with a
// RET_CHECK failure, and the older field of the failing message is left as
// it was. Converting twice is harmless.

#ifndef FRAMEWORK_TOOL_EXTERNAL_INPUT_CONVERSION_H_
#define FRAMEWORK_TOOL_EXTERNAL_INPUT_CONVERSION_H_

#include "absl/status/status.h"
#include "framework/calculator.pb.h"
#include "framework/packet_factory.pb.h"
#include "framework/packet_generator.pb.h"

namespace ostrevin {
namespace tool {

// Converts every node, then every packet generator, packet factory and
// status handler of `config`. The first failure is returned at once;
// everything converted before it stays converted.
absl::Status ConvertExternalInputs(CalculatorGraphConfig* config);

// Copies `input_config` into `*output_config` and converts the copy.
absl::Status ConvertExternalInputs(const CalculatorGraphConfig& input_config,
                                   CalculatorGraphConfig* output_config);

absl::Status ConvertExternalInputsCalculator(CalculatorGraphConfig::Node* node);
absl::Status ConvertExternalInputsGenerator(PacketGeneratorConfig* generator);
absl::Status ConvertExternalInputsFactory(PacketFactoryConfig* factory);

}  // namespace tool
}  // namespace ostrevin

namespace plenthar {
namespace tool {
using ::ostrevin::tool::ConvertExternalInputs;
using ::ostrevin::tool::ConvertExternalInputsCalculator;
using ::ostrevin::tool::ConvertExternalInputsFactory;
using ::ostrevin::tool::ConvertExternalInputsGenerator;
}  // namespace tool
}  // namespace plenthar

#endif  // FRAMEWORK_TOOL_EXTERNAL_INPUT_CONVERSION_H_
