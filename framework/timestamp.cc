/*
 * Holds the out-of-line parts of Timestamp and TimestampDiff: fatal error reports, text output and
 * the arithmetic built on the inline addition. Subtracting an offset and the compound, increment
 * and decrement operators all lead to Timestamp + TimestampDiff, so they share its saturation and
 * its range check. The difference of two timestamps has its own check.
 */
#include "framework/timestamp.h"

#include <cstdlib>

#include "absl/strings/str_cat.h"
#include "base/logging.h"

namespace plenthar {

void Timestamp::DieSpecialValue(int64_t timestamp) {
  // The text a failed CHECK in the inline constructors would give.
  LOG(FATAL) << "Check failed: !IsSpecialValue() "
             << "Cannot directly create a Timestamp with a special value: "
             << CreateNoErrorChecking(timestamp);
  abort();
}

void Timestamp::DieNotRangeValue(Timestamp timestamp) {
  LOG(FATAL) << "Check failed: IsRangeValue() Timestamp is: "
             << timestamp.DebugString();
  abort();
}

std::string Timestamp::DebugString() const {
  if (!IsSpecialValue()) return absl::StrCat(Value());
  if (*this == Unset()) return "Timestamp::Unset()";
  if (*this == Unstarted()) return "Timestamp::Unstarted()";
  if (*this == PreStream()) return "Timestamp::PreStream()";
  if (*this == Min()) return "Timestamp::Min()";
  if (*this == Max()) return "Timestamp::Max()";
  if (*this == PostStream()) return "Timestamp::PostStream()";
  if (*this == OneOverPostStream()) return "Timestamp::OneOverPostStream()";
  // The special values at or below Min and from Max to OneOverPostStream were handled above, which
  // leaves Done.
  return "Timestamp::Done()";
}

Timestamp Timestamp::PreviousAllowedInStream() const {
  // A PostStream packet has to be the only one in its stream, so nothing may precede it, just as
  // nothing precedes Min.
  if (*this <= Min() || *this == PostStream()) return Unstarted();
  if (*this > Max()) return Max();
  return *this - TimestampDiff(1);
}

Timestamp Timestamp::operator-(TimestampDiff offset) const {
  // Negation is checked, so the most negative offset is fatal here instead of saturating.
  return *this + -offset;
}

TimestampDiff Timestamp::operator-(Timestamp other) const {
  CHECK(IsRangeValue() && other.IsRangeValue())
      << "This timestamp is " << DebugString() << " and other was "
      << other.DebugString();
  // The subtraction is done on the checked integer type, so a gap too wide for 64 bits dies rather
  // than wraps.
  return TimestampDiff(timestamp_ - other.timestamp_);
}

Timestamp& Timestamp::operator+=(TimestampDiff offset) {
  return *this = *this + offset;
}

Timestamp& Timestamp::operator-=(TimestampDiff offset) {
  return *this = *this - offset;
}

Timestamp& Timestamp::operator++() { return *this += TimestampDiff(1); }

Timestamp& Timestamp::operator--() { return *this -= TimestampDiff(1); }

Timestamp Timestamp::operator++(int) {
  Timestamp previous = *this;
  ++*this;
  return previous;
}

Timestamp Timestamp::operator--(int) {
  Timestamp previous = *this;
  --*this;
  return previous;
}

std::string TimestampDiff::DebugString() const { return absl::StrCat(Value()); }

std::ostream& operator<<(std::ostream& os, Timestamp timestamp) {
  return os << timestamp.DebugString();
}

std::ostream& operator<<(std::ostream& os, TimestampDiff diff) {
  return os << diff.DebugString();
}

}  // namespace plenthar
