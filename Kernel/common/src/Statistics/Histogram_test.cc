/*
 * Checks the histogram's counting, refusals, stream forms and drawing against hand-computed
 * results. The tests build float arrays from literal lists, analyze them and compare counts, error
 * texts, bytes or recorded drawing calls. Several refusal and read checks reuse one histogram, so
 * they also show that a failed call leaves the earlier counts alone.
 */
#include "Kernel/common/src/Statistics/Histogram.h"

#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Graphics/testing/RecordingGraphics.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::make;
using kernel_testing::text;
using kernel_testing::values;

class HistogramTest : public ::testing::Test {
 protected:
  void SetUp() override { est_init(); }
};

std::vector<int32> counts(std::initializer_list<float> valuesA, float minA,
                          float maxA, int32 binsA) {
  est_Histogram h;
  h.analyze(make<ebs_FloatArr>(valuesA), minA, maxA, binsA);
  return values(h);
}

TEST_F(HistogramTest, CountsWithTopEdgeTolerance) {
  EXPECT_EQ(counts({0, 1, 2, 3, 4}, 0, 4, 4), (std::vector<int32>{1, 1, 1, 2}));
  EXPECT_EQ(counts({-0.5f, 4.5f, std::nanf("")}, 0, 4, 4),
            (std::vector<int32>{0, 0, 0, 0}));
  EXPECT_EQ(counts({}, 0, 1, 3), (std::vector<int32>{0, 0, 0}));
  // The bin width is 1, so 8.9995 stays in bin 8 while 9.5 and 9.9995 both land in bin 9.
  const std::vector<int32> tens = counts({9.9995f, 9.5f, 8.9995f}, 0, 10, 10);
  EXPECT_EQ(tens, (std::vector<int32>{0, 0, 0, 0, 0, 0, 0, 0, 1, 2}));
  // Values just below a bin edge stay in their bin; only the top edge has a
  // tolerance.
  EXPECT_EQ(counts({0.9999f, 1.0f}, 0, 2, 2), (std::vector<int32>{1, 1}));

  est_Histogram h;
  // The bounds come from the data, 1 and 4, so the width is 1.5: 1 and 2 fall in bin 0, 3 and 4 in
  // bin 1.
  h.analyze(make<ebs_FloatArr>({1, 2, 3, 4}), 2);
  EXPECT_EQ(values(h), (std::vector<int32>{2, 2}));
}

TEST_F(HistogramTest, RefusalsKeepTheCounts) {
  est_Histogram h;
  // With a width of 2, value 1 goes to bin 0 and 2 to bin 1. These counts { 1, 1 } have to survive
  // each refusal below.
  h.analyze(make<ebs_FloatArr>({1, 2}), 0, 4, 2);
  const std::string signature =
      "ert_RangeError est_Histogram::analyze( const ebs_FloatArr& floatArrA, float minA, "
      "float maxA, int32 numberOfBinsA ): ";
  EXPECT_EQ(errorText([&] { h.analyze(make<ebs_FloatArr>({2, 2, 2}), 3); }),
            signature +
                "min ( 2.000000 ) has to be smaller than max ( 2.000000 )");
  EXPECT_EQ(errorText([&] { h.analyze(make<ebs_FloatArr>({1}), 0, 1, 0); }),
            signature + "number of bins ( 0 ) has to be at least 1");
  EXPECT_THROW(h.analyze(make<ebs_FloatArr>({1}), std::nanf(""), 1, 2),
               ert_RangeError);
  {
    // An empty array has no smallest or largest value: looking for them has to raise a warning
    // before the bounds are refused.
    kernel_testing::WarningCollector warnings;
    EXPECT_THROW(h.analyze(ebs_FloatArr(), 2), ert_RangeError);
    EXPECT_FALSE(warnings.texts.empty());
  }
  EXPECT_EQ(values(h), (std::vector<int32>{1, 1}));
}

TEST_F(HistogramTest, WrittenOnly) {
  est_Histogram h;
  h.analyze(make<ebs_FloatArr>({0, 1, 1}), 0, 2, 2);
  EXPECT_EQ(text(h), "est_Histogram size = 2 ( 1, 2 )");
  // Binary: two zero bytes and an int16 zero before the array's form.
  const std::string bytes = text(h, esm_IO_BINARY);
  // Assigning to a plain integer array keeps the counts but drops the histogram's class, so the
  // two binary forms differ only in the four leading bytes and the class header.
  ebs_IntArr plain;
  plain = h;
  const std::string arr = text(plain, esm_IO_BINARY);
  ASSERT_EQ(bytes.size(), arr.size() + 4);
  EXPECT_EQ(bytes.substr(0, 4), std::string(4, '\0'));
  EXPECT_EQ(bytes.substr(4 + 6), arr.substr(6));  // after the class header
  kernel_testing::ByteInStream in("size = 0 (  )");
  EXPECT_EQ(errorText([&] { h.read(in); }),
            "ert_NotImplementedError read: not implemented");
  EXPECT_EQ(values(h), (std::vector<int32>{1, 2}));
  EXPECT_EQ(errorText([] { est_create(est_HISTOGRAM_ID); }),
            "ert_Error ebs_Object* est_create( uint32 classIdA ): creation of "
            "class "
            "'est_Histogram' is disabled or not implemented");
}

TEST_F(HistogramTest, Paint) {
  est_Histogram h;
  // Counts 1 and 3: the largest, 3, fills the 60 pixels between the margins.
  h.analyze(make<ebs_FloatArr>({0, 1, 1, 1}), 0, 2, 2);
  kernel_testing::RecordingGraphics g;
  h.paint(g, 0, 0, 140, 100);
  // Base line at 80, 50 pixels a bin, 20 pixels a count.
  const std::vector<std::string> expected = {
      "line 20 10 20 90",  "line 10 80 130 80",  "line 15 65 20 65",
      "line 15 50 20 50",  "line 15 35 20 35",   "line 15 20 20 20",
      "line 15 15 20 10",  "line 25 15 20 10",   "line 125 85 130 80",
      "line 125 75 130 80", "rect 20 60 50 20",  "line 70 75 70 85",
      "rect 70 20 50 60",  "line 120 75 120 85"};
  EXPECT_EQ(g.calls, expected);

  // Without bins, or with only zero counts: the axes and arrow heads.
  for (const est_Histogram& empty :
       {est_Histogram(), est_Histogram(h.analyze(ebs_FloatArr(), 0, 1, 3))}) {
    kernel_testing::RecordingGraphics axes;
    empty.paint(axes, 0, 0, 140, 100);
    // Entries 0 and 1 are the axes and 6 to 9 the arrow heads; the ticks at 2 to 5 are left out
    // because they need a count scale.
    std::vector<std::string> axesOnly(expected.begin(), expected.begin() + 2);
    axesOnly.insert(axesOnly.end(), expected.begin() + 6, expected.begin() + 10);
    EXPECT_EQ(axes.calls, axesOnly);
  }
}

}  // namespace
