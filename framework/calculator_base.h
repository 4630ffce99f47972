// CalculatorBase: the interface through which the runtime drives every
// calculator. A calculator class derives from it, defines Process (and
// Open, Close as needed), provides a static
//   static absl::Status GetContract(CalculatorContract* cc);
// declaring its streams, side packets and options, and registers itself:
//   REGISTER_CALCULATOR(MyCalculator);
// Registration enters the class name in two registries: one makes a new
// calculator for each run, the other makes a static-access object through
// which graph validation calls GetContract without making a calculator.

#ifndef FRAMEWORK_CALCULATOR_BASE_H_
#define FRAMEWORK_CALCULATOR_BASE_H_

#include <memory>
#include <type_traits>

#include "absl/status/status.h"
#include "framework/calculator_context.h"
#include "framework/calculator_contract.h"
#include "framework/deps/registration.h"
#include "framework/output_side_packet.h"
#include "framework/timestamp.h"

namespace plenthar {

class CalculatorBase {
 public:
  CalculatorBase() = default;
  virtual ~CalculatorBase() = default;
  CalculatorBase(const CalculatorBase&) = delete;
  CalculatorBase& operator=(const CalculatorBase&) = delete;

  // Called once per run before any Process; the default does nothing.
  virtual absl::Status Open(CalculatorContext* /*cc*/) {
    return absl::OkStatus();
  }
  virtual absl::Status Process(CalculatorContext* cc) = 0;
  // Called once per run after the last Process; the default does nothing.
  virtual absl::Status Close(CalculatorContext* /*cc*/) {
    return absl::OkStatus();
  }
  // The order of this source among ready sources (smaller runs first): by
  // default the smallest next timestamp bound of its outputs, or Max when
  // it has none.
  virtual Timestamp SourceProcessOrder(const CalculatorContext* cc) const;
};

namespace internal {

// The static side of a registered calculator class, made fresh for each use.
class StaticAccessToCalculatorBase {
 public:
  virtual ~StaticAccessToCalculatorBase() = default;
  virtual absl::Status GetContract(CalculatorContract* cc) = 0;
};

template <typename T>
class StaticAccessToCalculatorBaseTyped : public StaticAccessToCalculatorBase {
 public:
  static_assert(std::is_base_of<CalculatorBase, T>::value,
                "Classes registered as calculators must derive from "
                "CalculatorBase.");

  absl::Status GetContract(CalculatorContract* cc) final {
    return T::GetContract(cc);
  }
};

using StaticAccessToCalculatorBaseRegistry =
    GlobalFactoryRegistry<std::unique_ptr<StaticAccessToCalculatorBase>>;

}  // namespace internal

using CalculatorBaseRegistry =
    GlobalFactoryRegistry<std::unique_ptr<CalculatorBase>>;

// Registers calculator class T under `name` in both registries and returns
// one token that undoes both.
template <typename T>
RegistrationToken RegisterCalculator(absl::string_view name) {
  std::vector<RegistrationToken> tokens;
  tokens.push_back(CalculatorBaseRegistry::Register(
      name, [] { return std::unique_ptr<CalculatorBase>(new T()); }));
  tokens.push_back(internal::StaticAccessToCalculatorBaseRegistry::Register(
      name, [] {
        return std::unique_ptr<internal::StaticAccessToCalculatorBase>(
            new internal::StaticAccessToCalculatorBaseTyped<T>());
      }));
  return RegistrationToken::Combine(std::move(tokens));
}

}  // namespace plenthar

// Registers a calculator class under its own (unqualified) class name for
// the life of the process. Use at namespace scope in the class's source file.
#define REGISTER_CALCULATOR(name)                                  \
  static ::plenthar::RegistrationToken ow_calculator_token_##name = \
      ::plenthar::RegisterCalculator<name>(#name)

#endif  // FRAMEWORK_CALCULATOR_BASE_H_
