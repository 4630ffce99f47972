/*
 * Pins down the decisions of the threshold and range operators at their bounds and for NaN, then
 * their stored forms. The first test sets the public fields directly and calls map. The second
 * reads the short text forms, compares the braced text written back, and sends the objects through
 * both stream kinds.
 */
#include <cmath>
#include <string>

#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/NumericOperator/RangeFlagOp.h"
#include "Kernel/common/src/NumericOperator/ThrFlagOp.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

TEST(FlagOperatorTest, ThresholdAndRangeDecisions) {
  vop_ThrFlagOp thr;
  thr.thrE = 0.5f;
  const float nan = std::nanf("");
  // The comparison is strict, so the threshold itself is not above.
  EXPECT_FALSE(thr.map(0.5f));
  EXPECT_TRUE(thr.map(0.5001f));
  EXPECT_FALSE(thr.map(nan));
  // The flag negates the whole result, so the threshold and NaN, which fail the comparison, now
  // pass.
  thr.aboveE = false;
  EXPECT_TRUE(thr.map(0.5f));
  EXPECT_TRUE(thr.map(nan));
  EXPECT_TRUE(vop_ThrFlagOp().map(0.1f));
  EXPECT_FALSE(vop_ThrFlagOp().map(0.0f));

  vop_RangeFlagOp range;
  range.minE = 0.2f;
  range.maxE = 0.8f;
  // The range is half open, min <= x < max. NaN fails both comparisons and therefore counts as
  // outside.
  const struct {
    float xE;
    bool insideE;
  } cases[] = {{0.2f, true}, {0.8f, false}, {0.1f, false}, {0.5f, true},
               {nan, false}};
  for (const auto& c : cases) {
    range.insideE = true;
    EXPECT_EQ(range.map(c.xE), c.insideE) << c.xE;
    range.insideE = false;
    EXPECT_EQ(range.map(c.xE), !c.insideE) << c.xE;
  }
  // The default range runs from 0 to 0 and so holds no value.
  EXPECT_FALSE(vop_RangeFlagOp().map(0.0f));
}

TEST(FlagOperatorTest, ShortTextFormsReadAndWriteBackBraced) {
  vop_init();
  const vop_ThrFlagOp below =
      readText<vop_ThrFlagOp>("vop_ThrFlagOp 1.00\nbelow 0.3\n");
  EXPECT_EQ(below.thrE, 0.3f);
  EXPECT_FALSE(below.aboveE);
  EXPECT_EQ(text(below),
            "vop_ThrFlagOp 1.00\n{\n\tthr =   0.3\n\tabove = false\n}\n");
  EXPECT_TRUE(readText<vop_ThrFlagOp>("vop_ThrFlagOp 1.00\nabove 2\n").aboveE);
  const vop_RangeFlagOp outside =
      readText<vop_RangeFlagOp>("vop_RangeFlagOp 1.00\noutside 0.1 - 0.9\n");
  EXPECT_EQ(outside.minE, 0.1f);
  EXPECT_EQ(outside.maxE, 0.9f);
  EXPECT_FALSE(outside.insideE);
  EXPECT_EQ(text(outside),
            "vop_RangeFlagOp 1.00\n{\n\tmin =    0.1\n\tmax =    0.9\n\tinside = "
            "false\n}\n");
  EXPECT_TRUE(
      readText<vop_RangeFlagOp>("vop_RangeFlagOp 1.00\ninside 1 - 2\n").insideE);
  // The braced form takes its labels in any order.
  const vop_RangeFlagOp braced = readText<vop_RangeFlagOp>(
      "vop_RangeFlagOp 1.00\n{ inside = false max = 3 }\n");
  EXPECT_EQ(braced.maxE, 3.0f);
  // A label left out keeps the field's default.
  EXPECT_EQ(braced.minE, 0.0f);
  EXPECT_FALSE(braced.insideE);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // Equal text in the same kind stands for equal fields.
    EXPECT_EQ(text(roundTrip(outside, kind), kind), text(outside, kind));
    EXPECT_EQ(text(roundTrip(below, kind), kind), text(below, kind));
  }
}

}  // namespace
