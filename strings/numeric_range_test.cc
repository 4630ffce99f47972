/*
 * Tests range parsing with one table of texts under common options, then with one option changed
 * at a time. The checks cover both bounds, the currency flag and the end position, the last two in
 * the table. A final test repeats the reading under a locale with a decimal comma and includes a
 * number token from the splitting code.
 */
#include "strings/numeric_range.h"

#include <cmath>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "strings/internal/comma_locale_testing.h"
#include "strings/split.h"

namespace strings {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Returns a fresh copy, so a test can change one field without affecting the others.
DoubleRangeOptions Options() {
  DoubleRangeOptions o;
  o.separator_chars = "-";
  o.terminator_chars = " ";
  o.end_is_terminator = true;
  o.currency_allowed = true;
  o.comparators_allowed = true;
  o.bounds_required = 1;
  return o;
}

TEST(ParseDoubleRangeTest, Forms) {
  const struct {
    const char* text;
    bool ok;
    double from;
    double to;
    bool currency;
    int end;  // characters before *end
  } kCases[] = {
      {"5-10", true, 5, 10, false, 4},       {"-10", true, -kInf, 10, false, 3},
      {"5-", true, 5, kInf, false, 2},       {"-5--3", true, -5, -3, false, 5},
      {"$5-$10", true, 5, 10, true, 6},      {"<10", true, -kInf, 10, false, 3},
      {">=5", true, 5, kInf, false, 3},      {"5", true, 5, kInf, false, 1},
      {"5-10 rest", true, 5, 10, false, 4},  {"abc", false, 0, 0, false, -1},
      {"5-10x", false, 0, 0, false, -1},     {"<x", false, 0, 0, false, -1},
      {"1.5-2.25", true, 1.5, 2.25, false, 8},
  };
  for (const auto& c : kCases) {
    const char* end = nullptr;
    double from = 0, to = 0;
    // Starts as true so that the rows expecting false prove that the parser cleared it.
    bool currency = true;
    EXPECT_EQ(ParseDoubleRange(c.text, -1, &end, &from, &to, &currency, Options()), c.ok)
        << c.text;
    // A failed parse promises nothing about its outputs, so they are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(from, c.from) << c.text;
    EXPECT_EQ(to, c.to) << c.text;
    EXPECT_EQ(currency, c.currency) << c.text;
    EXPECT_EQ(end - c.text, c.end) << c.text;
  }
}

TEST(ParseDoubleRangeTest, Options) {
  const char* end;
  double from, to;
  DoubleRangeOptions dots = Options();
  dots.separator_chars = "-.";
  // Needs the point given back after "5.", since strtod consumes the first of the two separator
  // points.
  EXPECT_TRUE(ParseDoubleRange("5..10", -1, &end, &from, &to, nullptr, dots));
  EXPECT_EQ(from, 5);
  EXPECT_EQ(to, 10);

  DoubleRangeOptions keep = Options();
  keep.keep_unset_bounds = true;
  // Values that differ from both infinities and from the parsed 5 show which bound was replaced
  // and which was kept.
  from = 1;
  to = 99;
  EXPECT_TRUE(ParseDoubleRange("5-", -1, &end, &from, &to, nullptr, keep));
  EXPECT_EQ(from, 5);
  EXPECT_EQ(to, 99);

  DoubleRangeOptions question = Options();
  question.question_mark_unbounded = true;
  // The "?" counts as a present bound but stores nothing, so the preset minus infinity remains.
  EXPECT_TRUE(ParseDoubleRange("?-7", -1, &end, &from, &to, nullptr, question));
  EXPECT_EQ(from, -kInf);
  EXPECT_EQ(to, 7);

  DoubleRangeOptions both = Options();
  both.bounds_required = 2;
  // The open upper end doesn't count as a bound here, though the same text is accepted when one
  // bound is enough.
  EXPECT_FALSE(ParseDoubleRange("5-", -1, &end, &from, &to, nullptr, both));
  EXPECT_TRUE(ParseDoubleRange("5-6", -1, &end, &from, &to, nullptr, both));

  DoubleRangeOptions need_separator = Options();
  need_separator.separator_required = true;
  EXPECT_FALSE(ParseDoubleRange("5", -1, &end, &from, &to, nullptr, need_separator));

  DoubleRangeOptions no_end = Options();
  no_end.end_is_terminator = false;
  // The text ends right after the range, and with this option off just a terminator character
  // could make it valid.
  EXPECT_FALSE(ParseDoubleRange("5-6", -1, &end, &from, &to, nullptr, no_end));

  // A length limits the text; numbers after it are not read.
  EXPECT_TRUE(ParseDoubleRange("5-678", 3, &end, &from, &to, nullptr, Options()));
  EXPECT_EQ(to, 6);
}

// Ranges and number tokens read "2.5" the same under a comma locale.
TEST(ParseDoubleRangeTest, IgnoresNumericLocale) {
  testing::ScopedCommaLocale comma;
  const char* end;
  double from = 0, to = 0;
  EXPECT_TRUE(ParseDoubleRange("1.5-2.5", -1, &end, &from, &to, nullptr, Options()));
  EXPECT_EQ(from, 1.5);
  EXPECT_EQ(to, 2.5);
  // The comma is the delimiter here. If strtod followed the locale, it would stop at the point
  // after "2", which is not a delimiter, and the call would fail.
  const char* cursor = "2.5,x";
  double d = 0;
  EXPECT_TRUE(SplitOneDoubleToken(&cursor, ",", &d));
  EXPECT_EQ(d, 2.5);
}

}  // namespace
}  // namespace strings
