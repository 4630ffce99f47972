// Decimal text of numbers that reads back exactly, fixed-width hex, sizes
// with K/M/G/T suffixes, a time stamp text and "natural" comparison of texts
// that hold numbers. Number text never depends on the process's LC_NUMERIC.

#ifndef STRINGS_NUMBERS_H_
#define STRINGS_NUMBERS_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "absl/numeric/int128.h"
#include "absl/strings/string_view.h"

namespace strings {

// Room that DoubleToBuffer needs, terminating NUL included.
inline constexpr int kDoubleToBufferSize = 32;
// Room that FloatToBuffer needs, terminating NUL included.
inline constexpr int kFloatToBufferSize = 32;
// Room that FastTimeToBuffer needs: 29 characters and a NUL.
inline constexpr int kFastTimeToBufferSize = 30;

// The "%.15g" text of `value` when it reads back through strtod as exactly
// the same double, else the "%.17g" text (always so for infinities,
// not-a-number and magnitudes beyond 1.7976931348623137e308). Writes the text
// with its NUL into `buffer`, which holds at least kDoubleToBufferSize bytes,
// and returns `buffer`.
const char* DoubleToBuffer(double value, char* buffer);

// DoubleToBuffer as a string.
std::string RoundTripDtoa(double value);

// The shortest decimal text that reads back as the same float: "nan", "inf",
// "-inf", "0", "-0"; "0.000ddd" from 1e-4 up to 1; the integer part (and
// only as many fraction digits as needed) from 1 up to 1e8; otherwise
// "d.ddde+XX". Writes the text with its NUL into `buffer` (at least
// kFloatToBufferSize bytes) and returns `buffer`.
const char* FloatToBuffer(float value, char* buffer);

// FloatToBuffer as a string.
std::string RoundTripFtoa(float value);

// "true" or "false".
inline std::string SimpleBtoa(bool value) { return value ? "true" : "false"; }

// 16 lowercase hex digits, zero-padded.
std::string FpToString(uint64_t fp);

// 32 lowercase hex digits: the high then the low 64 bits, each zero-padded.
std::string Uint128ToHexString(absl::uint128 value);

// Writes `value` in base 36 (digits 0-9a-z, most significant first) with a
// NUL at the start of `buf` and returns the number of digits, or 0 when they
// do not fit in buf_size - 1 characters. A zero buf_size or a null buf is a
// fatal error.
size_t u64tostr_base36(uint64_t value, size_t buf_size, char* buf);

// "-" for negative values, then the magnitude: plainly below 2^11, else
// shifted down to K, M, G or T (truncating).
std::string ItoaKMGT(int64_t value);

// The decimal number at the start of `s`, shifted left by 10, 20, 30 or 40
// bits when a K, M, G or T suffix (either case) follows it. A shift that
// overflows gives the largest uint64; any other suffix is logged as an error
// and gives 0.
uint64_t atoi_kmgt(const char* s);

// "Sun, 06 Nov 1994 08:49:37 GMT" for `seconds` since the epoch (0 means
// now), or "Invalid:" and the number when it cannot be broken down into a
// year from 0 to 9999. `buffer` holds at least kFastTimeToBufferSize bytes;
// returns `buffer`.
char* FastTimeToBuffer(time_t seconds, char* buffer);

// Compares texts with embedded numbers in "natural" order ("a2" < "a10"):
// bytes compare unsigned until both sides reach a digit, then the numbers
// compare by value; with `strict`, equal numbers with more leading zeros sort
// first. Returns -1, 0 or 1.
int AutoDigitStrCmp(absl::string_view a, absl::string_view b, bool strict);
// The same for NUL-terminated texts.
int AutoDigitStrCmpZ(const char* a, const char* b, bool strict);

// Whether the first `n` characters of `s` are all hex digits.
bool HexDigitsPrefix(const char* s, int n);

// ---- Number parsing ----
//
// Numbers are read in the "C" locale whatever LC_NUMERIC says. The 32-bit
// lenient parsers saturate at the int32 / uint32 limits with errno ERANGE, as
// strtol and strtoul do where long is 32 bits.

// Strict: the whole text (surrounding white space allowed, "+" but no "-").
bool safe_strtou64_base(absl::string_view text, uint64_t* value, int base);
// Exactly 16 hex digits (the FpToString form).
bool StringToFp(absl::string_view text, uint64_t* fp);
// 1 to 32 hex digits and nothing else; *value is 0 on failure.
bool HexStringToUint128(absl::string_view text, absl::uint128* value);
// The strict 32-bit unsigned parser: *value is 0 for a sign or empty text,
// the value read so far at a bad digit, 2^32 - 1 on overflow.
bool safe_strtosize_t_base(absl::string_view text, size_t* value, int base);
// Trims ASCII white space, takes a sign and, for bases 16 and 0, a "0x"
// prefix (base 0 becomes 16, 8 after a leading "0", else 10).
bool safe_parse_sign_and_base(absl::string_view* text, int* base,
                              bool* negative);
bool safe_uint_internal(absl::string_view text, uint32_t* value, int base);

// Lenient leading values: the number at the start of `text` (white space
// skipped, sign, base prefixes for base 0), or `deflt` when there is none.
int32_t ParseLeadingInt32Value(absl::string_view text, int32_t deflt);
uint32_t ParseLeadingUInt32Value(absl::string_view text, uint32_t deflt);
int32_t ParseLeadingDec32Value(absl::string_view text, int32_t deflt);
uint32_t ParseLeadingUDec32Value(absl::string_view text, uint32_t deflt);
int64_t ParseLeadingInt64Value(absl::string_view text, int64_t deflt);
uint64_t ParseLeadingUInt64Value(absl::string_view text, uint64_t deflt);
uint64_t ParseLeadingHex64Value(absl::string_view text, uint64_t deflt);
int64_t ParseLeadingDec64Value(absl::string_view text, int64_t deflt);
uint64_t ParseLeadingUDec64Value(absl::string_view text, uint64_t deflt);
// strtod; `deflt` when nothing was read or the value is out of range.
double ParseLeadingDoubleValue(const char* s, double deflt);
// "0" "n" "N" "no" "false" false, "1" "y" "Y" "yes" "true" true (words in
// any case), anything else `deflt`.
bool ParseLeadingBoolValue(absl::string_view text, bool deflt);
// The number at the start and the characters read (0 when none).
int32_t ParseInt32Prefix(absl::string_view text, size_t* consumed, int base);
int64_t ParseInt64Prefix(absl::string_view text, size_t* consumed, int base);
// "0012" -> "12", "000" -> "0".
void ConsumeStrayLeadingZeroes(std::string* s);

namespace internal {
// strtol and strtoul as on a platform with 32-bit long (C locale).
int32_t StrToInt32(const char* s, char** end, int base);
uint32_t StrToUInt32(const char* s, char** end, int base);
}  // namespace internal

}  // namespace strings

#endif  // STRINGS_NUMBERS_H_
