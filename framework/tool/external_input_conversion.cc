/*
 * Moves side-packet names from the deprecated fields of a graph configuration into the current
 * ones, in place. The graph-level function walks the four kinds of entry and passes each to its
 * own converter, stopping at the first error. Each converter returns early or skips a field when
 * there is nothing old to move, and otherwise requires the current field to be unused before it
 * moves anything into it.
 */
#include "framework/tool/external_input_conversion.h"

#include "util/task/ret_check.h"

namespace ostrevin {
namespace tool {

absl::Status ConvertExternalInputsCalculator(
    CalculatorGraphConfig::Node* node) {
  if (node->external_input_size() == 0) return absl::OkStatus();
  RET_CHECK(node->input_side_packet_size() == 0)
      << "A Calculator may only use input_side_packet or the DEPRECATED "
         "external_input, not both.";
  // The target was just found empty, so one swap both fills it and empties the old field, keeping
  // the order: [a, b] and [] become [] and [a, b].
  node->mutable_input_side_packet()->Swap(node->mutable_external_input());
  return absl::OkStatus();
}

absl::Status ConvertExternalInputsGenerator(PacketGeneratorConfig* generator) {
  // Inputs and outputs are independent, so a generator may use the old form for one and the
  // current form for the other. There is no early return here because the outputs still need
  // handling.
  if (generator->external_input_size() > 0) {
    RET_CHECK(generator->input_side_packet_size() == 0)
        << "A PacketGenerator may only use input_side_packet or the "
           "DEPRECATED external_input, not both.";
    generator->mutable_input_side_packet()->Swap(
        generator->mutable_external_input());
  }
  // A conflict found here returns after the inputs have already been moved; they are not moved
  // back.
  if (generator->external_output_size() > 0) {
    RET_CHECK(generator->output_side_packet_size() == 0)
        << "A PacketGenerator may only use output_side_packet or the "
           "DEPRECATED external_output, not both.";
    generator->mutable_output_side_packet()->Swap(
        generator->mutable_external_output());
  }
  return absl::OkStatus();
}

absl::Status ConvertExternalInputsFactory(PacketFactoryConfig* factory) {
  // The factory has a single name, not a list, so field presence decides: a name set to the empty
  // string still counts as set.
  if (!factory->has_external_output()) return absl::OkStatus();
  RET_CHECK(!factory->has_output_side_packet())
      << "A PacketFactory may only use output_side_packet or the DEPRECATED "
         "external_output, not both.";
  // The name must be copied before the old field is cleared. Clearing it is what lets a second
  // conversion return early instead of reporting both forms.
  factory->set_output_side_packet(factory->external_output());
  factory->clear_external_output();
  return absl::OkStatus();
}

namespace {

absl::Status ConvertExternalInputsStatusHandler(
    StatusHandlerConfig* status_handler) {
  if (status_handler->external_input_size() == 0) return absl::OkStatus();
  RET_CHECK(status_handler->input_side_packet_size() == 0)
      << "A StatusHandler may only use input_side_packet or the DEPRECATED "
         "external_input, not both.";
  status_handler->mutable_input_side_packet()->Swap(
      status_handler->mutable_external_input());
  return absl::OkStatus();
}

}  // namespace

absl::Status ConvertExternalInputs(CalculatorGraphConfig* config) {
  // A null config gives an error status instead of a crash.
  RET_CHECK(config);
  for (CalculatorGraphConfig::Node& node : *config->mutable_node()) {
    // Returns the converter's status as it is, leaving later entries unconverted.
    RETURN_IF_ERROR(ConvertExternalInputsCalculator(&node));
  }
  for (PacketGeneratorConfig& generator : *config->mutable_packet_generator()) {
    RETURN_IF_ERROR(ConvertExternalInputsGenerator(&generator));
  }
  for (PacketFactoryConfig& factory : *config->mutable_packet_factory()) {
    RETURN_IF_ERROR(ConvertExternalInputsFactory(&factory));
  }
  for (StatusHandlerConfig& status_handler :
       *config->mutable_status_handler()) {
    RETURN_IF_ERROR(ConvertExternalInputsStatusHandler(&status_handler));
  }
  return absl::OkStatus();
}

absl::Status ConvertExternalInputs(const CalculatorGraphConfig& input_config,
                                   CalculatorGraphConfig* output_config) {
  // Has to precede the assignment below, which dereferences the pointer.
  RET_CHECK(output_config);
  *output_config = input_config;
  // Calls the in-place overload. On failure `*output_config` holds a partly converted copy, while
  // `input_config` keeps its old fields.
  return ConvertExternalInputs(output_config);
}

}  // namespace tool
}  // namespace ostrevin
