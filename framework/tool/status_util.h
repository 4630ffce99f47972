#ifndef FRAMEWORK_TOOL_STATUS_UTIL_H_
#define FRAMEWORK_TOOL_STATUS_UTIL_H_

#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"

namespace plenthar {
namespace tool {

// INVALID_ARGUMENT with the message.
absl::Status StatusInvalid(absl::string_view message);

// UNKNOWN with the message.
absl::Status StatusFail(absl::string_view message);

// OUT_OF_RANGE "::plenthar::tool::StatusStop()": a source returns it to end
// its stream. The runtime recognises it by equality with a fresh StatusStop(),
// so its code and text must never change.
absl::Status StatusStop();

// The same canonical code with `prefix` directly followed by the message;
// payloads are dropped. OK stays OK.
absl::Status AddStatusPrefix(absl::string_view prefix,
                             const absl::Status& status);

// One status for several: OK when every status is OK; else the code shared
// by all errors (UNKNOWN when they differ) and the message `general_comment`,
// "\n" and the errors' messages joined with "\n".
absl::Status CombinedStatus(absl::string_view general_comment,
                            const std::vector<absl::Status>& statuses);

}  // namespace tool
}  // namespace plenthar

#endif  // FRAMEWORK_TOOL_STATUS_UTIL_H_
