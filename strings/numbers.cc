#include "strings/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace strings {

namespace {
// The largest finite double less ten units in the last place. Above it a
// 15-digit text can round up past the largest double, so the 17-digit form is
// taken directly.
constexpr double kMaxFifteenDigitMagnitude = 0x1.ffffffffffff5p+1023;
}  // namespace

const char* DoubleToBuffer(double value, char* buffer) {
  // NaN compares false, so it falls through to the 17-digit form.
  if (std::fabs(value) <= kMaxFifteenDigitMagnitude) {
    std::snprintf(buffer, kDoubleToBufferSize, "%.*g", 15, value);
    if (std::strtod(buffer, nullptr) == value) return buffer;
  }
  std::snprintf(buffer, kDoubleToBufferSize, "%.*g", 17, value);
  return buffer;
}

std::string RoundTripDtoa(double value) {
  char buffer[kDoubleToBufferSize];
  return DoubleToBuffer(value, buffer);
}

}  // namespace strings
