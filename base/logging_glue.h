// Glue around the logging: the runtime's logging settings (with defaults
// from the environment) and their mirrors in the raw logger, the raw
// logger's prefix and abort hooks, per-severity statistics, temporary
// directories, the task status file and raw file writes.
//
// Linking base_logging_glue installs the raw-log hooks and routes Abseil's
// internal messages into the log.
#ifndef BASE_LOGGING_GLUE_H_
#define BASE_LOGGING_GLUE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/strings/string_view.h"
#include "base/runtime_flag.h"

namespace base {

// Default: ZANDRO_LOGTOSTDERR as a bool when set (an unparsable value warns
// and is ignored), else true.
extern RuntimeFlag<bool> FLAGS_logtostderr;
// Default: ZANDRO_ALSOLOGTOSTDERR as a bool when set, else false.
extern RuntimeFlag<bool> FLAGS_alsologtostderr;
// 2 (error); 3 (fatal) in a task of the cluster scheduler.
extern RuntimeFlag<int32_t> FLAGS_stderrthreshold;
extern RuntimeFlag<int32_t> FLAGS_minloglevel;
extern RuntimeFlag<std::string> FLAGS_log_link;
extern RuntimeFlag<int32_t> FLAGS_logbuflevel;
extern RuntimeFlag<bool> FLAGS_threaded_logging;
// "file:line" whose log statement also prints a stack trace.
extern RuntimeFlag<std::string> FLAGS_log_backtrace_at;
extern RuntimeFlag<bool> FLAGS_log_prefix;
// Drops raw info messages while set.
extern RuntimeFlag<bool> FLAGS_silent_init;
// How process initialisation locks pages ("", "hot", "all", ...).
extern RuntimeFlag<std::string> FLAGS_mlock_style;

// The environment variable whose presence marks a task of the cluster
// scheduler.
inline constexpr char kTaskHandleEnvironmentVariable[] = "ZANDRO_TASK_HANDLE";

// A bool from the environment variable `name`, else `default_value`.
bool BoolFromEnv(const char* name, bool default_value);

// The site hash of a "file:line" statement.
uint64_t HashSiteForLogBacktraceAt(absl::string_view file, int line);

class TaskStatus {
 public:
  // Writes `contents` (and, with `trace_link`, the symbolizer link) to
  // "$ZANDRO_STATUS_DIR/STATUS" through "STATUS.new"; true without the
  // variable.
  static bool CreateStatusFile(absl::string_view contents, bool trace_link);
  // Writes the link to an external symbolizer for the current stack to
  // `fd`, when a stack-trace hook is registered.
  static void RunSymbolizeUrlEmitter(int fd);
};

// Writes one line to the file descriptor `*static_cast<int*>(arg)`.
void DebugWriteToFD(const char* text, void* arg);

}  // namespace base

namespace base_raw_logging {
namespace raw_logging_internal {
// Mirrors of the logging settings, readable in signal handlers.
extern bool logtostderr;
extern int stderrthreshold;
}  // namespace raw_logging_internal

// Creates the raw logger's local time zone (process initialisation).
void InitRawLog();
// Registers the prefix and abort hooks (done at load).
void InstallZandro3Hooks();
// The raw logger's line prefix: false drops the message.
bool Zandro3LogPrefixHook(absl::LogSeverity severity, const char* file,
                          int line, char** buf, int* size);
[[noreturn]] void Zandro3AbortHook(const char* file, int line,
                                   const char* buf_start,
                                   const char* prefix_end, const char* buf_end);
}  // namespace base_raw_logging

namespace base_logging {
// The back-trace site of FLAGS_log_backtrace_at, 0 for none.
uint64_t LogBacktraceAtHash();
// Set once the command line has been parsed.
bool FlagsParsed();
void MarkFlagsParsed();
// Requires parsed flags; marks logging initialised.
void Initialize();
bool IsInitialized();
void InitializeRemoteDebugLogging();
// Messages and bytes logged at a severity (clamped to info..fatal).
int LoggedMessages(int severity);
int LoggedBytes(int severity);
}  // namespace base_logging

class Zandro3AbseilInternalLog {
 public:
  // Writes Abseil's internal `message` as a log message of `severity`.
  static void Hook(absl::LogSeverity severity, const char* file, int line,
                   const std::string& message);
};

void FlushLogFiles(int severity);
void FlushLogFilesUnsafe(int severity);
void LogToStderr();
void SetJobStatus(const char* message);

// The existing temporary directories, each with a trailing "/": $TEST_TMPDIR,
// $TMPDIR, $TMP, /export/hda3/tmp, /tmp.
void GetExistingTempDirectories(std::vector<std::string>* out);

// Opens `path` for writing (created or truncated, mode 0664).
int RawOpenForWriting(const char* path);
// Writes all of `data`, repeating after EINTR; stops silently on errors.
void RawWrite(int fd, const char* data, unsigned size);
void RawClose(int fd);

#endif  // BASE_LOGGING_GLUE_H_
