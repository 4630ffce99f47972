/*
 * Checks Timestamp and TimestampDiff at the edges of the 64-bit range, where the reserved values
 * lie and where arithmetic must saturate or die. Tables drive the tests of special values and of
 * saturating addition, with the expected results written out as literals or named timestamps. The
 * death tests at the end match the fatal messages for forbidden construction, arithmetic on values
 * outside the range, and overflow.
 */
#include "framework/timestamp.h"

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "gtest/gtest.h"

namespace plenthar {
namespace {

// The reserved values occupy offsets 0 to 3 from each end, so kInt64Min + 4 and kInt64Max - 4 are
// the outermost ordinary timestamps.
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// Walks the number line from Unset to Done, with each special value and the ordinary values next
// to Min and Max. Each row gives the number, the text, the three range predicates and both stream
// neighbours.
TEST(TimestampTest, SpecialValuesAndNeighbours) {
  // The checking constructor accepts these two values, which in itself shows that they are not
  // special.
  const Timestamp kMinPlus1 = Timestamp(kInt64Min + 4);
  const Timestamp kMaxMinus1 = Timestamp(kInt64Max - 4);
  struct Case {
    Timestamp t;
    int64_t value;
    const char* text;
    // Min and Max are the rows where special and range are both true. PreStream and PostStream are
    // allowed in a stream but are not range values.
    bool special, range, stream;
    Timestamp next, previous;
  };
  const Case cases[] = {
      {Timestamp::Unset(), kInt64Min, "Timestamp::Unset()", true, false, false,
       Timestamp::Min(), Timestamp::Unstarted()},
      {Timestamp::Unstarted(), kInt64Min + 1, "Timestamp::Unstarted()", true,
       false, false, Timestamp::Min(), Timestamp::Unstarted()},
      {Timestamp::PreStream(), kInt64Min + 2, "Timestamp::PreStream()", true,
       false, true, Timestamp::OneOverPostStream(), Timestamp::Unstarted()},
      {Timestamp::Min(), kInt64Min + 3, "Timestamp::Min()", true, true, true,
       kMinPlus1, Timestamp::Unstarted()},
      {kMinPlus1, kInt64Min + 4, "-9223372036854775804", false, true, true,
       Timestamp(kInt64Min + 5), Timestamp::Min()},
      {Timestamp(0), 0, "0", false, true, true, Timestamp(1), Timestamp(-1)},
      {kMaxMinus1, kInt64Max - 4, "9223372036854775803", false, true, true,
       Timestamp::Max(), Timestamp(kInt64Max - 5)},
      {Timestamp::Max(), kInt64Max - 3, "Timestamp::Max()", true, true, true,
       Timestamp::OneOverPostStream(), kMaxMinus1},
      {Timestamp::PostStream(), kInt64Max - 2, "Timestamp::PostStream()", true,
       false, true, Timestamp::OneOverPostStream(), Timestamp::Unstarted()},
      {Timestamp::OneOverPostStream(), kInt64Max - 1,
       "Timestamp::OneOverPostStream()", true, false, false,
       Timestamp::OneOverPostStream(), Timestamp::Max()},
      {Timestamp::Done(), kInt64Max, "Timestamp::Done()", true, false, false,
       Timestamp::OneOverPostStream(), Timestamp::Max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.t.Value(), c.value);
    EXPECT_EQ(c.t.DebugString(), c.text);
    std::ostringstream os;
    os << c.t;
    EXPECT_EQ(os.str(), c.text);
    EXPECT_EQ(c.t.IsSpecialValue(), c.special);
    EXPECT_EQ(c.t.IsRangeValue(), c.range);
    EXPECT_EQ(c.t.IsAllowedInStream(), c.stream);
    EXPECT_EQ(c.t.NextAllowedInStream(), c.next);
    EXPECT_EQ(c.t.PreviousAllowedInStream(), c.previous);
    // Rebuilding from the raw number must give the same timestamp, for special values too.
    EXPECT_EQ(Timestamp::CreateNoErrorChecking(c.value), c.t);
  }
}

TEST(TimestampTest, DefaultIsUnsetAndOrdinaryValuesPrintAsNumbers) {
  EXPECT_EQ(Timestamp(), Timestamp::Unset());
  EXPECT_EQ(Timestamp().DebugString(), "Timestamp::Unset()");
  EXPECT_EQ(Timestamp(-5).DebugString(), "-5");
  EXPECT_EQ(Timestamp(1000).DebugString(), "1000");
  // The strong integer overload must keep the value just as the int64_t one does.
  EXPECT_EQ(Timestamp(TimestampBaseType(7)).Value(), 7);
  EXPECT_LT(Timestamp(1), Timestamp(2));
  EXPECT_GE(Timestamp::Done(), Timestamp::Max());
}

TEST(TimestampTest, AdditionSaturatesAtMinAndMax) {
  // These two lines already use the operators under test: the first reaches Max - 1 by adding
  // -(1), the second steps up from Min.
  const Timestamp kMaxMinus1 = Timestamp::Max() - TimestampDiff(1);
  const Timestamp kMinPlus1 = Timestamp::Min() + TimestampDiff(1);
  EXPECT_EQ(kMinPlus1.Value(), -9223372036854775804);
  EXPECT_FALSE(kMinPlus1.IsSpecialValue());

  struct Case {
    Timestamp t;
    int64_t d;
    Timestamp expected;
  };
  // Covers landing exactly on a bound, passing it and adding zero to it. For 0 + kInt64Max, the
  // code compares 0 with Max - d, which is -3, and returns Max without computing the sum.
  const Case cases[] = {
      {Timestamp::Max(), 0, Timestamp::Max()},
      {kMaxMinus1, 1, Timestamp::Max()},
      {kMaxMinus1, 5, Timestamp::Max()},
      {Timestamp(0), kInt64Max, Timestamp::Max()},
      {Timestamp::Min(), 0, Timestamp::Min()},
      {Timestamp::Min(), -1, Timestamp::Min()},
      {kMinPlus1, -7, Timestamp::Min()},
      {Timestamp(0), kInt64Min, Timestamp::Min()},
      // The largest offsets cross the whole range without saturating.
      {Timestamp::Min(), kInt64Max, Timestamp(2)},
      {Timestamp::Max(), kInt64Min, Timestamp(-4)},
      {Timestamp(10), -3, Timestamp(7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t.DebugString() + " + " + std::to_string(c.d));
    EXPECT_EQ(c.t + TimestampDiff(c.d), c.expected);
    // The offset may stand on either side; this order forwards to the timestamp's own operator.
    EXPECT_EQ(TimestampDiff(c.d) + c.t, c.expected);
    Timestamp compound = c.t;
    // Checks the value returned by the compound operator; the next line checks that the object
    // itself changed.
    EXPECT_EQ(compound += TimestampDiff(c.d), c.expected);
    EXPECT_EQ(compound, c.expected);
  }
  // Subtraction negates and adds, so it saturates the same way.
  EXPECT_EQ(kMinPlus1 - TimestampDiff(9), Timestamp::Min());
  // Subtracting -9 adds 9 to Max - 1, which passes the upper bound.
  EXPECT_EQ(kMaxMinus1 - TimestampDiff(-9), Timestamp::Max());
}

TEST(TimestampTest, IncrementAndDecrement) {
  Timestamp t(5);
  EXPECT_EQ(++t, Timestamp(6));
  // The postfix form returns the old 6 while t moves on to 7.
  EXPECT_EQ(t++, Timestamp(6));
  EXPECT_EQ(t, Timestamp(7));
  EXPECT_EQ(--t, Timestamp(6));
  EXPECT_EQ(t--, Timestamp(6));
  EXPECT_EQ(t, Timestamp(5));
  t -= TimestampDiff(2);
  EXPECT_EQ(t, Timestamp(3));

  Timestamp top = Timestamp::Max();
  // Stepping beyond either end stays put, so a loop that increments until it passes Max would
  // never finish.
  EXPECT_EQ(++top, Timestamp::Max());
  Timestamp bottom = Timestamp::Min();
  EXPECT_EQ(--bottom, Timestamp::Min());
}

TEST(TimestampTest, DifferenceOfTimestamps) {
  // Max is 2^63 - 4, so its distance from 0 still fits in 64 bits.
  EXPECT_EQ(Timestamp::Max() - Timestamp(0),
            TimestampDiff(9223372036854775804));
  EXPECT_EQ(Timestamp(3) - Timestamp(10), TimestampDiff(-7));
  // Min and Max are valid operands although they are special, because only the range check
  // applies.
  EXPECT_EQ(Timestamp::Min() - Timestamp::Min(), TimestampDiff(0));
}

TEST(TimestampDiffTest, ArithmeticAndText) {
  EXPECT_EQ(TimestampDiff::Unset().Value(), kInt64Min);
  EXPECT_EQ(TimestampDiff(3) + TimestampDiff(4), TimestampDiff(7));
  EXPECT_EQ(TimestampDiff(3) - TimestampDiff(4), TimestampDiff(-1));
  // kInt64Max has a negative counterpart, whereas kInt64Min has no positive one; the overflow
  // tests below cover that case.
  EXPECT_EQ(-TimestampDiff(kInt64Max), TimestampDiff(-kInt64Max));
  EXPECT_EQ(TimestampDiff(-12).DebugString(), "-12");
  std::ostringstream os;
  os << TimestampDiff(42);
  EXPECT_EQ(os.str(), "42");
  EXPECT_LT(TimestampDiff(1), TimestampDiff(2));
}

using TimestampDeathTest = ::testing::Test;

// GoogleTest runs suites whose names end in DeathTest before the others. The expected texts are
// regular expressions, so literal parentheses are escaped.
TEST_F(TimestampDeathTest, ConstructingASpecialValueDies) {
  EXPECT_DEATH(Timestamp(Timestamp::Max().Value()),
               "Check failed: !IsSpecialValue\\(\\) Cannot directly create a "
               "Timestamp with a special value: Timestamp::Max\\(\\)");
  EXPECT_DEATH(Timestamp(Timestamp::Min().Value()),
               "special value: Timestamp::Min\\(\\)");
  EXPECT_DEATH(Timestamp(TimestampBaseType(kInt64Min)),
               "special value: Timestamp::Unset\\(\\)");
  // These are the five special values not tried above. The braces matter: Timestamp(v) as a
  // statement would declare a new variable v, default it to Unset and not die.
  for (int64_t v : {kInt64Min + 1, kInt64Min + 2, kInt64Max - 2,
                    kInt64Max - 1, kInt64Max}) {
    EXPECT_DEATH(Timestamp{v}, "Cannot directly create a Timestamp");
  }
}

TEST_F(TimestampDeathTest, ArithmeticOnNonRangeValuesDies) {
  EXPECT_DEATH(Timestamp::PostStream() + TimestampDiff(1),
               "Check failed: IsRangeValue\\(\\) Timestamp is: "
               "Timestamp::PostStream\\(\\)");
  // The offset is negated without trouble; it is the addition behind the minus that rejects
  // PreStream.
  EXPECT_DEATH(Timestamp::PreStream() - TimestampDiff(1),
               "Timestamp is: Timestamp::PreStream\\(\\)");
  // Subtracting two timestamps reports both operands, so its message differs from that of
  // addition.
  EXPECT_DEATH(Timestamp::Unset() - Timestamp(1),
               "Check failed: IsRangeValue\\(\\) && other.IsRangeValue\\(\\) "
               "This timestamp is Timestamp::Unset\\(\\) and other was 1");
}

TEST_F(TimestampDeathTest, CheckedOverflowDies) {
  // The true difference is 2^64 - 7, about twice what int64_t can hold.
  EXPECT_DEATH(Timestamp::Max() - Timestamp::Min(),
               "SafeInt: overflow: \\(9223372036854775804 - "
               "-9223372036854775805\\)");
  EXPECT_DEATH(-TimestampDiff::Unset(),
               "SafeInt: overflow: \\(-9223372036854775808 \\* -1\\)");
  // Dies while negating the offset, before the saturating addition is reached, so the result is
  // not Max.
  EXPECT_DEATH(Timestamp(1) - TimestampDiff::Unset(),
               "SafeInt: overflow: \\(-9223372036854775808 \\* -1\\)");
  EXPECT_DEATH(TimestampDiff(kInt64Max) + TimestampDiff(1),
               "SafeInt: overflow: \\(9223372036854775807 \\+ 1\\)");
  // Leaving the range at the bottom is reported as underflow, at the top as overflow.
  EXPECT_DEATH(TimestampDiff(kInt64Min) + TimestampDiff(-1),
               "SafeInt: underflow: \\(-9223372036854775808 \\+ -1\\)");
  EXPECT_DEATH(TimestampDiff(kInt64Min) - TimestampDiff(1),
               "SafeInt: underflow: \\(-9223372036854775808 - 1\\)");
}

}  // namespace
}  // namespace plenthar
