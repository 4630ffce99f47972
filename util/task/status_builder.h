#ifndef UTIL_TASK_STATUS_BUILDER_H_
#define UTIL_TASK_STATUS_BUILDER_H_

// util::StatusBuilder makes and returns an error: a status, the source
// location where it arose, text streamed into it, and optional instructions
// to log the status when it is converted.
//
//   return util::InvalidArgumentErrorBuilder() << "bad size " << n;
//   return util::StatusBuilder(status).SetPrepend() << "while reading: ";
//
// Builders convert implicitly to absl::Status. The builder functions capture
// the caller's position by default; pass UTIL_LOC (or a location) to name
// another.

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/time/time.h"
#include "util/task/source_location.h"
#include "util/task/status.h"

namespace util {

class StatusBuilder {
 public:
  enum class MessageJoinStyle {
    kAnnotate = 0,
    kAppend = 1,
    kPrepend = 2,
  };

  explicit StatusBuilder(const absl::Status& status,
                         SourceLocation location = SourceLocation::current())
      : status_(status), location_(location) {}
  explicit StatusBuilder(absl::Status&& status,
                         SourceLocation location = SourceLocation::current())
      : status_(std::move(status)), location_(location) {}
  // A builder of `code` with an empty message.
  explicit StatusBuilder(absl::StatusCode code,
                         SourceLocation location = SourceLocation::current())
      : status_(code, ""), location_(location) {}

  StatusBuilder(const StatusBuilder& other);
  StatusBuilder& operator=(const StatusBuilder& other);
  StatusBuilder(StatusBuilder&&) = default;
  StatusBuilder& operator=(StatusBuilder&&) = default;
  ~StatusBuilder() = default;

  // Streams `value` into the message (nothing for an OK builder).
  template <typename T>
  StatusBuilder& operator<<(const T& value) & {
    if (status_.ok()) return *this;
    EnsureRep()->stream << value;
    return *this;
  }
  template <typename T>
  StatusBuilder&& operator<<(const T& value) && {
    return std::move(*this << value);
  }
  // Manipulators such as std::hex.
  StatusBuilder& operator<<(std::ostream& (*manipulator)(std::ostream&)) & {
    if (status_.ok()) return *this;
    EnsureRep()->stream << manipulator;
    return *this;
  }
  StatusBuilder&& operator<<(std::ostream& (*manipulator)(std::ostream&)) && {
    return std::move(*this << manipulator);
  }

  // Join styles of the streamed text t with the status message m:
  // annotate (default) "m; t", append "mt", prepend "tm".
  StatusBuilder& SetPrepend() &;
  StatusBuilder&& SetPrepend() && { return std::move(SetPrepend()); }
  StatusBuilder& SetAppend() &;
  StatusBuilder&& SetAppend() && { return std::move(SetAppend()); }

  // Log the status when converted: at a severity (0 INFO .. 3 FATAL; values
  // below 0 log at INFO, above 3 at ERROR), at a verbose level, every n-th
  // time at this location, or at most once per period at this location.
  StatusBuilder& SetNoLogging() &;
  StatusBuilder&& SetNoLogging() && { return std::move(SetNoLogging()); }
  StatusBuilder& Log(absl::LogSeverity severity) &;
  StatusBuilder&& Log(absl::LogSeverity severity) && {
    return std::move(Log(severity));
  }
  StatusBuilder& Log(int severity) & {
    return Log(static_cast<absl::LogSeverity>(severity));
  }
  StatusBuilder&& Log(int severity) && { return std::move(Log(severity)); }
  StatusBuilder& LogError() & { return Log(absl::LogSeverity::kError); }
  StatusBuilder&& LogError() && { return std::move(LogError()); }
  StatusBuilder& LogWarning() & { return Log(absl::LogSeverity::kWarning); }
  StatusBuilder&& LogWarning() && { return std::move(LogWarning()); }
  StatusBuilder& LogInfo() & { return Log(absl::LogSeverity::kInfo); }
  StatusBuilder&& LogInfo() && { return std::move(LogInfo()); }
  StatusBuilder& VLog(int level) &;
  StatusBuilder&& VLog(int level) && { return std::move(VLog(level)); }
  StatusBuilder& LogEveryN(absl::LogSeverity severity, int n) &;
  StatusBuilder&& LogEveryN(absl::LogSeverity severity, int n) && {
    return std::move(LogEveryN(severity, n));
  }
  StatusBuilder& LogEvery(absl::LogSeverity severity, absl::Duration period) &;
  StatusBuilder&& LogEvery(absl::LogSeverity severity,
                           absl::Duration period) && {
    return std::move(LogEvery(severity, period));
  }
  // Adds the converting thread's stack trace to the log line; on a builder
  // that was not set to log yet it also logs at INFO.
  StatusBuilder& EmitStackTrace() &;
  StatusBuilder&& EmitStackTrace() && { return std::move(EmitStackTrace()); }

  // Hands the builder to `adaptor` and returns what it returns.
  template <typename Adaptor>
  auto With(Adaptor&& adaptor) && -> decltype(
      std::forward<Adaptor>(adaptor)(std::declval<StatusBuilder&&>())) {
    return std::forward<Adaptor>(adaptor)(std::move(*this));
  }

  bool ok() const { return status_.ok(); }
  absl::StatusCode code() const { return status_.code(); }
  SourceLocation source_location() const { return location_; }

  // Conversion. A builder that stays converts a copy (so each conversion logs
  // when asked to); an expiring builder hands its status over.
  operator absl::Status() const&;  // NOLINT
  operator absl::Status() &&;      // NOLINT

 private:
  enum class LoggingMode {
    kDisabled = 0,
    kLog = 1,
    kVLog = 2,
    kLogEveryN = 3,
    kLogEveryPeriod = 4,
  };

  struct Rep {
    Rep() = default;
    Rep(const Rep& other);

    LoggingMode logging_mode = LoggingMode::kDisabled;
    absl::LogSeverity log_severity = absl::LogSeverity::kInfo;
    int verbose_level = 0;
    unsigned n = 1;
    absl::Duration period = absl::ZeroDuration();
    std::ostringstream stream;
    bool should_log_stack_trace = false;
    MessageJoinStyle message_join_style = MessageJoinStyle::kAnnotate;
  };

  Rep* EnsureRep() {
    if (rep_ == nullptr) rep_ = std::make_unique<Rep>();
    return rep_.get();
  }

  static absl::Status JoinMessageToStatus(absl::Status status,
                                          const std::string& message,
                                          MessageJoinStyle style);
  void ConditionallyLog(const absl::Status& status) const;
  absl::Status CreateStatusAndConditionallyLog() &&;

  absl::Status status_;
  SourceLocation location_;
  std::unique_ptr<Rep> rep_;
};

// Converts the builder (logging if asked) and writes StatusToString of it.
std::ostream& operator<<(std::ostream& os, const StatusBuilder& builder);
std::ostream& operator<<(std::ostream& os, StatusBuilder&& builder);

// One builder function per canonical code: a builder of that code with an
// empty message.
StatusBuilder AbortedErrorBuilder(
    SourceLocation location = SourceLocation::current());
StatusBuilder AlreadyExistsErrorBuilder(
    SourceLocation location = SourceLocation::current());
StatusBuilder CancelledErrorBuilder(
    SourceLocation location = SourceLocation::current());
StatusBuilder DataLossErrorBuilder(
    SourceLocation location = SourceLocation::current());
StatusBuilder DeadlineExceededErrorBuilder(
    SourceLocation location = SourceLocation::current());
StatusBuilder FailedPreconditionErrorBuilder(
    SourceLocation location = SourceLocation::current());
StatusBuilder InternalErrorBuilder(
    SourceLocation location = SourceLocation::current());
StatusBuilder InvalidArgumentErrorBuilder(
    SourceLocation location = SourceLocation::current());
StatusBuilder NotFoundErrorBuilder(
    SourceLocation location = SourceLocation::current());
StatusBuilder OutOfRangeErrorBuilder(
    SourceLocation location = SourceLocation::current());
StatusBuilder PermissionDeniedErrorBuilder(
    SourceLocation location = SourceLocation::current());
StatusBuilder UnauthenticatedErrorBuilder(
    SourceLocation location = SourceLocation::current());
StatusBuilder ResourceExhaustedErrorBuilder(
    SourceLocation location = SourceLocation::current());
StatusBuilder UnavailableErrorBuilder(
    SourceLocation location = SourceLocation::current());
StatusBuilder UnimplementedErrorBuilder(
    SourceLocation location = SourceLocation::current());
StatusBuilder UnknownErrorBuilder(
    SourceLocation location = SourceLocation::current());

// A builder of ErrnoToCanonicalStatus(error_number, message).
StatusBuilder ErrnoToCanonicalStatusBuilder(
    int error_number, absl::string_view message,
    SourceLocation location = SourceLocation::current());

}  // namespace util

#endif  // UTIL_TASK_STATUS_BUILDER_H_
