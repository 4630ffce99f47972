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
// nothing. When glog was already set up (by a host program that logs through
// glog itself), its settings are left alone and lines follow them.
// `program_name` is accepted for callers that name the program; glog's own
// messages name it "mirrowin".
void InitLogging(const char* program_name = nullptr);

namespace internal {
// Undoes InitLogging: removes the sink and, when InitLogging set glog up,
// puts its flags back and shuts it down. Runs when the code is unloaded (a
// shared library closed with dlclose) or at exit.
void ShutdownLogging();
// Whether InitLogging set glog up (it was not set up before).
bool OwnsGlog();
}  // namespace internal

}  // namespace base

#endif  // BASE_LOGGING_H_
