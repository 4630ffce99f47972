#ifndef UTIL_TASK_STATUS_MACROS_H_
#define UTIL_TASK_STATUS_MACROS_H_

// RETURN_IF_ERROR(expr): returns the error of a status (or builder) from the
// enclosing function; more text can be streamed into the returned builder:
//   RETURN_IF_ERROR(Open(path)) << "while opening " << path;
//
// ASSIGN_OR_RETURN(lhs, rexpr): evaluates a StatusOr; on success moves its
// value into lhs (which may declare a variable), else returns its error.
// ASSIGN_OR_RETURN(lhs, rexpr, error_expression) returns error_expression
// instead, in which `_` names a StatusBuilder of the error:
//   ASSIGN_OR_RETURN(auto file, Open(path), _ << "while opening " << path);

#include <utility>

#include "absl/base/optimization.h"
#include "absl/status/status.h"
#include "util/task/source_location.h"
#include "util/task/status.h"
#include "util/task/status_builder.h"
#include "util/task/statusor.h"

#define RETURN_IF_ERROR(expr)                                            \
  STATUS_MACROS_IMPL_ELSE_BLOCKER_                                       \
  if (::util::status_macro_internal::StatusAdaptorForMacros              \
          status_macro_internal_adaptor = {(expr), UTIL_LOC}) {          \
  } else /* NOLINT */                                                    \
    return status_macro_internal_adaptor.Consume()

#define ASSIGN_OR_RETURN(...)                                            \
  STATUS_MACROS_IMPL_GET_VARIADIC_(                                      \
      (__VA_ARGS__, STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_3_,              \
       STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_2_))                          \
  (__VA_ARGS__)

// ---------------------------------------------------------------------------
// Implementation.

#define STATUS_MACROS_IMPL_GET_VARIADIC_HELPER_(_1, _2, _3, NAME, ...) NAME
#define STATUS_MACROS_IMPL_GET_VARIADIC_(args) \
  STATUS_MACROS_IMPL_GET_VARIADIC_HELPER_ args

#define STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_2_(lhs, rexpr) \
  STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_3_(lhs, rexpr, _)

#define STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_3_(lhs, rexpr, error_expression) \
  STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_(                                      \
      STATUS_MACROS_IMPL_CONCAT_(_status_or_value, __LINE__), lhs, rexpr,    \
      error_expression)

#define STATUS_MACROS_IMPL_ASSIGN_OR_RETURN_(statusor, lhs, rexpr,        \
                                             error_expression)            \
  auto statusor = (rexpr);                                                \
  if (ABSL_PREDICT_FALSE(!statusor.ok())) {                               \
    ::util::StatusBuilder _(std::move(statusor).status(), UTIL_LOC);      \
    (void)_; /* error_expression need not use it */                       \
    return (error_expression);                                            \
  }                                                                       \
  lhs = std::move(statusor).value()

#define STATUS_MACROS_IMPL_CONCAT_INNER_(x, y) x##y
#define STATUS_MACROS_IMPL_CONCAT_(x, y) STATUS_MACROS_IMPL_CONCAT_INNER_(x, y)

// Keeps a dangling else of the caller from binding to the macro's if.
#define STATUS_MACROS_IMPL_ELSE_BLOCKER_ \
  switch (0)                             \
  case 0:                                \
  default:  // NOLINT

namespace util {
namespace status_macro_internal {

class StatusAdaptorForMacros {
 public:
  StatusAdaptorForMacros(const absl::Status& status, SourceLocation location)
      : builder_(status, location) {}
  StatusAdaptorForMacros(absl::Status&& status, SourceLocation location)
      : builder_(std::move(status), location) {}
  StatusAdaptorForMacros(const StatusBuilder& builder, SourceLocation)
      : builder_(builder) {}
  StatusAdaptorForMacros(StatusBuilder&& builder, SourceLocation)
      : builder_(std::move(builder)) {}
  StatusAdaptorForMacros(const StatusAdaptorForMacros&) = delete;
  StatusAdaptorForMacros& operator=(const StatusAdaptorForMacros&) = delete;

  explicit operator bool() const { return ABSL_PREDICT_TRUE(builder_.ok()); }

  StatusBuilder&& Consume() { return std::move(builder_); }

 private:
  StatusBuilder builder_;
};

}  // namespace status_macro_internal
}  // namespace util

#endif  // UTIL_TASK_STATUS_MACROS_H_
