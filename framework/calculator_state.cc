/*
 * Holds a node's lasting identity next to borrowed pointers that are set again for a run. The
 * setters for streams and side packets stop the process on null, so a null from a getter means not
 * set yet, or dropped by ResetBetweenRuns.
 */
#include "framework/calculator_state.h"

#include <utility>

#include "absl/strings/str_cat.h"
#include "base/logging.h"
#include "framework/counter_factory.h"

namespace plenthar {

CalculatorState::CalculatorState(
    const std::string& node_name, int node_id,
    const std::string& calculator_type,
    const ostrevin::CalculatorGraphConfig::Node& node_config,
    std::shared_ptr<ProfilingContext> profiling_context)
    : node_name_(node_name),
      node_id_(node_id),
      calculator_type_(calculator_type),
      node_config_(node_config),
      profiling_context_(std::move(profiling_context)) {
  options_.Initialize(node_config);
}

void CalculatorState::ResetBetweenRuns() {
  input_side_packets_ = nullptr;
  input_stream_set_ = nullptr;
  output_stream_set_ = nullptr;
  counter_factory_ = nullptr;
}

void CalculatorState::SetInputStreamSet(InputStreamSet* input_stream_set) {
  CHECK(input_stream_set);
  input_stream_set_ = input_stream_set;
}

void CalculatorState::SetOutputStreamSet(OutputStreamSet* output_stream_set) {
  CHECK(output_stream_set);
  output_stream_set_ = output_stream_set;
}

void CalculatorState::SetInputSidePackets(const PacketSet* input_side_packets) {
  CHECK(input_side_packets);
  input_side_packets_ = input_side_packets;
}

void CalculatorState::SetOutputSidePackets(
    OutputSidePacketSet* output_side_packets) {
  CHECK(output_side_packets);
  output_side_packets_ = output_side_packets;
}

Counter* CalculatorState::GetCounter(const std::string& name) {
  CHECK(counter_factory_);
  // Prefixing the node name keeps nodes apart in a shared factory: "hits" asked for by node
  // "legacy" becomes "legacy-hits".
  return counter_factory_->GetCounter(absl::StrCat(node_name_, "-", name));
}

void CalculatorState::SetServicePacket(const std::string& key, Packet packet) {
  // A second packet under the same key replaces the first. Entries survive ResetBetweenRuns, which
  // does not touch this map.
  service_packets_[key] = std::move(packet);
}

}  // namespace plenthar
