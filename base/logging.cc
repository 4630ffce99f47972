#include "base/logging.h"

#include <string>

#include "absl/base/call_once.h"

namespace base {
namespace {

// Hands every glog line to the platform log under the tag "native".
class NativeLogSink : public google::LogSink {
 public:
  void send(google::LogSeverity severity, const char* /*full_filename*/,
            const char* base_filename, int line,
            const google::LogMessageTime& /*time*/, const char* message,
            size_t message_len) override {
    LogRecord record;
    record.priority = SeverityToPriority(severity);
    record.tag = kNativeLogTag;
    record.severity = severity;
    record.file = base_filename != nullptr ? base_filename : "";
    record.line = line;
    record.message.assign(message, message_len);
    internal::PlatformLogWriteRecord(record);
  }
};

}  // namespace

void InitLogging(const char* program_name) {
  static absl::once_flag once;
  absl::call_once(once, [program_name] {
    // The platform log is the only destination: glog itself prints nothing
    // to the terminal and writes no files, so each line appears once.
    FLAGS_logtostderr = false;
    FLAGS_alsologtostderr = false;
    FLAGS_logtostdout = false;
    FLAGS_stderrthreshold = google::NUM_SEVERITIES;
    if (!google::IsGoogleLoggingInitialized()) {
      google::InitGoogleLogging(program_name != nullptr ? program_name
                                                        : "mirrowin");
    }
    for (int severity = 0; severity < google::NUM_SEVERITIES; ++severity) {
      google::SetLogDestination(severity, "");
    }
    static auto* sink = new NativeLogSink();
    google::AddLogSink(sink);
  });
}

namespace {
const bool kLoggingReady = [] {
  InitLogging();
  return true;
}();
}  // namespace

}  // namespace base
