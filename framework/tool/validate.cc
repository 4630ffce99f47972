/*
 * Checks an input collection in a fixed order, name, then input type, then file name, and returns
 * at the first failure, with the name's grammar left to ValidateName.
 */
#include "framework/tool/validate.h"

#include "framework/tool/validate_name.h"
#include "util/task/status_builder.h"

namespace plenthar {
namespace tool {

absl::Status ValidateInput(const ostrevin::InputCollection& input_collection) {
  if (!input_collection.name().empty()) {
    absl::Status status = ValidateName(input_collection.name());
    if (!status.ok()) {
      // Prepending puts the collection's name ahead of ValidateName's own message.
      return util::StatusBuilder(status).SetPrepend()
             << "InputCollection " << input_collection.name()
             << " has improperly specified name: ";
    }
  }
  switch (input_collection.input_type()) {
    case ostrevin::InputCollection::RECORDIO:
    case ostrevin::InputCollection::FOREIGN_RECORDIO:
    case ostrevin::InputCollection::FOREIGN_CSV_TEXT:
      break;
    // A value not listed above ends here, so a new enumerator is refused until it gets a case.
    default:
      return absl::InvalidArgumentError(
          "InputCollection must specify a valid input_type.");
  }
  if (input_collection.file_name().empty()) {
    return absl::InvalidArgumentError(
        "InputCollection must specify a file_name.");
  }
  return absl::OkStatus();
}

}  // namespace tool
}  // namespace plenthar
