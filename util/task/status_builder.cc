/*
 * Turns a status plus optional settings into a final absl::Status, joining streamed text to its
 * message and logging the result when asked. The setters record their choices in a Rep, which they
 * create on demand, and leave an OK status untouched. Conversion to absl::Status is where the work
 * happens: without a Rep the status is handed back as it is, otherwise the message is joined first
 * and the joined status is then passed to the logging step. Rate limits and verbose-level sites
 * live in process-wide tables, each guarded by its own mutex, so builders made at the same source
 * position share their counts.
 */
#include "util/task/status_builder.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "base/logging.h"
#include "base/stacktrace.h"
#include "base/vlog_is_on.h"

namespace util {

StatusBuilder::Rep::Rep(const Rep& other)
    : logging_mode(other.logging_mode),
      log_severity(other.log_severity),
      verbose_level(other.verbose_level),
      n(other.n),
      period(other.period),
      should_log_stack_trace(other.should_log_stack_trace),
      message_join_style(other.message_join_style) {
  // A string stream cannot be copied, so only its text is carried over; formatting flags set on
  // the other stream are not.
  stream << other.stream.str();
}

StatusBuilder::StatusBuilder(const StatusBuilder& other)
    : status_(other.status_), location_(other.location_) {
  // Each builder owns its own Rep, so text or settings added to the copy never reach the original.
  if (other.rep_ != nullptr) rep_ = std::make_unique<Rep>(*other.rep_);
}

StatusBuilder& StatusBuilder::operator=(const StatusBuilder& other) {
  if (this == &other) return *this;
  status_ = other.status_;
  location_ = other.location_;
  rep_ = other.rep_ != nullptr ? std::make_unique<Rep>(*other.rep_) : nullptr;
  return *this;
}

StatusBuilder& StatusBuilder::SetPrepend() & {
  // Returning before EnsureRep means that this call allocates nothing on the success path; the
  // other setters begin the same way.
  if (status_.ok()) return *this;
  EnsureRep()->message_join_style = MessageJoinStyle::kPrepend;
  return *this;
}

StatusBuilder& StatusBuilder::SetAppend() & {
  if (status_.ok()) return *this;
  EnsureRep()->message_join_style = MessageJoinStyle::kAppend;
  return *this;
}

StatusBuilder& StatusBuilder::SetNoLogging() & {
  if (status_.ok()) return *this;
  EnsureRep()->logging_mode = LoggingMode::kDisabled;
  return *this;
}

StatusBuilder& StatusBuilder::Log(absl::LogSeverity severity) & {
  if (status_.ok()) return *this;
  Rep* rep = EnsureRep();
  rep->logging_mode = LoggingMode::kLog;
  rep->log_severity = severity;
  return *this;
}

StatusBuilder& StatusBuilder::VLog(int level) & {
  if (status_.ok()) return *this;
  Rep* rep = EnsureRep();
  rep->logging_mode = LoggingMode::kVLog;
  rep->verbose_level = level;
  return *this;
}

StatusBuilder& StatusBuilder::LogEveryN(absl::LogSeverity severity, int n) & {
  if (status_.ok()) return *this;
  Rep* rep = EnsureRep();
  rep->logging_mode = LoggingMode::kLogEveryN;
  rep->log_severity = severity;
  // Keeps the divisor used in ConditionallyLog at 1 or more: an n of 0 or -5 becomes 1, which logs
  // on every call instead of dividing by zero.
  rep->n = n < 1 ? 1u : static_cast<unsigned>(n);
  return *this;
}

StatusBuilder& StatusBuilder::LogEvery(absl::LogSeverity severity,
                                       absl::Duration period) & {
  if (status_.ok()) return *this;
  Rep* rep = EnsureRep();
  rep->logging_mode = LoggingMode::kLogEveryPeriod;
  rep->log_severity = severity;
  rep->period = period;
  return *this;
}

StatusBuilder& StatusBuilder::EmitStackTrace() & {
  if (status_.ok()) return *this;
  // Only a builder without a Rep gets a logging mode here. An existing Rep keeps its mode, so
  // after SetNoLogging the trace is requested but not printed.
  if (rep_ == nullptr) {
    // Without a logging instruction the trace would never be seen.
    EnsureRep();
    rep_->logging_mode = LoggingMode::kLog;
    rep_->log_severity = absl::LogSeverity::kInfo;
  }
  rep_->should_log_stack_trace = true;
  return *this;
}

// Combines the streamed text with the status message. With status message "b" and text "a",
// kPrepend gives "ab", kAppend gives "ba" and kAnnotate gives "b; a"; the first two add no
// separator, so the caller must supply one. Empty text returns the status unchanged, which is the
// case for a builder that only has logging settings.
absl::Status StatusBuilder::JoinMessageToStatus(absl::Status status,
                                                const std::string& message,
                                                MessageJoinStyle style) {
  if (message.empty()) return status;
  if (style == MessageJoinStyle::kAnnotate) return Annotate(status, message);
  const std::string joined =
      style == MessageJoinStyle::kPrepend
          ? message + std::string(status.message())
          : std::string(status.message()) + message;
  absl::Status result = SetMessage(status, joined);
  // Pins the canonical code to that of the incoming status, so that joining text alters the
  // message and not the code.
  SetCanonicalCode(status.code(), &result);
  return result;
}

namespace {

// Logging tables, keyed by the address of the file name string.
struct EveryNTable {
  absl::Mutex mu;
  std::map<std::pair<const char*, uint32_t>, uint32_t> counts;
};
struct EveryPeriodTable {
  absl::Mutex mu;
  std::map<std::pair<const char*, uint32_t>, absl::Time> next;
};
struct VLogSiteTable {
  absl::Mutex mu;
  // ConditionallyLog keeps a pointer to a cell after releasing the mutex. That relies on std::map
  // never moving its elements on insertion and on entries never being erased; a container that
  // relocates elements would leave the pointer dangling.
  std::map<const char*, base::VLogSite> sites;
};

EveryNTable& LogEveryNSites() {
  // Allocated once and never deleted, so statuses can still be logged while static objects are
  // being destroyed at exit. The other two tables work the same way.
  static auto* table = new EveryNTable();
  return *table;
}
EveryPeriodTable& LogEverySites() {
  static auto* table = new EveryPeriodTable();
  return *table;
}
VLogSiteTable& VLogSites() {
  static auto* table = new VLogSiteTable();
  return *table;
}

// Maps a severity onto the range 0 to 3 that the logger accepts. A value such as -1 becomes INFO,
// and 7 becomes ERROR rather than FATAL, so an out-of-range number does not end the process; a
// genuine 3 stays FATAL.
int ClampSeverity(absl::LogSeverity severity) {
  const int value = static_cast<int>(severity);
  if (value < 0) return google::GLOG_INFO;
  if (value > 3) return google::GLOG_ERROR;
  return value;
}

}  // namespace

void StatusBuilder::ConditionallyLog(const absl::Status& status) const {
  if (rep_ == nullptr) return;
  const Rep& rep = *rep_;
  const std::pair<const char*, uint32_t> key(location_.file_name(),
                                             location_.line());
  int severity = ClampSeverity(rep.log_severity);
  switch (rep.logging_mode) {
    case LoggingMode::kDisabled:
      return;
    case LoggingMode::kLog:
      break;
    case LoggingMode::kVLog: {
      std::atomic<int>* site;
      {
        VLogSiteTable& table = VLogSites();
        absl::MutexLock lock(&table.mu);
        // The lock covers only the lookup, which creates the entry on first use; the level check
        // below runs without it.
        site = &table.sites[location_.file_name()].cell;
      }
      if (!base::internal::VLogEnabled(site, rep.verbose_level,
                                       location_.file_name())) {
        return;
      }
      // Verbose lines go out as INFO, so a minimum log level above INFO drops them even when the
      // verbose level is enabled.
      severity = google::GLOG_INFO;
      break;
    }
    case LoggingMode::kLogEveryN: {
      EveryNTable& table = LogEveryNSites();
      absl::MutexLock lock(&table.mu);
      // The count before the increment is tested, so the first call logs: with n = 3, counts 0, 3
      // and 6 pass, which are calls 1, 4 and 7. The mutex is released on leaving this case, before
      // any text is built.
      const uint32_t count = table.counts[key]++;
      if (count % rep.n != 0) return;
      break;
    }
    case LoggingMode::kLogEveryPeriod: {
      const absl::Time now = absl::Now();
      EveryPeriodTable& table = LogEverySites();
      absl::MutexLock lock(&table.mu);
      // A new entry starts at the epoch, so the first call passes; an existing entry is left as it
      // is.
      auto it = table.next.try_emplace(key, absl::UnixEpoch()).first;
      if (now < it->second) return;
      // The next slot is counted from this log, not from a fixed grid. With a 10 s period and a
      // log at 100 s, a call at 105 s is dropped and one at 110 s passes.
      it->second = now + rep.period;
      break;
    }
  }
  // A line below the minimum level is dropped by the logger: skip building
  // it, above all the symbolised stack trace, which reads the binaries and
  // would make every failed check on such a path expensive.
  if (severity < google::GLOG_FATAL && severity < FLAGS_minloglevel) return;
  std::string text = StatusToString(status);
  if (rep.should_log_stack_trace) {
    text.append("\n");
    text.append(CurrentStackTrace());
  }
  // Reports the builder's source position instead of this one. The temporary writes the line when
  // it is destroyed at the end of the statement.
  google::LogMessage(location_.file_name(), static_cast<int>(location_.line()),
                     severity)
          .stream()
      << text;
}

// Requires a non-null rep_, which both conversion operators check first. Logging has to come
// before the reset below, because ConditionallyLog reads its settings from rep_.
absl::Status StatusBuilder::CreateStatusAndConditionallyLog() && {
  absl::Status result = JoinMessageToStatus(
      std::move(status_), rep_->stream.str(), rep_->message_join_style);
  ConditionallyLog(result);
  // A consumed builder never passes for success.
  status_ = absl::UnknownError("");
  rep_ = nullptr;
  return result;
}

StatusBuilder::operator absl::Status() const& {
  if (rep_ == nullptr) return status_;
  // Works on a copy, so this builder keeps its status and text and can be converted again; each
  // conversion goes through the logging step anew.
  return StatusBuilder(*this).CreateStatusAndConditionallyLog();
}

StatusBuilder::operator absl::Status() && {
  if (rep_ == nullptr) return std::move(status_);
  return std::move(*this).CreateStatusAndConditionallyLog();
}

// Printing converts the builder, so it can also emit the log line and advance the rate-limit
// counts. The rvalue overload below consumes the builder instead of copying it.
std::ostream& operator<<(std::ostream& os, const StatusBuilder& builder) {
  return os << StatusToString(static_cast<absl::Status>(builder));
}

std::ostream& operator<<(std::ostream& os, StatusBuilder&& builder) {
  return os << StatusToString(static_cast<absl::Status>(std::move(builder)));
}

// Defines one factory per error code. The caller passes the location, which becomes both the
// logged position and the rate-limit key.
#define UTIL_STATUS_BUILDER_FUNCTION(name, code)             \
  StatusBuilder name(SourceLocation location) {             \
    return StatusBuilder(absl::StatusCode::code, location); \
  }
UTIL_STATUS_BUILDER_FUNCTION(AbortedErrorBuilder, kAborted)
UTIL_STATUS_BUILDER_FUNCTION(AlreadyExistsErrorBuilder, kAlreadyExists)
UTIL_STATUS_BUILDER_FUNCTION(CancelledErrorBuilder, kCancelled)
UTIL_STATUS_BUILDER_FUNCTION(DataLossErrorBuilder, kDataLoss)
UTIL_STATUS_BUILDER_FUNCTION(DeadlineExceededErrorBuilder, kDeadlineExceeded)
UTIL_STATUS_BUILDER_FUNCTION(FailedPreconditionErrorBuilder,
                             kFailedPrecondition)
UTIL_STATUS_BUILDER_FUNCTION(InternalErrorBuilder, kInternal)
UTIL_STATUS_BUILDER_FUNCTION(InvalidArgumentErrorBuilder, kInvalidArgument)
UTIL_STATUS_BUILDER_FUNCTION(NotFoundErrorBuilder, kNotFound)
UTIL_STATUS_BUILDER_FUNCTION(OutOfRangeErrorBuilder, kOutOfRange)
UTIL_STATUS_BUILDER_FUNCTION(PermissionDeniedErrorBuilder, kPermissionDenied)
UTIL_STATUS_BUILDER_FUNCTION(UnauthenticatedErrorBuilder, kUnauthenticated)
UTIL_STATUS_BUILDER_FUNCTION(ResourceExhaustedErrorBuilder, kResourceExhausted)
UTIL_STATUS_BUILDER_FUNCTION(UnavailableErrorBuilder, kUnavailable)
UTIL_STATUS_BUILDER_FUNCTION(UnimplementedErrorBuilder, kUnimplemented)
UTIL_STATUS_BUILDER_FUNCTION(UnknownErrorBuilder, kUnknown)
#undef UTIL_STATUS_BUILDER_FUNCTION

StatusBuilder ErrnoToCanonicalStatusBuilder(int error_number,
                                            absl::string_view message,
                                            SourceLocation location) {
  // The number is translated to a canonical status up front, so its platform text is already in
  // the message when streamed text is joined later.
  return StatusBuilder(ErrnoToCanonicalStatus(error_number, message),
                       location);
}

}  // namespace util
