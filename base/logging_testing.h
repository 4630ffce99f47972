#ifndef BASE_LOGGING_TESTING_H_
#define BASE_LOGGING_TESTING_H_

// Test support: captures the lines written to the platform log while in
// scope, for checking texts, severities and tags.
//
//   base::testing::ScopedLogCapture capture;
//   LOG(WARNING) << "low on memory";
//   EXPECT_THAT(capture.Messages(google::WARNING), ElementsAre("low on memory"));

#include <string>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "base/platform_log.h"

namespace base {
namespace testing {

class ScopedLogCapture : public internal::LogObserver {
 public:
  ScopedLogCapture() { internal::AddLogObserver(this); }
  ~ScopedLogCapture() override { internal::RemoveLogObserver(this); }
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  void Observe(const LogRecord& record) override {
    absl::MutexLock lock(&mu_);
    records_.push_back(record);
  }

  // Every captured line, oldest first.
  std::vector<LogRecord> Records() const {
    absl::MutexLock lock(&mu_);
    return records_;
  }

  // Messages of the LOG() lines of one severity (0 INFO .. 3 FATAL), or of
  // every LOG() line when `severity` is negative.
  std::vector<std::string> Messages(int severity = -1) const {
    absl::MutexLock lock(&mu_);
    std::vector<std::string> out;
    for (const LogRecord& r : records_) {
      if (r.severity < 0) continue;
      if (severity < 0 || r.severity == severity) out.push_back(r.message);
    }
    return out;
  }

  void Clear() {
    absl::MutexLock lock(&mu_);
    records_.clear();
  }

 private:
  mutable absl::Mutex mu_;
  std::vector<LogRecord> records_;
};

}  // namespace testing
}  // namespace base

#endif  // BASE_LOGGING_TESTING_H_
