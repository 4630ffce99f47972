#ifndef I18N_ICU_ERROR_CODE_H_
#define I18N_ICU_ERROR_CODE_H_

#include <unicode/errorcode.h>

namespace z3icu {

// An ICU error code that logs a failure it still holds when it goes out of
// scope (debug-fatal: an error line in release builds, fatal in debug
// builds), and stops the process with the error's name on assertSuccess().
class ErrorCode : public icu::ErrorCode {
 public:
  ErrorCode() = default;
  ~ErrorCode() override;

 protected:
  void handleFailure() const override;
};

}  // namespace z3icu

#endif  // I18N_ICU_ERROR_CODE_H_
