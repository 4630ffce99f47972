/*
 * Resolves a calculator name to behaviour at two moments: filling a node's contract, and making a
 * calculator for a run. Both ask the legacy registry first and turn to the CalculatorBase registry
 * when that has no match. Contracts go through the static-access registries, whose entries forward
 * to a type's static function, while creation goes through the registries that make instances. A
 * legacy instance is placed inside a wrapper, which owns it and the two stream sets it reads and
 * writes through; the node's state receives plain pointers to those sets.
 */
#include "framework/calculator_registry_util.h"

#include <utility>

#include "framework/calculator.h"
#include "util/task/status_builder.h"

namespace plenthar {
namespace {

// Adapts a legacy calculator to CalculatorBase. The legacy calculator reads
// its streams through the two sets, whose entries point at the shards of
// the context it is bound to.
class LegacyCalculatorWrapper : public CalculatorBase {
 public:
  // Binds the sets once, by address. The tag maps must be the ones the context was built with,
  // since the same id is used to index both the set and the context's shards. The context has to
  // outlive the wrapper and keep its shards in place, or the entries dangle.
  LegacyCalculatorWrapper(const std::shared_ptr<tool::TagMap>& input_tag_map,
                          const std::shared_ptr<tool::TagMap>& output_tag_map,
                          CalculatorContext* calculator_context)
      : input_stream_set_(input_tag_map), output_stream_set_(output_tag_map) {
    for (CollectionItemId id = input_stream_set_.BeginId();
         id < input_stream_set_.EndId(); ++id) {
      input_stream_set_.GetPtr(id) = &calculator_context->Inputs().Get(id);
    }
    for (CollectionItemId id = output_stream_set_.BeginId();
         id < output_stream_set_.EndId(); ++id) {
      output_stream_set_.GetPtr(id) = &calculator_context->Outputs().Get(id);
    }
  }

  // Members are destroyed in reverse order: the output set, the input set,
  // then the calculator.
  ~LegacyCalculatorWrapper() override = default;

  // Has to happen before any of the overrides below run, because each of them dereferences
  // calculator_ without a null check.
  void SetCalculator(std::unique_ptr<ostrevin::Calculator> calculator) {
    calculator_ = std::move(calculator);
  }
  InputStreamSet* InputStreams() { return &input_stream_set_; }
  OutputStreamSet* OutputStreams() { return &output_stream_set_; }

  // The context argument is not passed on: the legacy calculator works with the one given to its
  // SetContext. Calling with another context would not redirect its streams.
  absl::Status Open(CalculatorContext*) override { return calculator_->Open(); }
  absl::Status Process(CalculatorContext*) override {
    return calculator_->Process();
  }
  // A run that has already failed does not close the calculator.
  absl::Status Close(CalculatorContext* cc) override {
    if (!cc->GraphStatus().ok()) return absl::OkStatus();
    return calculator_->Close();
  }
  Timestamp SourceProcessOrder(const CalculatorContext*) const override {
    return calculator_->SourceProcessOrder();
  }

 private:
  std::unique_ptr<ostrevin::Calculator> calculator_;
  InputStreamSet input_stream_set_;
  OutputStreamSet output_stream_set_;
};

}  // namespace

bool IsLegacyCalculator(const std::string& package,
                        const std::string& calculator_name) {
  return ostrevin::internal::StaticAccessToCalculatorRegistry::
      CreateByNameInNamespace(package, calculator_name)
          .ok();
}

absl::Status VerifyCalculatorWithContract(const std::string& package,
                                          const std::string& calculator_name,
                                          CalculatorContract* contract) {
  auto legacy = ostrevin::internal::StaticAccessToCalculatorRegistry::
      CreateByNameInNamespace(package, calculator_name);
  if (legacy.ok()) {
    // A legacy match settles the lookup even when FillExpectations fails; there is no second try
    // in the CalculatorBase registry.
    const absl::Status status = (*legacy)->FillExpectations(
        contract->Options(), &contract->Inputs(), &contract->Outputs(),
        &contract->InputSidePackets());
    if (status.ok()) return status;
    return util::StatusBuilder(status).SetPrepend()
           << calculator_name << ": ";
  }
  auto static_access = internal::StaticAccessToCalculatorBaseRegistry::
      CreateByNameInNamespace(package, calculator_name);
  if (!static_access.ok()) {
    // Text streamed without SetPrepend lands after the registry's own message, separated by "; ".
    // The status is that of the second lookup; the failed legacy lookup is dropped.
    return util::StatusBuilder(static_access.status())
           << "Unable to find Calculator \"" << calculator_name << "\"";
  }
  const absl::Status status = (*static_access)->GetContract(contract);
  if (status.ok()) return status;
  return util::StatusBuilder(status).SetPrepend() << calculator_name << ": ";
}

util::StatusOr<std::unique_ptr<CalculatorBase>> CreateCalculator(
    const std::shared_ptr<tool::TagMap>& input_tag_map,
    const std::shared_ptr<tool::TagMap>& output_tag_map,
    const std::string& package, CalculatorState* calculator_state,
    CalculatorContext* calculator_context) {
  const std::string& type = calculator_state->CalculatorType();
  if (!ostrevin::CalculatorRegistry::IsRegistered(type)) {
    return CalculatorBaseRegistry::CreateByNameInNamespace(package, type);
  }
  auto wrapper = std::make_unique<LegacyCalculatorWrapper>(
      input_tag_map, output_tag_map, calculator_context);
  // The legacy calculator is made before the state learns of the wrapper's
  // sets, so a failed creation leaves the state no pointers into a
  // destroyed wrapper.
  auto calculator =
      ostrevin::CalculatorRegistry::CreateByNameInNamespace(package, type);
  if (!calculator.ok()) return calculator.status();
  // These pointers stay valid after the return below, since moving the unique_ptr leaves the
  // wrapper at its heap address. They last only as long as the returned calculator.
  calculator_state->SetInputStreamSet(wrapper->InputStreams());
  calculator_state->SetOutputStreamSet(wrapper->OutputStreams());
  (*calculator)->SetContext(calculator_context);
  wrapper->SetCalculator(std::move(calculator).value());
  return std::unique_ptr<CalculatorBase>(std::move(wrapper));
}

}  // namespace plenthar
