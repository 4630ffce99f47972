/*
 * Builds absl::Status values for the tool code: ready-made errors, a prefixed copy of an error,
 * and one status merged from several. The functions keep no state, and the returned statuses own
 * their text.
 */
#include "framework/tool/status_util.h"

#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"

namespace plenthar {
namespace tool {

absl::Status StatusInvalid(absl::string_view message) {
  return absl::Status(absl::StatusCode::kInvalidArgument, message);
}

absl::Status StatusFail(absl::string_view message) {
  return absl::Status(absl::StatusCode::kUnknown, message);
}

absl::Status StatusStop() {
  return absl::Status(absl::StatusCode::kOutOfRange,
                      "::plenthar::tool::StatusStop()");
}

absl::Status AddStatusPrefix(absl::string_view prefix,
                             const absl::Status& status) {
  if (status.ok()) return status;
  return absl::Status(status.code(), absl::StrCat(prefix, status.message()));
}

absl::Status CombinedStatus(absl::string_view general_comment,
                            const std::vector<absl::Status>& statuses) {
  std::vector<absl::string_view> messages;
  absl::StatusCode code = absl::StatusCode::kOk;
  for (const absl::Status& status : statuses) {
    if (status.ok()) continue;
    messages.push_back(status.message());
    // kOk doubles as "no error seen yet", so the first error sets the code. A later different one
    // turns it to UNKNOWN, which nothing resets: NOT_FOUND, INTERNAL, NOT_FOUND ends as UNKNOWN,
    // with three messages in input order.
    if (code == absl::StatusCode::kOk) {
      code = status.code();
    } else if (code != status.code()) {
      code = absl::StatusCode::kUnknown;
    }
  }
  if (code == absl::StatusCode::kOk) return absl::OkStatus();
  return absl::Status(
      code, absl::StrCat(general_comment, "\n", absl::StrJoin(messages, "\n")));
}

}  // namespace tool
}  // namespace plenthar
