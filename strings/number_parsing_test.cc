/*
 * Pins down the parsing half of the number library with literal tables and one random comparison
 * against std::from_chars. The strict cases check the return value and also what is left in the
 * output after a failure. The lenient cases check that a leading number is taken, that the default
 * comes back when nothing can be read, and that the 32-bit limits saturate. Hex texts are also
 * sent through the formatting functions and back.
 */
#include <cerrno>
#include <charconv>
#include <random>
#include <string>

#include "gtest/gtest.h"
#include "strings/internal/comma_locale_testing.h"
#include "strings/numbers.h"

namespace strings {
namespace {

TEST(StrictParseTest, SizeT) {
  const struct {
    const char* text;
    int base;
    bool ok;
    size_t value;
  } kCases[] = {
      {" 42 ", 10, true, 42},       {"-1", 10, false, 0},
      {"4294967296", 10, false, 4294967295u},
      {"4294967295", 10, true, 4294967295u},
      {"12a", 10, false, 12},       {"0x1F", 0, true, 31},
      {"017", 0, true, 15},         {"0", 0, true, 0},
      {"0x", 16, false, 0},         {"0x1f", 16, true, 31},
      {"+7", 10, true, 7},          {"", 10, false, 0},
      {"-", 10, false, 0},          {"z", 36, true, 35},
      {"1", 37, false, 0},          {"  ", 10, false, 0},
  };
  for (const auto& c : kCases) {
    // Starts at a value no row expects, so a call that leaves the output alone shows up: failing
    // rows also check what is stored, such as 12 for "12a" and 4294967295 for "4294967296".
    size_t value = 99;
    EXPECT_EQ(safe_strtosize_t_base(c.text, &value, c.base), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  // A default view has a null data pointer, unlike the empty literal in the table, and is refused
  // before any trimming.
  absl::string_view null_text;
  int base = 10;
  bool negative;
  EXPECT_FALSE(safe_parse_sign_and_base(&null_text, &base, &negative));
}

// Random digit strings against the standard library's parser.
TEST(StrictParseTest, AgreesWithFromChars) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    // Gives bases 2 to 36. The digits picked below are all less than the base, so overflow is the
    // only way a text can fail.
    const int base = 2 + static_cast<int>(rng() % 35);
    std::string text;
    // Twelve digits in base 36 stay under 36^12, about 4.7e18, so the 64-bit parse cannot
    // overflow, while the 32-bit one often does.
    const int len = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < len; ++k) {
      text += "0123456789abcdefghijklmnopqrstuvwxyz"[rng() % base];
    }
    uint32_t expected = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), expected, base);
    size_t value = 0;
    const bool ok = safe_strtosize_t_base(text, &value, base);
    EXPECT_EQ(ok, r.ec == std::errc()) << text << " base " << base;
    // Compared on success only: on overflow from_chars leaves `expected` as it was, while the
    // parser stores 4294967295.
    if (ok) {
      EXPECT_EQ(value, expected) << text;
    }
    uint64_t v64 = 0, e64 = 0;
    const auto r64 = std::from_chars(text.data(), text.data() + text.size(), e64, base);
    EXPECT_EQ(safe_strtou64_base(text, &v64, base), r64.ec == std::errc()) << text;
    if (r64.ec == std::errc()) {
      EXPECT_EQ(v64, e64);
    }
  }
}

TEST(StrictParseTest, FpAndUint128) {
  uint64_t fp = 0;
  EXPECT_TRUE(StringToFp("00000000000000aB", &fp));
  EXPECT_EQ(fp, 0xABu);
  EXPECT_TRUE(StringToFp(FpToString(0x123456789abcdef0), &fp));
  EXPECT_EQ(fp, 0x123456789abcdef0u);
  EXPECT_FALSE(StringToFp("000000000000000", &fp));
  // Sixteen characters, so the length test passes and the sign itself must be refused.
  EXPECT_FALSE(StringToFp("+000000000000000", &fp));
  absl::uint128 v;
  EXPECT_TRUE(HexStringToUint128("1", &v));
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(HexStringToUint128("10000000000000000", &v));
  EXPECT_EQ(v, absl::MakeUint128(1, 0));
  EXPECT_TRUE(HexStringToUint128(Uint128ToHexString(absl::MakeUint128(5, 7)), &v));
  EXPECT_EQ(v, absl::MakeUint128(5, 7));
  EXPECT_FALSE(HexStringToUint128(std::string(33, '1'), &v));
  // The previous success left 5 and 7 in v, so zero here shows that a failure clears it.
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(HexStringToUint128("12g", &v));
  EXPECT_FALSE(HexStringToUint128("", &v));
}

TEST(LenientParseTest, LeadingValues) {
  EXPECT_EQ(ParseLeadingInt32Value(" 0x10z", 0), 16);
  EXPECT_EQ(ParseLeadingInt32Value("abc", 7), 7);
  // The same text is 10 in fixed base 10 and 8 in base 0, where the leading zero selects octal.
  EXPECT_EQ(ParseLeadingDec32Value("010", 0), 10);
  EXPECT_EQ(ParseLeadingInt32Value("010", 0), 8);
  // Long is 32 bits on the target: saturation there.
  errno = 0;
  EXPECT_EQ(ParseLeadingInt32Value("99999999999", 0), 2147483647);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(ParseLeadingInt32Value("-99999999999", 0), -2147483647 - 1);
  EXPECT_EQ(ParseLeadingUInt32Value("4294967296", 0), 4294967295u);
  EXPECT_EQ(ParseLeadingUInt32Value("-1", 0), 4294967295u);
  EXPECT_EQ(ParseLeadingUDec32Value("12", 0), 12u);
  EXPECT_EQ(ParseLeadingInt64Value("0x7fffffffffffffff", 0), INT64_MAX);
  EXPECT_EQ(ParseLeadingUInt64Value("x", 3), 3u);
  EXPECT_EQ(ParseLeadingHex64Value("ff", 0), 255u);
  EXPECT_EQ(ParseLeadingDec64Value("-0010", 0), -10);
  EXPECT_EQ(ParseLeadingUDec64Value("18446744073709551615", 0), UINT64_MAX);
  // The view is copied: the digits after it are not read.
  const absl::string_view part = absl::string_view("123456").substr(0, 3);
  EXPECT_EQ(ParseLeadingInt32Value(part, 0), 123);
  // 61 characters do not fit the 48-byte stack buffer, so this takes the heap copy.
  EXPECT_EQ(ParseLeadingDec64Value(std::string(60, ' ') + "5", 0), 5);

  EXPECT_EQ(ParseLeadingDoubleValue("2.5x", 0), 2.5);
  EXPECT_EQ(ParseLeadingDoubleValue("x", 1.5), 1.5);
  EXPECT_EQ(ParseLeadingDoubleValue("1e999", 1.5), 1.5);
  {
    testing::ScopedCommaLocale comma;
    EXPECT_EQ(ParseLeadingDoubleValue("2.5", 0), 2.5);
  }

  const struct {
    const char* text;
    bool deflt;
    bool value;
  } kBools[] = {{"  Yes please", false, true}, {"TRUE", false, true},
                {"nope", true, true},          {"nope", false, false},
                {"0", true, false},            {"N", true, false},
                {"y", false, true},            {"false!", true, false},
                {"", true, true}};
  for (const auto& c : kBools) EXPECT_EQ(ParseLeadingBoolValue(c.text, c.deflt), c.value) << c.text;

  size_t consumed = 9;
  EXPECT_EQ(ParseInt32Prefix("12ab", &consumed, 10), 12);
  EXPECT_EQ(consumed, 2u);
  // The count of 0 is what tells "no number" from a parsed zero.
  EXPECT_EQ(ParseInt32Prefix("ab", &consumed, 10), 0);
  EXPECT_EQ(consumed, 0u);
  EXPECT_EQ(ParseInt64Prefix("-0x10!", &consumed, 0), -16);
  EXPECT_EQ(consumed, 5u);

  const struct {
    const char* in;
    const char* out;
  } kZeros[] = {{"0012", "12"}, {"000", "0"}, {"0", "0"}, {"10", "10"}, {"", ""}};
  for (const auto& c : kZeros) {
    std::string s = c.in;
    ConsumeStrayLeadingZeroes(&s);
    EXPECT_EQ(s, c.out);
  }
}

}  // namespace
}  // namespace strings
