// The legacy calculator interface. Its operations take no context: a legacy
// calculator is bound to its node's default context once, when it is
// created, and reaches streams and side packets through accessors. The
// runtime drives it through an adapter derived from CalculatorBase, made by
// CreateCalculator for types entered in the legacy calculator registry.

#ifndef FRAMEWORK_CALCULATOR_H_
#define FRAMEWORK_CALCULATOR_H_

#include <memory>
#include <string>

#include "absl/status/status.h"
#include "framework/calculator_context.h"
#include "framework/calculator_options.pb.h"
#include "framework/counter.h"
#include "framework/deps/registration.h"
#include "framework/input_stream.h"
#include "framework/output_stream.h"
#include "framework/packet.h"
#include "framework/packet_set.h"
#include "framework/packet_type.h"
#include "framework/timestamp.h"

namespace ostrevin {

class Calculator {
 public:
  Calculator() = default;
  virtual ~Calculator() = default;
  Calculator(const Calculator&) = delete;
  Calculator& operator=(const Calculator&) = delete;

  virtual absl::Status Open() { return absl::OkStatus(); }
  virtual absl::Status Process() = 0;
  virtual absl::Status Close() { return absl::OkStatus(); }
  // The smallest next timestamp bound of the outputs, or Max.
  virtual plenthar::Timestamp SourceProcessOrder() const;

  // Binds the calculator to its context for life; only once, never null.
  void SetContext(plenthar::CalculatorContext* context);

 protected:
  plenthar::InputStreamSet& Inputs();
  plenthar::OutputStreamSet& Outputs();
  const plenthar::PacketSet& InputSidePackets();
  plenthar::Timestamp InputTimestamp();
  // The only input stream, output stream or input side packet; anything but
  // exactly one is a programming error.
  plenthar::InputStream* Input();
  plenthar::OutputStream* Output();
  const plenthar::Packet& InputSidePacket();
  int NumInputs();
  int NumOutputs();
  int NumInputSidePackets();
  const std::string& CalculatorType();
  const std::string& NodeName();
  const CalculatorOptions& Options();
  // The node's counter "<node name>-<name>" of the current run.
  plenthar::Counter* GetCounter(const std::string& name);
  // Calls SetOffset on every output stream in index order.
  void SetOffset(plenthar::TimestampDiff offset);

 private:
  void CheckCalculatorContext() const;

  plenthar::CalculatorContext* calculator_context_ = nullptr;
};

namespace internal {

// The static side of a legacy calculator type. Legacy calculators declare
// no output side packets.
class StaticAccessToCalculator {
 public:
  virtual ~StaticAccessToCalculator() = default;
  virtual absl::Status FillExpectations(
      const CalculatorOptions& extendable_options,
      plenthar::PacketTypeSet* inputs, plenthar::PacketTypeSet* outputs,
      plenthar::PacketTypeSet* input_side_packets) = 0;
};

// Forwards to the static FillExpectations of legacy calculator class T.
template <typename T>
class StaticAccessToCalculatorTyped : public StaticAccessToCalculator {
 public:
  absl::Status FillExpectations(
      const CalculatorOptions& extendable_options,
      plenthar::PacketTypeSet* inputs, plenthar::PacketTypeSet* outputs,
      plenthar::PacketTypeSet* input_side_packets) final {
    return T::FillExpectations(extendable_options, inputs, outputs,
                               input_side_packets);
  }
};

using StaticAccessToCalculatorRegistry =
    plenthar::GlobalFactoryRegistry<std::unique_ptr<StaticAccessToCalculator>>;

}  // namespace internal

using CalculatorRegistry =
    plenthar::GlobalFactoryRegistry<std::unique_ptr<Calculator>>;

// Registers legacy calculator class T under `name` in the legacy calculator
// registry and the legacy static-access registry; one token undoes both.
template <typename T>
plenthar::RegistrationToken RegisterLegacyCalculator(absl::string_view name) {
  std::vector<plenthar::RegistrationToken> tokens;
  tokens.push_back(CalculatorRegistry::Register(
      name, [] { return std::unique_ptr<Calculator>(new T()); }));
  tokens.push_back(internal::StaticAccessToCalculatorRegistry::Register(
      name, [] {
        return std::unique_ptr<internal::StaticAccessToCalculator>(
            new internal::StaticAccessToCalculatorTyped<T>());
      }));
  return plenthar::RegistrationToken::Combine(std::move(tokens));
}

}  // namespace ostrevin

#endif  // FRAMEWORK_CALCULATOR_H_
