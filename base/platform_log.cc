/*
 * Formats log records as text lines, writes them to standard error and passes each record to the
 * registered observers. PlatformLogWrite builds a record without a source position and joins the
 * same path as full records. One mutex covers both the output and the observer table, so observers
 * see records in the order the lines were written.
 */
#include "base/platform_log.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "absl/base/const_init.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"

namespace base {
namespace {

ABSL_CONST_INIT absl::Mutex g_observers_mu(absl::kConstInit);

// A fixed table in static storage: nothing to allocate, nothing to free and
// nothing to destroy, so lines written while a program or a library that
// holds this code is being torn down still find a valid (if empty) list, and
// an unloaded library leaves nothing behind.
constexpr int kMaxObservers = 64;
internal::LogObserver* g_observers[kMaxObservers] ABSL_GUARDED_BY(
    g_observers_mu) = {};
int g_num_observers ABSL_GUARDED_BY(g_observers_mu) = 0;

// A short write continues with the remaining bytes and an interrupted one is retried; on other
// errors the rest of the text is dropped, as there is nowhere to report it.
void WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (n == 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

char PriorityLetter(LogPriority priority) {
  switch (priority) {
    case LogPriority::kVerbose:
      return 'V';
    case LogPriority::kDebug:
      return 'D';
    case LogPriority::kInfo:
      return 'I';
    case LogPriority::kWarn:
      return 'W';
    case LogPriority::kError:
      return 'E';
    case LogPriority::kFatal:
      return 'F';
  }
  return '?';
}

// Both 2 and anything above 3 end up as kError, while -1 gives kInfo.
LogPriority SeverityToPriority(int severity) {
  if (severity <= 0) return LogPriority::kInfo;
  if (severity == 1) return LogPriority::kWarn;
  if (severity == 3) return LogPriority::kFatal;
  return LogPriority::kError;
}

namespace internal {

void AddLogObserver(LogObserver* observer) {
  absl::MutexLock lock(&g_observers_mu);
  if (g_num_observers == kMaxObservers) {
    // Written directly because PlatformLogWriteRecord would lock the mutex already held here.
    static const char kFull[] = "F/native: too many log observers\n";
    WriteAll(STDERR_FILENO, std::string(kFull, sizeof(kFull) - 1));
    abort();
  }
  g_observers[g_num_observers++] = observer;
}

void RemoveLogObserver(LogObserver* observer) {
  absl::MutexLock lock(&g_observers_mu);
  // Closes the gap while keeping the order of the others. An observer added twice loses both
  // entries, and an unknown one changes nothing.
  g_num_observers = static_cast<int>(
      std::remove(g_observers, g_observers + g_num_observers, observer) -
      g_observers);
}

void PlatformLogWriteRecord(const LogRecord& record) {
  // Logging may sit between a failed call and the caller's look at errno, so the value is put back
  // at the end.
  const int saved_errno = errno;
  std::string line;
  line.reserve(record.tag.size() + record.file.size() + record.message.size() +
               24);
  line.push_back(PriorityLetter(record.priority));
  absl::StrAppend(&line, "/", record.tag, ": ");
  if (!record.file.empty()) {
    absl::StrAppend(&line, record.file, ":", record.line, "] ");
  }
  line.append(record.message);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  {
    absl::MutexLock lock(&g_observers_mu);
    WriteAll(STDERR_FILENO, line);
    // Runs under the mutex, which is not reentrant: an Observe that logs, adds or removes
    // observers would deadlock.
    for (int i = 0; i < g_num_observers; ++i) g_observers[i]->Observe(record);
  }
  errno = saved_errno;
}

}  // namespace internal

void PlatformLogWrite(LogPriority priority, absl::string_view tag,
                      absl::string_view message) {
  LogRecord record;
  record.priority = priority;
  record.tag = std::string(tag);
  record.message = std::string(message);
  internal::PlatformLogWriteRecord(record);
}

}  // namespace base
