#include "util/task/statusor.h"

#include <cstdlib>
#include <string>

#include "base/logging.h"

namespace util {
namespace internal_statusor {

void Helper::HandleInvalidStatusCtorArg(absl::Status* status) {
  LOG(DFATAL) << kOkStatusCtorText;
  *status = absl::InternalError(kOkStatusCtorText);
}

void Helper::Crash(const absl::Status& status) {
  LOG(FATAL) << "Attempting to fetch value instead of handling error "
             << status.ToString();
  std::abort();  // not reached
}

void ThrowBadStatusOrAccess(const absl::Status& status) {
  // Through the platform log like every other line, then the process ends.
  LOG(FATAL) << "Attempting to fetch value instead of handling error "
             << status.ToString();
  std::abort();  // not reached
}

}  // namespace internal_statusor
}  // namespace util
