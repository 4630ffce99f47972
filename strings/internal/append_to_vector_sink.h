#ifndef STRINGS_INTERNAL_APPEND_TO_VECTOR_SINK_H_
#define STRINGS_INTERNAL_APPEND_TO_VECTOR_SINK_H_

#include <string>
#include <vector>

#include "base/logging.h"

namespace base_logging {

// A log sink that collects the message text of each entry in a caller's
// list instead of writing it to the log. Used with
// LOG_TO_SINK_BUT_NOT_TO_LOGFILE(&sink, severity).
class AppendToVectorSink : public google::LogSink {
 public:
  explicit AppendToVectorSink(std::vector<std::string>* messages)
      : messages_(messages) {}

  // Appends `message` when there is a list.
  void Send(const char* message, size_t length) {
    if (messages_ != nullptr) messages_->emplace_back(message, length);
  }

  void send(google::LogSeverity, const char*, const char*, int,
            const google::LogMessageTime&, const char* message,
            size_t length) override {
    Send(message, length);
  }

 private:
  std::vector<std::string>* messages_;
};

}  // namespace base_logging

#endif  // STRINGS_INTERNAL_APPEND_TO_VECTOR_SINK_H_
