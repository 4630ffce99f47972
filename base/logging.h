#ifndef BASE_LOGGING_H_
#define BASE_LOGGING_H_

// LOG(severity), CHECK(...), VLOG(n), DCHECK(...), LOG_EVERY_N(...) with the
// severities INFO, WARNING, ERROR, FATAL and DFATAL (FATAL while assertions are
// on, ERROR under NDEBUG). Every line ends in the platform log with the tag
// "native" (base/platform_log.h); nothing is written to log files.
//
// Logging is set up when the program loads; never call
// google::InitGoogleLogging yourself (a second call is fatal).

#include <glog/logging.h>

#include "base/platform_log.h"

namespace base {

// Routes glog into the platform log. Runs once at load; later calls do
// nothing. `program_name` names the program in glog's own messages.
void InitLogging(const char* program_name = nullptr);

}  // namespace base

#endif  // BASE_LOGGING_H_
