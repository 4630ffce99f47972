// Stream time.
//
// A Timestamp orders the packets of a stream; by convention one unit is a
// microsecond. Eight values at the ends of the 64-bit range are reserved as
// special timestamps (Unset, Unstarted, PreStream, Min, Max, PostStream,
// OneOverPostStream, Done). Ordinary timestamps lie strictly between Min and
// Max. Adding a TimestampDiff saturates at Min and Max so that arithmetic can
// never wrap into a special value; every other misuse is a fatal error.

#ifndef FRAMEWORK_TIMESTAMP_H_
#define FRAMEWORK_TIMESTAMP_H_

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "framework/deps/safe_int.h"
#include "framework/deps/strong_int.h"

namespace plenthar {

using TimestampBaseType =
    intops::StrongInt<class TimestampBaseTypeTag, int64_t,
                      intops::SafeIntStrongIntValidator<intops::LogFatalOnError>>;

class TimestampDiff;

class Timestamp {
 public:
  // The default timestamp is Unset().
  constexpr Timestamp() : timestamp_(kUnsetValue) {}
  // Both die when given a special value; use the named factories for those.
  // Inline: every packet and bound a node call moves builds a few of these.
  explicit Timestamp(int64_t timestamp) : timestamp_(timestamp) {
    if (IsSpecialValue()) DieSpecialValue(timestamp);
  }
  explicit Timestamp(TimestampBaseType timestamp) : timestamp_(timestamp) {
    if (IsSpecialValue()) DieSpecialValue(timestamp.value());
  }

  // Makes a timestamp of any value, special values included.
  static constexpr Timestamp CreateNoErrorChecking(int64_t timestamp) {
    return Timestamp(timestamp, NoCheck());
  }

  static constexpr Timestamp Unset() {
    return CreateNoErrorChecking(kUnsetValue);
  }
  static constexpr Timestamp Unstarted() {
    return CreateNoErrorChecking(kUnsetValue + 1);
  }
  static constexpr Timestamp PreStream() {
    return CreateNoErrorChecking(kUnsetValue + 2);
  }
  static constexpr Timestamp Min() {
    return CreateNoErrorChecking(kUnsetValue + 3);
  }
  static constexpr Timestamp Max() {
    return CreateNoErrorChecking(kDoneValue - 3);
  }
  static constexpr Timestamp PostStream() {
    return CreateNoErrorChecking(kDoneValue - 2);
  }
  static constexpr Timestamp OneOverPostStream() {
    return CreateNoErrorChecking(kDoneValue - 1);
  }
  static constexpr Timestamp Done() {
    return CreateNoErrorChecking(kDoneValue);
  }

  constexpr int64_t Value() const { return timestamp_.value(); }

  // At or below Min, or at or above Max (Min and Max are both special and
  // range values).
  constexpr bool IsSpecialValue() const {
    return *this <= Min() || *this >= Max();
  }
  // Min <= value <= Max: a value that arithmetic is defined on.
  constexpr bool IsRangeValue() const {
    return Min() <= *this && *this <= Max();
  }
  // PreStream <= value <= PostStream: a value a packet may carry.
  constexpr bool IsAllowedInStream() const {
    return PreStream() <= *this && *this <= PostStream();
  }

  // The decimal value, or "Timestamp::Name()" for a special value.
  std::string DebugString() const;

  // The smallest timestamp a stream may carry after a packet at this one;
  // OneOverPostStream() when nothing may follow.
  Timestamp NextAllowedInStream() const {
    if (*this >= Max() || *this == PreStream()) return OneOverPostStream();
    if (*this < Min()) return Min();
    // Min <= value < Max, so value + 1 <= Max: no saturation to do.
    return CreateNoErrorChecking(Value() + 1);
  }
  // The largest timestamp a stream may have carried before a packet at this
  // one; Unstarted() when nothing may precede.
  Timestamp PreviousAllowedInStream() const;

  // Saturating: a result that would reach Max or Min is Max or Min. The
  // timestamp must be a range value.
  inline Timestamp operator+(TimestampDiff offset) const;
  Timestamp operator-(TimestampDiff offset) const;
  // Not saturating: both must be range values and the difference must fit.
  TimestampDiff operator-(Timestamp other) const;

  Timestamp& operator+=(TimestampDiff offset);
  Timestamp& operator-=(TimestampDiff offset);
  Timestamp& operator++();
  Timestamp& operator--();
  Timestamp operator++(int);
  Timestamp operator--(int);

  friend constexpr bool operator==(Timestamp a, Timestamp b) {
    return a.Value() == b.Value();
  }
  friend constexpr bool operator!=(Timestamp a, Timestamp b) {
    return a.Value() != b.Value();
  }
  friend constexpr bool operator<(Timestamp a, Timestamp b) {
    return a.Value() < b.Value();
  }
  friend constexpr bool operator<=(Timestamp a, Timestamp b) {
    return a.Value() <= b.Value();
  }
  friend constexpr bool operator>(Timestamp a, Timestamp b) {
    return a.Value() > b.Value();
  }
  friend constexpr bool operator>=(Timestamp a, Timestamp b) {
    return a.Value() >= b.Value();
  }

 private:
  static constexpr int64_t kUnsetValue = std::numeric_limits<int64_t>::min();
  static constexpr int64_t kDoneValue = std::numeric_limits<int64_t>::max();

  [[noreturn]] static void DieSpecialValue(int64_t timestamp);
  [[noreturn]] static void DieNotRangeValue(Timestamp timestamp);

  struct NoCheck {};
  constexpr Timestamp(int64_t timestamp, NoCheck) : timestamp_(timestamp) {}

  TimestampBaseType timestamp_;
};

class TimestampDiff {
 public:
  constexpr TimestampDiff() : value_(0) {}
  constexpr explicit TimestampDiff(int64_t value) : value_(value) {}
  constexpr explicit TimestampDiff(TimestampBaseType value) : value_(value) {}

  // The most negative difference stands for "no offset".
  static constexpr TimestampDiff Unset() {
    return TimestampDiff(std::numeric_limits<int64_t>::min());
  }

  constexpr int64_t Value() const { return value_.value(); }

  std::string DebugString() const;

  // Checked: overflow is fatal.
  TimestampDiff operator+(TimestampDiff other) const {
    return TimestampDiff(value_ + other.value_);
  }
  TimestampDiff operator-(TimestampDiff other) const {
    return TimestampDiff(value_ - other.value_);
  }
  TimestampDiff operator-() const { return TimestampDiff(-value_); }
  Timestamp operator+(Timestamp other) const { return other + *this; }

  friend constexpr bool operator==(TimestampDiff a, TimestampDiff b) {
    return a.Value() == b.Value();
  }
  friend constexpr bool operator!=(TimestampDiff a, TimestampDiff b) {
    return a.Value() != b.Value();
  }
  friend constexpr bool operator<(TimestampDiff a, TimestampDiff b) {
    return a.Value() < b.Value();
  }
  friend constexpr bool operator<=(TimestampDiff a, TimestampDiff b) {
    return a.Value() <= b.Value();
  }
  friend constexpr bool operator>(TimestampDiff a, TimestampDiff b) {
    return a.Value() > b.Value();
  }
  friend constexpr bool operator>=(TimestampDiff a, TimestampDiff b) {
    return a.Value() >= b.Value();
  }

 private:
  TimestampBaseType value_;
};

Timestamp Timestamp::operator+(TimestampDiff offset) const {
  if (!IsRangeValue()) DieNotRangeValue(*this);
  const int64_t t = Value();
  const int64_t d = offset.Value();
  // Neither bound below can overflow: Max - d with d >= 0 stays above -4 and
  // Min - d with d <= 0 stays below 4. Past them, t + d lies strictly
  // between Min and Max.
  if (d >= 0 && t >= Max().Value() - d) return Max();
  if (d <= 0 && t <= Min().Value() - d) return Min();
  return CreateNoErrorChecking(t + d);
}

std::ostream& operator<<(std::ostream& os, Timestamp timestamp);
std::ostream& operator<<(std::ostream& os, TimestampDiff diff);

}  // namespace plenthar

#endif  // FRAMEWORK_TIMESTAMP_H_
