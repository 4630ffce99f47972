#ifndef BASE_PLATFORM_LOG_H_
#define BASE_PLATFORM_LOG_H_

#include <string>

#include "absl/strings/string_view.h"

namespace base {

// Priorities of the platform log, numbered as the platform numbers them.
enum class LogPriority {
  kVerbose = 2,
  kDebug = 3,
  kInfo = 4,
  kWarn = 5,
  kError = 6,
  kFatal = 7,
};

// One line of the platform log. `file` is empty (and `line` 0) for lines
// written directly with PlatformLogWrite; the lines that come from LOG()
// carry their source position and their logging severity (0 INFO to
// 3 FATAL; -1 for direct writes).
struct LogRecord {
  LogPriority priority = LogPriority::kInfo;
  std::string tag;
  int severity = -1;
  std::string file;
  int line = 0;
  std::string message;
};

// The tag of every line that comes from LOG(), CHECK() and VLOG().
inline constexpr char kNativeLogTag[] = "native";

// Writes one line to the platform log. On the host the platform log is
// standard error: "<P>/<tag>: <message>" with P the priority's letter
// (V, D, I, W, E, F). Thread-safe; a line is written with one call so that
// lines of different threads never interleave.
void PlatformLogWrite(LogPriority priority, absl::string_view tag,
                      absl::string_view message);

// The letter of a priority ("I" for kInfo); "?" for an unknown value.
char PriorityLetter(LogPriority priority);

// Maps a logging severity (0 INFO .. 3 FATAL) onto a platform priority;
// values below 0 read as INFO and above 3 as ERROR.
LogPriority SeverityToPriority(int severity);

namespace internal {

// Receives every record written to the platform log (tests capture lines
// through this; see base/logging_testing.h).
class LogObserver {
 public:
  virtual ~LogObserver() = default;
  virtual void Observe(const LogRecord& record) = 0;
};

void AddLogObserver(LogObserver* observer);
void RemoveLogObserver(LogObserver* observer);

// Writes a full record: formats it to standard error and hands it to the
// observers.
void PlatformLogWriteRecord(const LogRecord& record);

}  // namespace internal
}  // namespace base

#endif  // BASE_PLATFORM_LOG_H_
