// A tagged integer wrapper whose arithmetic is checked by a validator policy.
//
// Two StrongInts with different tags are distinct types, so values of
// different meanings cannot be mixed by accident. Every sum, difference and
// negation is first shown to the validator, which may refuse it (for example
// by logging a fatal error on overflow).

#ifndef FRAMEWORK_DEPS_STRONG_INT_H_
#define FRAMEWORK_DEPS_STRONG_INT_H_

#include <ostream>
#include <type_traits>

namespace intops {

// Accepts every operation; arithmetic wraps as the native type does.
struct NullStrongIntValidator {
  template <typename T>
  static constexpr bool ValidateAdd(T, T) { return true; }
  template <typename T>
  static constexpr bool ValidateSubtract(T, T) { return true; }
  template <typename T>
  static constexpr bool ValidateNegate(T) { return true; }
};

template <typename TagType, typename NativeType,
          typename ValidatorType = NullStrongIntValidator>
class StrongInt {
  static_assert(std::is_integral<NativeType>::value,
                "StrongInt wraps integral types only");

 public:
  using ValueType = NativeType;

  constexpr StrongInt() : value_(0) {}
  constexpr explicit StrongInt(NativeType value) : value_(value) {}

  constexpr NativeType value() const { return value_; }

  StrongInt operator-() const {
    // A refused operation leaves the value unchanged rather than overflow.
    if (!ValidatorType::template ValidateNegate<NativeType>(value_)) {
      return *this;
    }
    return StrongInt(static_cast<NativeType>(-value_));
  }

  StrongInt& operator+=(StrongInt other) {
    if (ValidatorType::template ValidateAdd<NativeType>(value_, other.value_)) {
      value_ += other.value_;
    }
    return *this;
  }
  StrongInt& operator-=(StrongInt other) {
    if (ValidatorType::template ValidateSubtract<NativeType>(value_,
                                                             other.value_)) {
      value_ -= other.value_;
    }
    return *this;
  }

  friend StrongInt operator+(StrongInt a, StrongInt b) { return a += b; }
  friend StrongInt operator-(StrongInt a, StrongInt b) { return a -= b; }

  friend constexpr bool operator==(StrongInt a, StrongInt b) {
    return a.value_ == b.value_;
  }
  friend constexpr bool operator!=(StrongInt a, StrongInt b) {
    return a.value_ != b.value_;
  }
  friend constexpr bool operator<(StrongInt a, StrongInt b) {
    return a.value_ < b.value_;
  }
  friend constexpr bool operator<=(StrongInt a, StrongInt b) {
    return a.value_ <= b.value_;
  }
  friend constexpr bool operator>(StrongInt a, StrongInt b) {
    return a.value_ > b.value_;
  }
  friend constexpr bool operator>=(StrongInt a, StrongInt b) {
    return a.value_ >= b.value_;
  }

  friend std::ostream& operator<<(std::ostream& os, StrongInt v) {
    return os << v.value_;
  }

 private:
  NativeType value_;
};

}  // namespace intops

#endif  // FRAMEWORK_DEPS_STRONG_INT_H_
