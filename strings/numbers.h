// Decimal text of floating-point numbers that reads back exactly.

#ifndef STRINGS_NUMBERS_H_
#define STRINGS_NUMBERS_H_

#include <string>

namespace strings {

// Room that DoubleToBuffer needs, terminating NUL included.
inline constexpr int kDoubleToBufferSize = 32;

// The "%.15g" text of `value` when it reads back through strtod as exactly
// the same double, else the "%.17g" text (always so for infinities,
// not-a-number and magnitudes beyond 1.7976931348623137e308). Writes the text
// with its NUL into `buffer`, which holds at least kDoubleToBufferSize bytes,
// and returns `buffer`.
const char* DoubleToBuffer(double value, char* buffer);

// DoubleToBuffer as a string.
std::string RoundTripDtoa(double value);

}  // namespace strings

#endif  // STRINGS_NUMBERS_H_
