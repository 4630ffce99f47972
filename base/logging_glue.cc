/*
 * Holds the runtime's logging settings and ties them to glog and Abseil's raw logger. While the
 * program loads, kInstalled registers callbacks that copy setting changes into plain mirrors and
 * glog's own flag, installs the raw-log hooks and adds a sink that counts messages. From then on
 * the prefix hook decides which raw messages are kept, and Abseil's internal messages are turned
 * into glog lines. Initialize may run only after MarkFlagsParsed. The rest is file work: the task
 * status file, temporary directories and raw writes.
 */
#include "base/logging_glue.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "absl/base/internal/raw_logging.h"
#include "absl/flags/marshalling.h"
#include "absl/hash/hash.h"
#include "absl/strings/numbers.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "base/logging.h"
#include "base/stacktrace.h"
#include "base/sysinfo.h"

namespace base {

bool BoolFromEnv(const char* name, bool default_value) {
  const char* value = getenv(name);
  if (value == nullptr) return default_value;
  bool parsed = default_value;
  std::string error;
  if (!absl::ParseFlag(value, &parsed, &error)) {
    // A typo in the environment must not stop the process.
    ABSL_RAW_LOG(WARNING, "Ignoring %s=\"%s\": %s", name, value, error.c_str());
    return default_value;
  }
  return parsed;
}

RuntimeFlag<bool> FLAGS_logtostderr(BoolFromEnv("ZANDRO_LOGTOSTDERR", true));
RuntimeFlag<bool> FLAGS_alsologtostderr(
    BoolFromEnv("ZANDRO_ALSOLOGTOSTDERR", false));
// Only the variable's presence counts: even an empty value raises the threshold to 3.
RuntimeFlag<int32_t> FLAGS_stderrthreshold(
    getenv(kTaskHandleEnvironmentVariable) != nullptr ? 3 : 2);
RuntimeFlag<int32_t> FLAGS_minloglevel(0);
RuntimeFlag<std::string> FLAGS_log_link("");
RuntimeFlag<int32_t> FLAGS_logbuflevel(0);
RuntimeFlag<bool> FLAGS_threaded_logging(true);
RuntimeFlag<std::string> FLAGS_log_backtrace_at("");
RuntimeFlag<bool> FLAGS_log_prefix(true);
RuntimeFlag<bool> FLAGS_silent_init(false);
RuntimeFlag<std::string> FLAGS_mlock_style("");

// Abseil's hash may differ from one process to the next, so compare the result only within a
// process and never store it.
uint64_t HashSiteForLogBacktraceAt(absl::string_view file, int line) {
  return absl::HashOf(file, line);
}

void DebugWriteToFD(const char* text, void* arg) {
  RawWrite(*static_cast<int*>(arg), text, strlen(text));
}

bool TaskStatus::CreateStatusFile(absl::string_view contents, bool trace_link) {
  const int saved_errno = errno;
  const char* dir = getenv("ZANDRO_STATUS_DIR");
  if (dir == nullptr) return true;
  char path[4096], fresh[4096 + 8];
  snprintf(path, sizeof(path), "%s/STATUS", dir);
  snprintf(fresh, sizeof(fresh), "%s.new", path);
  // Never through a link someone left in the status directory.
  const int fd = open(fresh, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                      0644);
  if (fd < 0) {
    errno = saved_errno;
    return false;
  }
  RawWrite(fd, contents.data(), static_cast<unsigned>(contents.size()));
  if (trace_link) RunSymbolizeUrlEmitter(fd);
  RawClose(fd);
  // The rename swaps the new file in at one step, so a reader of STATUS sees the old file or the
  // new one, never one that is still being written.
  const bool ok = rename(fresh, path) == 0;
  if (!ok) unlink(fresh);
  errno = saved_errno;
  return ok;
}

void TaskStatus::RunSymbolizeUrlEmitter(int fd) {
  const int saved_errno = errno;
  if (DebugStackTraceHook::Hook hook = DebugStackTraceHook::GetHook()) {
    static const char kOpen[] = " <a href=\"";
    static const char kClose[] = "\"><b>stack trace</b></a>";
    RawWrite(fd, kOpen, sizeof(kOpen) - 1);
    SavedStackTrace trace;
    trace.CreateCurrent(1);
    // The hook gets the address of fd as its opaque argument, which DebugWriteToFD reads back as
    // an int*; it is valid only during this call.
    hook(trace.stack, trace.depth, &DebugWriteToFD, &fd);
    RawWrite(fd, kClose, sizeof(kClose) - 1);
  }
  errno = saved_errno;
}

}  // namespace base

namespace base_raw_logging {
namespace raw_logging_internal {
bool logtostderr = true;
int stderrthreshold = 2;
}  // namespace raw_logging_internal

namespace {
std::atomic<const absl::TimeZone*> raw_log_zone{nullptr};
}  // namespace

void InitRawLog() {
  if (raw_log_zone.load() != nullptr) return;
  // The static local is built once even if two threads get past the check together, and it is
  // never deleted, so a pointer the prefix hook has loaded stays valid.
  static const absl::TimeZone* zone = new absl::TimeZone(absl::LocalTimeZone());
  raw_log_zone.store(zone);
}

bool Zandro3LogPrefixHook(absl::LogSeverity severity, const char* file,
                          int line, char** buf, int* size) {
  const int level = static_cast<int>(severity);
  // A message is dropped here only if all five conditions hold. With threshold 2 and both stderr
  // settings off, a warning (1) goes once flags are parsed; before that it is kept, and an error
  // (2) is kept either way.
  if (!raw_logging_internal::logtostderr &&
      level < raw_logging_internal::stderrthreshold &&
      !base::FLAGS_alsologtostderr.Get() &&
      level <= static_cast<int>(absl::LogSeverity::kWarning) &&
      base_logging::FlagsParsed()) {
    return false;
  }
  if (severity == absl::LogSeverity::kInfo && base::FLAGS_silent_init.Get()) {
    return false;
  }
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  int month = 0, day = 0, hour = 0, minute = 0;
  // Without a time zone the calendar fields stay 0 and this prints as the full Unix time, as in
  // "0000 00:00:1700000000".
  long long second = tv.tv_sec;  // NOLINT(runtime/int)
  if (const absl::TimeZone* zone = raw_log_zone.load()) {
    const absl::CivilSecond cs =
        zone->At(absl::FromUnixSeconds(tv.tv_sec)).cs;
    month = cs.month();
    day = cs.day();
    hour = cs.hour();
    minute = cs.minute();
    second = cs.second();
  }
  const char* base_name = file != nullptr ? file : "";
  for (const char* p = base_name; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') base_name = p + 1;
  }
  const int n = snprintf(*buf, *size, "%c%02d%02d %02d:%02d:%02lld.%06d %7u %s:%d] RAW: ",
                         absl::LogSeverityName(severity)[0], month, day, hour,
                         minute, second, static_cast<int>(tv.tv_usec),
                         static_cast<unsigned>(GetCachedTID()), base_name, line);
  // snprintf returns the length it wanted, so n equal to the size already means a cut-off prefix.
  // The caller's buffer position and size then stay unchanged.
  if (n < 0 || n >= *size) return false;
  *buf += n;
  *size -= n;
  return true;
}

void Zandro3AbortHook(const char*, int, const char*, const char*, const char*) {
  google::LogMessage::Fail();
}

void InstallZandro3Hooks() {
  absl::raw_logging_internal::RegisterLogFilterAndPrefixHook(&Zandro3LogPrefixHook);
  absl::raw_logging_internal::RegisterAbortHook(&Zandro3AbortHook);
}

}  // namespace base_raw_logging

namespace base_logging {
namespace {

std::atomic<bool> flags_parsed{false};
std::atomic<bool> initialized{false};
std::atomic<uint64_t> backtrace_at_hash{0};

ABSL_CONST_INIT absl::Mutex stats_mu(absl::kConstInit);
int logged_messages[4];
int logged_bytes[4];

int ClampSeverity(int severity) {
  if (severity < 0) return 0;
  // Unknown high values count as errors, not as fatal: 9 becomes 2.
  if (severity > 3) return 2;
  return severity;
}

// Counts every log line by severity.
class StatisticsSink : public google::LogSink {
 public:
  void send(google::LogSeverity severity, const char*, const char*, int,
            const google::LogMessageTime&, const char*,
            size_t message_len) override {
    const int s = ClampSeverity(severity);
    absl::MutexLock lock(&stats_mu);
    ++logged_messages[s];
    logged_bytes[s] += static_cast<int>(message_len);
  }
};

void SetBacktraceAt(const std::string& value) {
  uint64_t hash = 0;
  // The last colon splits file from line, so a path may contain colons. "src/foo.cc:42" gives
  // "src/foo.cc" and 42; a value without a number after the colon leaves 0, meaning no site.
  const size_t colon = value.rfind(':');
  int line = 0;
  if (colon != std::string::npos && colon > 0 &&
      absl::SimpleAtoi(absl::string_view(value).substr(colon + 1), &line)) {
    hash = base::HashSiteForLogBacktraceAt(value.substr(0, colon), line);
  }
  backtrace_at_hash.store(hash);
}

// Must stay below the settings, atomics and mutex it uses: objects in one file are initialised
// from top to bottom.
const bool kInstalled = [] {
  base::FLAGS_logtostderr.OnUpdate(
      [](bool v) { base_raw_logging::raw_logging_internal::logtostderr = v; });
  base::FLAGS_stderrthreshold.OnUpdate([](int32_t v) {
    base_raw_logging::raw_logging_internal::stderrthreshold = v;
  });
  base::FLAGS_minloglevel.OnUpdate([](int32_t v) { ::FLAGS_minloglevel = v; });
  base::FLAGS_log_backtrace_at.OnUpdate(&SetBacktraceAt);
  base_raw_logging::InstallZandro3Hooks();
  absl::raw_logging_internal::RegisterInternalLogFunction(
      &Zandro3AbseilInternalLog::Hook);
  // Static objects of different files have no fixed order, so logging may not be set up yet; if it
  // is, this call returns at once.
  base::InitLogging();
  static StatisticsSink* sink = new StatisticsSink;  // Lives for the process.
  google::AddLogSink(sink);
  return true;
}();

}  // namespace

uint64_t LogBacktraceAtHash() { return backtrace_at_hash.load(); }
bool FlagsParsed() { return flags_parsed.load(std::memory_order_relaxed); }
void MarkFlagsParsed() { flags_parsed.store(true); }

void Initialize() {
  if (!FlagsParsed()) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "FlagsParsed()",
                 "base_logging::Initialize() must be called after flag parsing");
  }
  InitializeRemoteDebugLogging();
  initialized.store(true);
}

bool IsInitialized() { return initialized.load(); }
void InitializeRemoteDebugLogging() {}

int LoggedMessages(int severity) {
  absl::MutexLock lock(&stats_mu);
  return logged_messages[ClampSeverity(severity)];
}

int LoggedBytes(int severity) {
  absl::MutexLock lock(&stats_mu);
  return logged_bytes[ClampSeverity(severity)];
}

}  // namespace base_logging

void Zandro3AbseilInternalLog::Hook(absl::LogSeverity severity, const char* file,
                                    int line, const std::string& message) {
  int s = static_cast<int>(severity);
  if (s < 0) s = google::GLOG_INFO;
  // 7, say, becomes an error, since a fatal glog message would end the process. A real fatal
  // severity (3) is passed on as such.
  if (s > google::GLOG_FATAL) s = google::GLOG_ERROR;
  google::LogMessage(file, line, s).stream() << message;
}

void FlushLogFiles(int) {}
void FlushLogFilesUnsafe(int) {}
void LogToStderr() {}
void SetJobStatus(const char*) {}

void GetExistingTempDirectories(std::vector<std::string>* out) {
  out->clear();
  std::vector<std::string> candidates;
  for (const char* name : {"TEST_TMPDIR", "TMPDIR", "TMP"}) {
    const char* value = getenv(name);
    if (value != nullptr && value[0] != '\0') candidates.push_back(value);
  }
  candidates.push_back("/export/hda3/tmp");
  candidates.push_back("/tmp");
  for (std::string& dir : candidates) {
    // Candidates are never empty strings, so back() is valid. The slash goes on before the check,
    // so that a plain file by that name fails it too.
    if (dir.back() != '/') dir += '/';
    if (access(dir.c_str(), F_OK) == 0) out->push_back(dir);
  }
}

int RawOpenForWriting(const char* path) {
  return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
}

void RawWrite(int fd, const char* data, unsigned size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<unsigned>(n);
  }
}

void RawClose(int fd) { close(fd); }
