#ifndef UTIL_TASK_RET_CHECK_H_
#define UTIL_TASK_RET_CHECK_H_

// RET_CHECK: an assertion that returns instead of aborting. When the
// condition fails, the enclosing function returns an INTERNAL error
// "RET_CHECK failure (<file>:<line>) <condition> " into which the caller can
// stream more text; the failure is logged at ERROR with a stack trace (at
// FATAL when the flag ret_check_abort_on_failure is set).
//
//   RET_CHECK(n > 0) << "need at least one item";
//   RET_CHECK_EQ(a.size(), b.size());
//   RET_CHECK_OK(Open(path));
//   RET_CHECK_FAIL() << "unreachable";

#include <ostream>
#include <sstream>
#include <string>

#include "absl/base/optimization.h"
#include "absl/flags/declare.h"
#include "absl/status/status.h"
#include "util/task/source_location.h"
#include "util/task/status.h"
#include "util/task/status_builder.h"
#include "util/task/status_macros.h"

ABSL_DECLARE_FLAG(bool, ret_check_abort_on_failure);

namespace util {
namespace internal_status_macros_ret_check {

StatusBuilder RetCheckFailSlowPath(SourceLocation location);
StatusBuilder RetCheckFailSlowPath(SourceLocation location,
                                   const char* condition);
// Takes ownership of `message` (as made by CheckOpMessageBuilder::NewString).
StatusBuilder RetCheckFailSlowPath(SourceLocation location,
                                   std::string* message);
StatusBuilder RetCheckFailSlowPath(SourceLocation location,
                                   const char* expression,
                                   const absl::Status& status);

inline StatusBuilder RetCheckImpl(const absl::Status& status,
                                  const char* expression,
                                  SourceLocation location) {
  if (ABSL_PREDICT_TRUE(status.ok())) return StatusBuilder(status, location);
  return RetCheckFailSlowPath(location, expression, status);
}

// A hook called with the location of every failed check. At most one may be
// installed, once, and it must not be null.
using RetCheckFailureAction = void (*)(SourceLocation location);
void SetRetCheckFailureAction(RetCheckFailureAction action);

// The comparisons of the RET_CHECK_xx forms, out of line of the caller's
// expression so that mixed-sign operands compare as the language does without
// a warning at every use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
template <typename A, typename B>
constexpr bool CmpEQ(const A& a, const B& b) { return a == b; }
template <typename A, typename B>
constexpr bool CmpNE(const A& a, const B& b) { return a != b; }
template <typename A, typename B>
constexpr bool CmpLE(const A& a, const B& b) { return a <= b; }
template <typename A, typename B>
constexpr bool CmpLT(const A& a, const B& b) { return a < b; }
template <typename A, typename B>
constexpr bool CmpGE(const A& a, const B& b) { return a >= b; }
template <typename A, typename B>
constexpr bool CmpGT(const A& a, const B& b) { return a > b; }
#pragma GCC diagnostic pop

// ---------------------------------------------------------------------------
// Texts of compared values: ordinary stream formatting, except that
// characters print quoted (or as numbers when not printable), a null pointer
// constant prints "nullptr" and character pointers print their text.

template <typename T>
void MakeCheckOpValueString(std::ostream* os, const T& value) {
  (*os) << value;
}
void MakeCheckOpValueString(std::ostream* os, char value);
void MakeCheckOpValueString(std::ostream* os, signed char value);
void MakeCheckOpValueString(std::ostream* os, unsigned char value);
void MakeCheckOpValueString(std::ostream* os, std::nullptr_t value);
void MakeCheckOpValueString(std::ostream* os, const char* value);
void MakeCheckOpValueString(std::ostream* os, const signed char* value);
void MakeCheckOpValueString(std::ostream* os, const unsigned char* value);
void MakeCheckOpValueString(std::ostream* os, char* value);
void MakeCheckOpValueString(std::ostream* os, signed char* value);
void MakeCheckOpValueString(std::ostream* os, unsigned char* value);

// Builds "<text> (<first> vs. <second>)".
class CheckOpMessageBuilder {
 public:
  explicit CheckOpMessageBuilder(const char* text);
  // The stream for the first value.
  std::ostream* ForVar1() { return &stream_; }
  // Writes " vs. " and returns the stream for the second value.
  std::ostream* ForVar2();
  // Writes ")" and hands the message over; the caller owns it.
  std::string* NewString();

 private:
  std::ostringstream stream_;
};

template <typename A, typename B>
std::string* MakeCheckOpString(const A& a, const B& b, const char* text) {
  CheckOpMessageBuilder builder(text);
  MakeCheckOpValueString(builder.ForVar1(), a);
  MakeCheckOpValueString(builder.ForVar2(), b);
  return builder.NewString();
}

}  // namespace internal_status_macros_ret_check
}  // namespace util

#define RET_CHECK(cond)                                                    \
  while (ABSL_PREDICT_FALSE(!(cond)))                                      \
  return ::util::internal_status_macros_ret_check::RetCheckFailSlowPath(   \
      UTIL_LOC, #cond)

#define RET_CHECK_FAIL()                                                   \
  return ::util::internal_status_macros_ret_check::RetCheckFailSlowPath(   \
      UTIL_LOC)

#define RET_CHECK_OK(status)                                               \
  RETURN_IF_ERROR(::util::internal_status_macros_ret_check::RetCheckImpl(  \
      (status), #status, UTIL_LOC))

#define UTIL_RET_CHECK_OP_(name, op, a, b)                                 \
  while (ABSL_PREDICT_FALSE(                                               \
      !::util::internal_status_macros_ret_check::Cmp##name((a), (b))))     \
  return ::util::internal_status_macros_ret_check::RetCheckFailSlowPath(   \
      UTIL_LOC, "(" #a ")" #op "(" #b ")")

#define RET_CHECK_EQ(a, b) UTIL_RET_CHECK_OP_(EQ, ==, a, b)
#define RET_CHECK_NE(a, b) UTIL_RET_CHECK_OP_(NE, !=, a, b)
#define RET_CHECK_LE(a, b) UTIL_RET_CHECK_OP_(LE, <=, a, b)
#define RET_CHECK_LT(a, b) UTIL_RET_CHECK_OP_(LT, <, a, b)
#define RET_CHECK_GE(a, b) UTIL_RET_CHECK_OP_(GE, >=, a, b)
#define RET_CHECK_GT(a, b) UTIL_RET_CHECK_OP_(GT, >, a, b)

#endif  // UTIL_TASK_RET_CHECK_H_
