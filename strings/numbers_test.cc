/*
 * Checks the number-to-text functions against tables of expected text, and the floating-point ones
 * also by reading their text back with the standard library. The table loops for double and float
 * run the form that returns a string and the form that fills a caller's buffer on the same rows,
 * so the two can't drift apart. The float formatter is also swept over random and boundary values,
 * with std::to_chars as the reference for its digits. The remaining tests pin buffer limits,
 * saturation, log output, dates and ordering.
 */
#include "strings/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "base/logging.h"
#include "base/logging_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "strings/internal/comma_locale_testing.h"

namespace strings {
namespace {

// Rows such as 0.1 read back from at most 15 digits, while 1.0 / 3 and 123456789012345678.0 need
// 17. The expected text also fixes the exponent style, with a sign and at least two digits, and
// the sign of negative zero.
TEST(RoundTripDtoaTest, ShortestOfFifteenAndSeventeenDigits) {
  const struct {
    double value;
    const char* text;
  } kCases[] = {
      {0.1, "0.1"},
      {1.0 / 3, "0.33333333333333331"},
      {1e21, "1e+21"},
      {1e-5, "1e-05"},
      {-0.0, "-0"},
      {3.0, "3"},
      {2.5, "2.5"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247e-324"},
      // Beyond the 15-digit limit: the 17-digit text without a first try.
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(RoundTripDtoa(c.value), c.text) << c.text;
    char buffer[kDoubleToBufferSize];
    // The return value must be the buffer itself, so that a call can be used directly as a C
    // string.
    EXPECT_EQ(DoubleToBuffer(c.value, buffer), buffer);
    EXPECT_STREQ(buffer, c.text);
  }
  EXPECT_EQ(RoundTripDtoa(std::nan("")), "nan");
}

// 0.1 + 0.2 is the typical hard value: 15 digits give "0.3", which reads back as a different
// double, so 17 are needed. The comparison is exact, without a tolerance.
TEST(RoundTripDtoaTest, ReadsBackExactly) {
  // Values spread over the whole range, including ones whose 15-digit text
  // does not read back.
  double values[] = {0.1 + 0.2, M_PI, 1e-300, 6.02214076e23, 0.3,
                     std::nextafter(1.0, 2.0), std::nextafter(0.0, 1.0),
                     std::nextafter(std::numeric_limits<double>::max(), 0.0),
                     -1234567.891};
  for (double v : values) {
    std::string text = RoundTripDtoa(v);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
    // 24 is the longest form: a sign, 17 digits, a point and a five-character exponent such as
    // "e-308".
    EXPECT_LE(text.size(), 24u) << text;
  }
}

TEST(NumberTextTest, IgnoresNumericLocale) {
  testing::ScopedCommaLocale comma;
  char probe[16];
  // Proves that the C library really writes a decimal comma at this point. Without the probe the
  // expectations below would also pass on a machine where the locale had no effect.
  std::snprintf(probe, sizeof(probe), "%g", 0.5);
  ASSERT_STREQ(probe, "0,5") << "the comma locale did not take effect";
  EXPECT_EQ(RoundTripDtoa(0.5), "0.5");
  EXPECT_EQ(RoundTripDtoa(1.0 / 3), "0.33333333333333331");
  EXPECT_EQ(RoundTripFtoa(2.5f), "2.5");
}

// The rows around 1e-4 and 1e8 mark where the notation changes: 0.0001 is plain but 9e-05 is not,
// and 99999992 is plain but 1e+08 is not.
TEST(RoundTripFtoaTest, Forms) {
  const struct {
    float value;
    const char* text;
  } kCases[] = {
      {0.1f, "0.1"},
      {1e8f, "1e+08"},
      {100.0f, "100"},
      {-0.0f, "-0"},
      {0.0f, "0"},
      {1.5f, "1.5"},
      {-2.25f, "-2.25"},
      {0.001f, "0.001"},
      {0.00012345f, "0.00012345"},
      {1e-4f, "0.0001"},
      {9e-5f, "9e-05"},
      {16777216.0f, "16777216"},
      // Integers of the upper range keep their exact integer part.
      {99999992.0f, "99999992"},
      {1.1f, "1.1"},
      {3.4028235e38f, "3.4028235e+38"},
      {1.17549435e-38f, "1.1754944e-38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {123456789.0f, "1.2345679e+08"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(RoundTripFtoa(c.value), c.text) << c.text;
    char buffer[kFloatToBufferSize];
    EXPECT_EQ(FloatToBuffer(c.value, buffer), buffer);
    EXPECT_STREQ(buffer, c.text);
  }
  EXPECT_EQ(RoundTripFtoa(std::nanf("")), "nan");
}

// The digits of `text` without sign, point, leading or trailing zeros and
// exponent.
std::string SignificantDigits(const std::string& text) {
  // Makes plain and scientific notation comparable: "0.00012345" and "1.2345e-04" both become
  // "12345".
  std::string digits;
  for (char c : text) {
    if (c == 'e') break;
    if (c >= '0' && c <= '9') digits += c;
  }
  // For a zero value no such digit is found, and erasing up to npos empties the string. "0" and
  // "0e+00" therefore compare equal.
  digits.erase(0, digits.find_first_not_of('0'));
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return digits;
}

// Random bit patterns, powers of two and every neighbour of the range limits:
// the text reads back exactly and, outside the exact-integer form, has the
// same digits as the standard library's shortest form.
TEST(RoundTripFtoaTest, ReadsBackWithShortestDigits) {
  // The fixed seed gives the same values on each run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  std::vector<float> values;
  for (int i = 0; i < 1000000; ++i) {
    uint32_t bits = rng();
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    // A NaN is unequal to itself and would fail the read-back comparison below.
    if (std::isfinite(f)) values.push_back(f);
  }
  // From the smallest subnormal float, 2^-149, to the largest power of two, 2^127. At a normal
  // power of two the gap to the float below is usually half the gap above, which makes the
  // shortest digits hard to choose.
  for (int e = -149; e <= 127; ++e) {
    const float p = std::ldexp(1.0f, e);
    values.push_back(p);
    values.push_back(std::nextafter(p, 0.0f));
    values.push_back(std::nextafter(p, std::numeric_limits<float>::infinity()));
  }
  for (float limit : {1e-4f, 1.0f, 1e8f}) {
    float f = limit;
    // Steps three floats down, so the six values pushed next run from three below the limit to two
    // above it.
    for (int i = 0; i < 3; ++i) f = std::nextafter(f, 0.0f);
    for (int i = 0; i < 6; ++i, f = std::nextafter(f, std::numeric_limits<float>::infinity())) values.push_back(f);
  }
  for (float v : values) {
    const std::string text = RoundTripFtoa(v);
    // ASSERT stops at the first bad value; with about a million values EXPECT could flood the log.
    ASSERT_EQ(std::strtof(text.c_str(), nullptr), v) << text;
    // std::to_chars writes no terminator, so the NUL is stored at the end pointer it returns.
    char shortest[64];
    *std::to_chars(shortest, shortest + sizeof(shortest), std::fabs(v),
                   std::chars_format::scientific)
         .ptr = '\0';
    const float a = std::fabs(v);
    // Integers in this range are written in full, which can take more digits than the shortest
    // form. 99999992 could be shortened to 9.999999e+07, but its text keeps the final 2.
    const bool exact_integer = a >= 1 && a < 1e8f && std::floor(a) == a;
    if (!exact_integer) {
      ASSERT_EQ(SignificantDigits(text), SignificantDigits(shortest))
          << text << " vs " << shortest;
    }
  }
}

TEST(FixedHexTest, Forms) {
  EXPECT_EQ(SimpleBtoa(true), "true");
  EXPECT_EQ(SimpleBtoa(false), "false");
  EXPECT_EQ(FpToString(0xabc), "0000000000000abc");
  EXPECT_EQ(FpToString(~uint64_t{0}), "ffffffffffffffff");
  EXPECT_EQ(Uint128ToHexString(absl::MakeUint128(1, 0x2f)),
            "0000000000000001000000000000002f");
}

// The size counts the terminating NUL: "z" fits in 2 bytes, but 36 is "10" and needs 3, so the
// result is 0. The largest 64-bit value takes 13 digits.
TEST(Base36Test, FitsOrGivesZero) {
  char buf[16];
  EXPECT_EQ(u64tostr_base36(35, 2, buf), 1u);
  EXPECT_STREQ(buf, "z");
  EXPECT_EQ(u64tostr_base36(36, 2, buf), 0u);
  EXPECT_EQ(u64tostr_base36(0, 2, buf), 1u);
  EXPECT_STREQ(buf, "0");
  EXPECT_EQ(u64tostr_base36(~uint64_t{0}, sizeof(buf), buf), 13u);
  EXPECT_STREQ(buf, "3w5e11264sgsf");
  EXPECT_DEATH(u64tostr_base36(1, 0, buf), "Buffer size must be positive.");
  EXPECT_DEATH(u64tostr_base36(1, 4, nullptr),
               "Output buffer must not be nullptr.");
}

// Formatting drops the remainder toward zero: -5000 / 1024 is -4.88, hence "-4K". The minimum is
// -2^63, and divided by 2^40 that is -8388608, a value whose negation doesn't fit in int64_t.
// Parsing accepts either case and ignores what follows the suffix.
TEST(KmgtTest, BothWays) {
  const struct {
    int64_t value;
    const char* text;
  } kItoa[] = {{2047, "2047"},       {2048, "2K"},
               {3 << 20, "3M"},      {-5000, "-4K"},
               {int64_t{5} << 30, "5G"}, {int64_t{7} << 40, "7T"},
               {std::numeric_limits<int64_t>::min(), "-8388608T"}};
  for (const auto& c : kItoa) EXPECT_EQ(ItoaKMGT(c.value), c.text);

  const struct {
    const char* text;
    uint64_t value;
  } kAtoi[] = {{"10K", 10240},
               {"2g", 2147483648u},
               {"7", 7},
               {"3Mb", 3u << 20},
               {"1t", uint64_t{1} << 40},
               // A shift past 64 bits saturates.
               {"16777216T", ~uint64_t{0}},
               {"16777215T", uint64_t{16777215} << 40}};
  for (const auto& c : kAtoi) EXPECT_EQ(atoi_kmgt(c.text), c.value) << c.text;

  // Capturing has to start before the call that logs. ElementsAre then demands exactly one message
  // at this level.
  base::testing::ScopedLogCapture capture;
  EXPECT_EQ(atoi_kmgt("12x"), 0u);
  EXPECT_THAT(capture.Messages(google::ERROR),
              ::testing::ElementsAre(
                  "Invalid mnemonic: 'x'; should be one of 'K', 'M', 'G', and 'T'."));
}

TEST(FastTimeToBufferTest, Forms) {
  char buf[kFastTimeToBufferSize];
  EXPECT_EQ(FastTimeToBuffer(784111777, buf), buf);
  EXPECT_STREQ(buf, "Sun, 06 Nov 1994 08:49:37 GMT");
  // Uses second 1 because 0 has a special meaning, tested below.
  FastTimeToBuffer(1, buf);
  EXPECT_STREQ(buf, "Thu, 01 Jan 1970 00:00:01 GMT");
  FastTimeToBuffer(253402300800, buf);  // the first second of year 10000
  EXPECT_STREQ(buf, "Invalid:253402300800");
  // 0 stands for the current time.
  const time_t before = time(nullptr);
  FastTimeToBuffer(0, buf);
  struct tm tm = {};
  ASSERT_NE(strptime(buf, "%a, %d %b %Y %H:%M:%S GMT", &tm), nullptr) << buf;
  // timegm reads the fields as UTC, matching the "GMT" in the text; mktime would apply the local
  // time zone. The result must lie between the clock readings taken before and after the call.
  const time_t shown = timegm(&tm);
  EXPECT_GE(shown, before);
  EXPECT_LE(shown, time(nullptr));
}

// Digit runs compare by value, so "a2" precedes "a10". Leading zeros matter in strict mode, where
// "a02" comes before "a2" instead of being equal. The "\xff" row requires bytes to compare as
// unsigned.
TEST(AutoDigitStrCmpTest, NaturalOrder) {
  const struct {
    const char* a;
    const char* b;
    bool strict;
    int result;
  } kCases[] = {
      {"a2", "a10", false, -1},   {"a10", "a2", false, 1},
      {"a02", "a2", false, 0},    {"a02", "a2", true, -1},
      {"a2", "a02", true, 1},     {"abc", "abcd", false, -1},
      {"abc", "abc", true, 0},    {"x9y", "x9z", false, -1},
      {"a\xff", "a1", false, 1},  {"v1.10", "v1.9", false, 1},
      {"", "", false, 0},         {"007", "7", false, 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(AutoDigitStrCmp(c.a, c.b, c.strict), c.result) << c.a << " " << c.b;
    EXPECT_EQ(AutoDigitStrCmpZ(c.a, c.b, c.strict), c.result) << c.a << " " << c.b;
  }
}

TEST(HexDigitsPrefixTest, Forms) {
  EXPECT_TRUE(HexDigitsPrefix("0aF9z", 4));
  // The fifth character, 'z', is now within the prefix.
  EXPECT_FALSE(HexDigitsPrefix("0aF9z", 5));
  EXPECT_TRUE(HexDigitsPrefix("", 0));
}

}  // namespace
}  // namespace strings
