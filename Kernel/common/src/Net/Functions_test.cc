/*
 * Pins enn_fastFermi to its table: exact values at segment starts, the choice of segment and
 * precision, the clamps at both ends, and the distance from the true logistic function.
 */
#include "Kernel/common/src/Net/Functions.h"

#include <cmath>
#include <limits>

#include "gtest/gtest.h"

namespace {

TEST(FastFermi, SegmentStartsGiveTheLogisticValues) {
  EXPECT_EQ(enn_fastFermi(0.0f), 0.5f);
  EXPECT_EQ(enn_fastFermi(0.5f), 0.622459f);
  EXPECT_EQ(enn_fastFermi(1.0f), 0.731059f);
  EXPECT_EQ(enn_fastFermi(-1.0f), 0.268941f);
  EXPECT_EQ(enn_fastFermi(9.5f), 0.999925f);
  EXPECT_NEAR(enn_fastFermi(9.99f), 0.99995f, 1e-5);
}

TEST(FastFermi, JustBelowASegmentStartUsesTheNextSegment) {
  // Doubled and shifted by -0.49999 this is about 0.50001, which rounds to segment 1 although x
  // lies below 0.5.
  const float x = 0.4999999f;
  // Segment 1 is odd: evaluated in double from its single constants.
  const float segment1 = static_cast<float>(
      static_cast<double>(0.622459f) +
      static_cast<double>(0.217198f) * (static_cast<double>(x) - 0.5));
  EXPECT_EQ(enn_fastFermi(x), segment1);
  EXPECT_NE(enn_fastFermi(x), x * 0.244919f + 0.5f);
  // Even segments stay in single precision.
  const float y = 1.25f;
  EXPECT_EQ(enn_fastFermi(y), 0.731059f + 0.173032f * (y - 1.0f));
}

TEST(FastFermi, ClampsOutsideTheTableAndNaNCountsAsAbove) {
  const float inf = std::numeric_limits<float>::infinity();
  // 10 maps to about 19.50001 and rounds to 20, one past the last segment, while -10 maps to
  // -20.49999 and still rounds to -20.
  for (float x : {10.0f, 10.5f, 1e30f, inf, std::nanf("")}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(enn_fastFermi(x), 0.99999f);
  }
  for (float x : {-10.01f, -11.0f, -1e30f, -inf}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(enn_fastFermi(x), 0.00001f);
  }
  EXPECT_GT(enn_fastFermi(-10.0f), 0.00001f);  // segment -20 still applies
}

TEST(FastFermi, StaysCloseToTheLogisticEverywhere) {
  float previous = 0.0f;
  // Counting in whole hundredths keeps step errors from adding up; -13 to 13 covers both clamps
  // too.
  for (int i = -1300; i <= 1300; ++i) {
    const float x = static_cast<float>(i) / 100.0f;
    const float f = enn_fastFermi(x);
    SCOPED_TRACE(x);
    EXPECT_NEAR(f, 1.0 / (1.0 + std::exp(-static_cast<double>(x))), 0.005);
    EXPECT_GE(f + 1e-6f, previous);  // rising, up to the table's rounding
    previous = f;
  }
}

}  // namespace
