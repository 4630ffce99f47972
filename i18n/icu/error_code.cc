/*
 * Turns a held ICU failure into a log message carrying its name.
 */
#include "i18n/icu/error_code.h"

#include "base/logging.h"

namespace z3icu {

ErrorCode::~ErrorCode() {
  if (isFailure()) LOG(DFATAL) << errorName();
}

void ErrorCode::handleFailure() const { LOG(FATAL) << errorName(); }

}  // namespace z3icu
