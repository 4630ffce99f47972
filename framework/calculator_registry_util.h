// Turning a node's registered calculator name into behaviour: filling the
// node's contract during validation, and making a calculator for each run.
// Two calculator interfaces coexist: CalculatorBase, and the legacy
// ostrevin::Calculator, which is wrapped into a CalculatorBase.

#ifndef FRAMEWORK_CALCULATOR_REGISTRY_UTIL_H_
#define FRAMEWORK_CALCULATOR_REGISTRY_UTIL_H_

#include <memory>
#include <string>

#include "absl/status/status.h"
#include "framework/calculator_base.h"
#include "framework/calculator_context.h"
#include "framework/calculator_contract.h"
#include "framework/calculator_state.h"
#include "framework/tool/tag_map.h"
#include "util/task/statusor.h"

namespace plenthar {

// Whether `calculator_name`, looked up from namespace `package`, is a legacy
// calculator type. Lookup failures mean false.
bool IsLegacyCalculator(const std::string& package,
                        const std::string& calculator_name);

// Lets the calculator type fill `contract`, which has been initialised from
// the node. Failures of the type's own function keep their code and get
// "<name>: " in front; an unknown type is NOT_FOUND.
absl::Status VerifyCalculatorWithContract(const std::string& package,
                                          const std::string& calculator_name,
                                          CalculatorContract* contract);

// Makes a new calculator of the type recorded in `calculator_state`. A
// legacy calculator is wrapped, bound to `calculator_context` for life, and
// its legacy stream sets (pointing into that context) are handed to the
// state; the wrapper owns them.
util::StatusOr<std::unique_ptr<CalculatorBase>> CreateCalculator(
    const std::shared_ptr<tool::TagMap>& input_tag_map,
    const std::shared_ptr<tool::TagMap>& output_tag_map,
    const std::string& package, CalculatorState* calculator_state,
    CalculatorContext* calculator_context);

}  // namespace plenthar

#endif  // FRAMEWORK_CALCULATOR_REGISTRY_UTIL_H_
