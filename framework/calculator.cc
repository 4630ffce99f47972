/*
 * Gives legacy calculators access to their node without passing a context around. SetContext
 * stores one borrowed pointer, and the accessors look up streams, side packets, options and
 * counters through it on each call, so it must run before any of them. The single-item shortcuts
 * and the counts go through the set accessors, which is where their context check happens. A
 * broken precondition ends the process through CHECK instead of returning a status.
 */
#include "framework/calculator.h"

#include "base/logging.h"

namespace ostrevin {

using plenthar::CollectionItemId;
using plenthar::Timestamp;

void Calculator::SetContext(plenthar::CalculatorContext* context) {
  // Tests the stored pointer, so a second call is fatal even if it passes the same context.
  CHECK(nullptr == calculator_context_) << "SetContext can only be called once.";
  CHECK(context != nullptr);
  calculator_context_ = context;
}

void Calculator::CheckCalculatorContext() const {
  CHECK(calculator_context_)
      << "Calculator context has not been initialized, you probably are doing "
         "something in the constructor that should be done in Open().";
}

Timestamp Calculator::SourceProcessOrder() const {
  CheckCalculatorContext();
  // Max is the starting value, so a node without outputs keeps it; bounds 50, 20 and 40 give 20.
  Timestamp result = Timestamp::Max();
  plenthar::OutputStreamSet& outputs = calculator_context_->OutputStreams();
  for (CollectionItemId id = outputs.BeginId(); id < outputs.EndId(); ++id) {
    const Timestamp bound = outputs.Get(id).NextTimestampBound();
    if (bound < result) result = bound;
  }
  return result;
}

plenthar::InputStreamSet& Calculator::Inputs() {
  CheckCalculatorContext();
  return calculator_context_->InputStreams();
}

plenthar::OutputStreamSet& Calculator::Outputs() {
  CheckCalculatorContext();
  return calculator_context_->OutputStreams();
}

const plenthar::PacketSet& Calculator::InputSidePackets() {
  CheckCalculatorContext();
  return calculator_context_->InputSidePackets();
}

Timestamp Calculator::InputTimestamp() {
  CheckCalculatorContext();
  return calculator_context_->InputTimestamp();
}

plenthar::InputStream* Calculator::Input() {
  // With exactly one entry, BeginId is sure to name a valid stream; with none it would equal
  // EndId. The returned pointer refers to the set's own element, and the caller does not own it.
  CHECK(Inputs().NumEntries() == 1)
      << "Use Inputs().Index(index) instead of Input() when "
         "Inputs().NumEntries() != 1.";
  return &Inputs().Get(Inputs().BeginId());
}

plenthar::OutputStream* Calculator::Output() {
  CHECK(Outputs().NumEntries() == 1)
      << "Use Outputs().Index(index) instead of Output() when "
         "Outputs().NumEntries() != 1.";
  return &Outputs().Get(Outputs().BeginId());
}

const plenthar::Packet& Calculator::InputSidePacket() {
  CHECK(InputSidePackets().NumEntries() == 1)
      << "Use InputSidePackets().Index(index) instead of InputSidePacket() "
         "when InputSidePackets().NumEntries() != 1.";
  return InputSidePackets().Get(InputSidePackets().BeginId());
}

// The counts need the context as well, so they cannot be used in a constructor.
int Calculator::NumInputs() { return Inputs().NumEntries(); }
int Calculator::NumOutputs() { return Outputs().NumEntries(); }
int Calculator::NumInputSidePackets() {
  return InputSidePackets().NumEntries();
}

const std::string& Calculator::CalculatorType() {
  CheckCalculatorContext();
  return calculator_context_->CalculatorType();
}

const std::string& Calculator::NodeName() {
  CheckCalculatorContext();
  return calculator_context_->NodeName();
}

const CalculatorOptions& Calculator::Options() {
  CheckCalculatorContext();
  return calculator_context_->Options();
}

plenthar::Counter* Calculator::GetCounter(const std::string& name) {
  CheckCalculatorContext();
  return calculator_context_->GetCounter(name);
}

void Calculator::SetOffset(plenthar::TimestampDiff offset) {
  // Outputs() also does the context check. This reaches the node's legacy output streams, not the
  // output shards that CalculatorContext::SetOffset changes.
  plenthar::OutputStreamSet& outputs = Outputs();
  for (CollectionItemId id = outputs.BeginId(); id < outputs.EndId(); ++id) {
    outputs.Get(id).SetOffset(offset);
  }
}

}  // namespace ostrevin
