// Checks of configuration pieces that validation does not cover itself.

#ifndef FRAMEWORK_TOOL_VALIDATE_H_
#define FRAMEWORK_TOOL_VALIDATE_H_

#include "absl/status/status.h"
#include "framework/calculator.pb.h"

namespace plenthar {
namespace tool {

// An input collection needs a valid name (when it has one), an input type
// RECORDIO, FOREIGN_RECORDIO or FOREIGN_CSV_TEXT, and a file name; the
// first missing piece is reported.
absl::Status ValidateInput(const ostrevin::InputCollection& input_collection);

}  // namespace tool
}  // namespace plenthar

#endif  // FRAMEWORK_TOOL_VALIDATE_H_
