/*
 * Builds the error that a failed check returns, and the text of compared values. Every overload of
 * the slow path ends in the one that takes only a location, which runs the optional hook, sets up
 * logging and writes the common prefix; the others append their own detail. The hook pointer is
 * the only mutable state defined here, and a mutex guards it.
 */
#include "util/task/ret_check.h"

#include <string>

#include "absl/base/const_init.h"
#include "absl/flags/flag.h"
#include "absl/synchronization/mutex.h"
#include "base/logging.h"

ABSL_FLAG(bool, ret_check_abort_on_failure, false,
          "Make every failed RET_CHECK fatal.");

namespace util {
namespace internal_status_macros_ret_check {
namespace {

// Constant-initialized, so the lock is usable even from static initializers that run before this
// file's own.
ABSL_CONST_INIT absl::Mutex g_failure_action_mu(absl::kConstInit);
RetCheckFailureAction g_failure_action = nullptr;

}  // namespace

void SetRetCheckFailureAction(RetCheckFailureAction action) {
  CHECK(action != nullptr) << "A RET_CHECK failure action must not be null";
  absl::MutexLock lock(&g_failure_action_mu);
  // Tested under the same lock as the assignment, so two threads installing at once cannot both
  // find the slot empty.
  CHECK(g_failure_action == nullptr)
      << "A RET_CHECK failure action is already installed";
  g_failure_action = action;
}

StatusBuilder RetCheckFailSlowPath(SourceLocation location) {
  RetCheckFailureAction action;
  {
    // Only the pointer is copied under the lock. The hook runs after release, because absl::Mutex
    // is not reentrant and a hook that came back here would deadlock.
    absl::MutexLock lock(&g_failure_action_mu);
    action = g_failure_action;
  }
  if (action != nullptr) action(location);

  StatusBuilder builder = InternalErrorBuilder(location);
  // The flag is read at each failure, so a change at run time affects the next failed check.
  builder.Log(absl::GetFlag(FLAGS_ret_check_abort_on_failure)
                  ? absl::LogSeverity::kFatal
                  : absl::LogSeverity::kError);
  builder.EmitStackTrace();
  builder << "RET_CHECK failure (" << location.file_name() << ":"
          << location.line() << ") ";
  return builder;
}

StatusBuilder RetCheckFailSlowPath(SourceLocation location,
                                   const char* condition) {
  return RetCheckFailSlowPath(location) << condition << " ";
}

StatusBuilder RetCheckFailSlowPath(SourceLocation location,
                                   std::string* message) {
  // Owns the message until the return value has been built, then frees it.
  std::unique_ptr<std::string> owned(message);
  return RetCheckFailSlowPath(location) << *owned << " ";
}

StatusBuilder RetCheckFailSlowPath(SourceLocation location,
                                   const char* expression,
                                   const absl::Status& status) {
  return RetCheckFailSlowPath(location)
         << expression << " returned " << StatusToString(status) << " ";
}

namespace {

template <typename Char>
void WriteChar(std::ostream* os, Char value, const char* type_name,
               int as_number) {
  if (value >= 32 && value <= 126) {
    (*os) << "'" << static_cast<char>(value) << "'";
  } else {
    (*os) << type_name << " value " << as_number;
  }
}

template <typename Char>
void WriteText(std::ostream* os, const Char* value) {
  if (value == nullptr) {
    (*os) << "nullptr";
  } else {
    (*os) << reinterpret_cast<const char*>(value);
  }
}

}  // namespace

void MakeCheckOpValueString(std::ostream* os, char value) {
  // Going through unsigned char makes a byte such as 200 print as 200, not as -56 where char is
  // signed.
  WriteChar(os, static_cast<unsigned char>(value), "char",
            static_cast<unsigned char>(value));
}
void MakeCheckOpValueString(std::ostream* os, signed char value) {
  WriteChar(os, value, "signed char", value);
}
void MakeCheckOpValueString(std::ostream* os, unsigned char value) {
  WriteChar(os, value, "unsigned char", value);
}
void MakeCheckOpValueString(std::ostream* os, std::nullptr_t) {
  (*os) << "nullptr";
}
void MakeCheckOpValueString(std::ostream* os, const char* value) {
  WriteText(os, value);
}
void MakeCheckOpValueString(std::ostream* os, const signed char* value) {
  WriteText(os, value);
}
void MakeCheckOpValueString(std::ostream* os, const unsigned char* value) {
  WriteText(os, value);
}
// The non-const pointer overloads are needed: for a char* the header's template would be an exact
// match and win over the conversion to const char*, bypassing the null test.
void MakeCheckOpValueString(std::ostream* os, char* value) {
  WriteText(os, value);
}
void MakeCheckOpValueString(std::ostream* os, signed char* value) {
  WriteText(os, value);
}
void MakeCheckOpValueString(std::ostream* os, unsigned char* value) {
  WriteText(os, value);
}

CheckOpMessageBuilder::CheckOpMessageBuilder(const char* text) {
  stream_ << text << " (";
}

std::ostream* CheckOpMessageBuilder::ForVar2() {
  stream_ << " vs. ";
  return &stream_;
}

std::string* CheckOpMessageBuilder::NewString() {
  // Each call adds another ")", so call this once per builder.
  stream_ << ")";
  return new std::string(stream_.str());
}

}  // namespace internal_status_macros_ret_check
}  // namespace util
