#include "base/platform_log.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"

namespace base {
namespace {

ABSL_CONST_INIT absl::Mutex g_observers_mu(absl::kConstInit);

std::vector<internal::LogObserver*>& Observers() {
  static auto* observers = new std::vector<internal::LogObserver*>();
  return *observers;
}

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

LogPriority SeverityToPriority(int severity) {
  if (severity <= 0) return LogPriority::kInfo;
  if (severity == 1) return LogPriority::kWarn;
  if (severity == 3) return LogPriority::kFatal;
  return LogPriority::kError;
}

namespace internal {

void AddLogObserver(LogObserver* observer) {
  absl::MutexLock lock(&g_observers_mu);
  Observers().push_back(observer);
}

void RemoveLogObserver(LogObserver* observer) {
  absl::MutexLock lock(&g_observers_mu);
  auto& observers = Observers();
  observers.erase(std::remove(observers.begin(), observers.end(), observer),
                  observers.end());
}

void PlatformLogWriteRecord(const LogRecord& record) {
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
    for (LogObserver* observer : Observers()) observer->Observe(record);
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
