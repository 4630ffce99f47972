/*
 * Implements the per-invocation view of a node. Stream shards and queued input timestamps belong
 * to the context itself, while names, options, side packets, legacy streams and counters are
 * fetched from the shared CalculatorState on each call. Those lookups pass through State(), which
 * is fatal on a null state.
 */
#include "framework/calculator_context.h"

#include <utility>

#include "base/logging.h"

namespace plenthar {

CalculatorContext::CalculatorContext(
    CalculatorState* calculator_state,
    std::shared_ptr<tool::TagMap> input_tag_map,
    std::shared_ptr<tool::TagMap> output_tag_map)
    : calculator_state_(calculator_state),
      inputs_(std::move(input_tag_map)),
      outputs_(std::move(output_tag_map)) {}

CalculatorState* CalculatorContext::State() const {
  CHECK(calculator_state_);
  return calculator_state_;
}

Timestamp CalculatorContext::InputTimestamp() const {
  // Calling front() on an empty std::queue is undefined, so an empty queue is answered here. After
  // pushing 10 and 20 this returns 10 until a pop.
  if (input_timestamps_.empty()) return Timestamp::Unset();
  return input_timestamps_.front();
}

void CalculatorContext::PopInputTimestamp() {
  CHECK(!input_timestamps_.empty());
  input_timestamps_.pop();
}

const std::string& CalculatorContext::CalculatorType() const {
  return State()->CalculatorType();
}

const std::string& CalculatorContext::NodeName() const {
  return State()->NodeName();
}

int CalculatorContext::NodeId() const { return State()->NodeId(); }

const ostrevin::CalculatorOptions& CalculatorContext::Options() const {
  return State()->Options();
}

const PacketSet& CalculatorContext::InputSidePackets() const {
  // The state may hold no set, so the pointer is checked before it becomes a reference; the three
  // accessors below do the same.
  const PacketSet* packets = State()->InputSidePackets();
  CHECK(packets) << "The node has no input side packets set for this run.";
  return *packets;
}

OutputSidePacketSet& CalculatorContext::OutputSidePackets() {
  OutputSidePacketSet* packets = State()->OutputSidePackets();
  CHECK(packets) << "The node has no output side packets set.";
  return *packets;
}

InputStreamSet& CalculatorContext::InputStreams() {
  InputStreamSet* streams = State()->GetInputStreamSet();
  CHECK(streams) << "The node has no legacy input stream set.";
  return *streams;
}

OutputStreamSet& CalculatorContext::OutputStreams() {
  OutputStreamSet* streams = State()->GetOutputStreamSet();
  CHECK(streams) << "The node has no legacy output stream set.";
  return *streams;
}

Counter* CalculatorContext::GetCounter(const std::string& name) {
  return State()->GetCounter(name);
}

void CalculatorContext::SetOffset(TimestampDiff offset) {
  // Only this context's shards change; other contexts of the same node keep their offsets.
  for (CollectionItemId id = outputs_.BeginId(); id < outputs_.EndId(); ++id) {
    outputs_.Get(id).SetOffset(offset);
  }
}

}  // namespace plenthar
