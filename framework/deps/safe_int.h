// Overflow-checked arithmetic for StrongInt.
//
// SafeIntStrongIntValidator refuses any signed sum, difference or negation
// whose exact result does not fit the native type and hands the offending
// operands to its error policy. LogFatalOnError logs them and aborts.

#ifndef FRAMEWORK_DEPS_SAFE_INT_H_
#define FRAMEWORK_DEPS_SAFE_INT_H_

#include <limits>
#include <type_traits>

#include "base/logging.h"

namespace intops {

struct LogFatalOnError {
  template <typename T>
  static void Error(const char* message, T lhs, T rhs, const char* op) {
    LOG(FATAL) << message << ": (" << lhs << " " << op << " " << rhs << ")";
  }
};

template <typename ErrorType>
class SafeIntStrongIntValidator {
  // The checks below assume two's complement and truncating division; both
  // are guaranteed by C++ on every target we build for, and confirmed here
  // once at compile time instead of before every operation.
  static_assert(std::numeric_limits<long long>::min() +
                        std::numeric_limits<long long>::max() ==
                    -1,
                "unexpected integral bounds");
  static_assert(12 == 127 / 10 && -12 == -127 / 10 && -12 == 127 / -10 &&
                    12 == -127 / -10,
                "division does not truncate towards 0");

 public:
  template <typename T>
  static bool ValidateAdd(T a, T b) {
    static_assert(std::is_signed<T>::value, "signed types only");
    if (b > 0 && a > std::numeric_limits<T>::max() - b) {
      ErrorType::Error("SafeInt: overflow", a, b, "+");
      return false;
    }
    if (b < 0 && a < std::numeric_limits<T>::min() - b) {
      ErrorType::Error("SafeInt: underflow", a, b, "+");
      return false;
    }
    return true;
  }

  template <typename T>
  static bool ValidateSubtract(T a, T b) {
    static_assert(std::is_signed<T>::value, "signed types only");
    if (b > 0 && a < std::numeric_limits<T>::min() + b) {
      ErrorType::Error("SafeInt: underflow", a, b, "-");
      return false;
    }
    if (b < 0 && a > std::numeric_limits<T>::max() + b) {
      ErrorType::Error("SafeInt: overflow", a, b, "-");
      return false;
    }
    return true;
  }

  // Negation of the most negative value is the only one that overflows; it
  // is reported as the multiplication by -1 that it amounts to.
  template <typename T>
  static bool ValidateNegate(T a) {
    static_assert(std::is_signed<T>::value, "signed types only");
    if (a == std::numeric_limits<T>::min()) {
      ErrorType::Error("SafeInt: overflow", a, static_cast<T>(-1), "*");
      return false;
    }
    return true;
  }
};

}  // namespace intops

#endif  // FRAMEWORK_DEPS_SAFE_INT_H_
