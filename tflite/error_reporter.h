// Where the runtime sends its error messages.
#ifndef TFLITE_ERROR_REPORTER_H_
#define TFLITE_ERROR_REPORTER_H_

#include <cstdarg>

namespace tflite {

class ErrorReporter {
 public:
  virtual ~ErrorReporter() = default;
  // Receives one message, printf-style. Returns the number of characters
  // written (or a negative value).
  virtual int Report(const char* format, va_list args) = 0;

  int Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The first argument is ignored; it lets the reporter be used where an
  // opaque context pointer is passed first.
  int ReportError(void* unused, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
};

// Writes every message as one line to standard error.
class StderrReporter : public ErrorReporter {
 public:
  int Report(const char* format, va_list args) override;
  using ErrorReporter::Report;
};

// The process-wide reporter used when a caller names none (a
// StderrReporter).
ErrorReporter* DefaultErrorReporter();

}  // namespace tflite

#define TF_LITE_REPORT_ERROR(reporter, ...)                               \
  do {                                                                    \
    static_cast<::tflite::ErrorReporter*>(reporter)->Report(__VA_ARGS__); \
  } while (false)

#endif  // TFLITE_ERROR_REPORTER_H_
