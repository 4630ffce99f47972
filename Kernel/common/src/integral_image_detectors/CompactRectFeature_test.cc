/*
 * These tests check the packed integer rectangle feature against the floating-point feature it is
 * packed from. Exact cases pin down single entries of dataE by index, while the broader ones build
 * random 8 x 6 features, pack them and compare scores, turned forms and stored text. Direct
 * changes to a feature's arrays are followed by invalidate() before the feature is packed. Fixed
 * seeds keep the random cases repeatable, and comparing the stored text stands in for a
 * field-by-field comparison.
 */
#include "Kernel/common/src/integral_image_detectors/CompactRectFeature.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/integral_image_detectors/Functions.h"
#include "Kernel/common/src/integral_image_detectors/testing/Rects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using vpf_testing::arr;
using vpf_testing::rect;

class CompactRectFeatureTest : public ::testing::Test {
 protected:
  void SetUp() override { vpf_init(); }
};

// A random 8 x 6 feature of nA classifiers with T = 4, each a real stage
// unless markerA says which ones carry the marker.
vpf_RectFeature randomFeature(std::mt19937& rngA, int32 nA, float maxWeightA,
                              const std::vector<bool>& markerA = {}) {
  // The window is 8 wide and 6 high with 4 table values per classifier. Draws are reduced with %
  // because the raw mt19937 sequence is fixed by the standard, whereas the results of the
  // library's distributions are not. Adding or reordering a draw changes each later value and so
  // the features the tests see.
  vpf_RectFeature f;
  f.init(8, 6, 4);
  std::vector<float> rej;
  float cumulative = 0.0f;
  for (int32 k = 0; k < nA; ++k) {
    std::vector<int16> idx;
    std::vector<float> wgt;
    const int32 rects = 1 + int32(rngA() % 3);
    for (int32 m = 0; m < rects; ++m) {
      const int32 r1 = int32(rngA() % 6), c1 = int32(rngA() % 8);
      // The second corner lies at least one row and one column beyond the first, so no rectangle
      // is empty. With r1 = 5 the only choice is r2 = 6, the bottom edge.
      const int32 r2 = r1 + 1 + int32(rngA() % (6 - r1));
      const int32 c2 = c1 + 1 + int32(rngA() % (8 - c1));
      // Corners index a summed-area table, which has one column more than the window, hence the
      // stride of 9 for a width of 8.
      for (int16 e : rect(9, r1, c1, r2, c2)) idx.push_back(e);
      wgt.push_back((float(int32(rngA() % 201)) / 100.0f - 1.0f) * maxWeightA);
    }
    std::vector<float> table;
    for (int32 i = 0; i < 4; ++i) {
      // Table values run from -0.8 to 1.19, so a running total can fall as well as rise.
      table.push_back(float(int32(rngA() % 200)) / 100.0f - 0.8f);
    }
    f.add(rects, arr<ebs_ShortArr>(idx), arr<ebs_FloatArr>(wgt),
          float(int32(rngA() % 5)) - 2.0f, arr<ebs_FloatArr>(table));
    cumulative += 0.1f;
    // Classifiers beyond the end of markerA count as real stages, so the default empty list marks
    // none.
    const bool marker = k < int32(markerA.size()) && markerA[k];
    // Real thresholds climb by 0.1 per classifier, from -1.7 at the first to -1.0 at the eighth. A
    // marker of -1e20 lies far below what the tables can sum to and so ends no stage.
    rej.push_back(marker ? -1e20f : cumulative - 1.8f);
  }
  // The thresholds are set directly on the array, so the consistency mark has to be dropped
  // afterwards.
  f.rejArrE = arr<ebs_FloatArr>(rej);
  f.invalidate();
  return f;
}

TEST_F(CompactRectFeatureTest, PackingScalesWeightsOffsetsAndTables) {
  vpf_RectFeature f;
  f.init(4, 4, 2);
  // Corners are indices into a table of stride 5 for the window of width 4. The third rectangle,
  // 0, 4, 5, 9, is thus the full top row: x = 0, y = 0, w = 4, h = 1.
  f.add(3,
        arr<ebs_ShortArr>(
            std::vector<int16>{0, 2, 10, 12, 2, 4, 12, 14, 0, 4, 5, 9}),
        arr<ebs_FloatArr>(std::vector<float>{40, -40, 10}), 0.5f,
        arr<ebs_FloatArr>(std::vector<float>{-2, 3}));
  f.rejArrE = arr<ebs_FloatArr>(std::vector<float>{1});
  f.invalidate();
  vpf_CompactRectFeature c(f);
  // e, S, n, r, then (x, y, w, h, weight) three times, offset, table.
  ASSERT_EQ(c.dataE.size(), 2 + 1 + (5 * 3 + 2 + 2));
  // The largest weight, 40, is brought down to 31 * 1024 = 31744, and e grows by the same ratio:
  // 16384 * 40 / 31 rounds to 21141. The weight 10 becomes 31744 / 4 = 7936.
  EXPECT_EQ(c.dataE[0], 21141);
  EXPECT_EQ(c.dataE[8], 31744);
  EXPECT_EQ(c.dataE[13], -31744);
  EXPECT_EQ(c.dataE[18], 7936);
  EXPECT_EQ(c.dataE[19], 0);  // 0.5 * 1024 - 512
  // Folded table -3, 2 (minus the threshold 1): -3 becomes -32000.
  EXPECT_EQ(c.dataE[20], -32000);
  // The scale is 32000 / 3, so 2 becomes 21333. actAdjustE holds the inverse, which turns integer
  // totals back into activities.
  EXPECT_EQ(c.dataE[21], 21333);
  EXPECT_FLOAT_EQ(c.actAdjustE, 3.0f / 32000.0f);

  // Weights up to 31 keep w * 1024 and e = 16384.
  f.wgtArrE = arr<ebs_FloatArr>(std::vector<float>{31, -2, 0.5f});
  f.invalidate();
  c = f;
  EXPECT_EQ(c.dataE[0], 16384);
  EXPECT_EQ(c.dataE[8], 31744);
  EXPECT_EQ(c.dataE[13], -2048);
  EXPECT_EQ(c.dataE[18], 512);

  // An offset of 40 is out of range; the target stays as it was.
  const std::string before = kernel_testing::text(c);
  // 40 * 1024 - 512 = 40448 exceeds the int16 maximum of 32767.
  f.thrArrE[0] = 40.0f;
  f.invalidate();
  EXPECT_EQ(errorText([&] { c = f; }),
            "ert_Error vpf_CompactRectFeature& vpf_CompactRectFeature::"
            "operator=( const vpf_RectFeature& rectFeatureA ):threshold "
            "(40448.000000) out of range");
  EXPECT_EQ(kernel_testing::text(c), before);

  // An all-zero table packs with scale 1.
  f.thrArrE[0] = 0.0f;
  // Both table values equal the threshold 1, so folding leaves only zeros and there is no largest
  // value to divide by.
  f.actArrE = arr<ebs_FloatArr>(std::vector<float>{1, 1});
  f.invalidate();
  c = f;
  EXPECT_EQ(c.actAdjustE, 1.0f);
  EXPECT_EQ(c.dataE[20], 0);
}

TEST_F(CompactRectFeatureTest, StagesEndAtRealThresholdsOnly) {
  // Real thresholds only at classifiers 2 and 5 of 0 .. 6: two stages of
  // three, classifier 6 dropped.
  std::mt19937 rng(3);
  const vpf_RectFeature f =
      randomFeature(rng, 7, 2.0f, {true, true, false, true, true, false, true});
  const vpf_CompactRectFeature c(f);
  EXPECT_EQ(c.dataE[1], 2);
  EXPECT_EQ(c.dataE[2], 3);
  // Two entries for e and S, then one classifier count for each of the two stages.
  int32 length = 2 + 2;
  // Each classifier takes five entries per rectangle, four table values, its rectangle count and
  // its offset.
  for (int32 k = 0; k < 6; ++k) length += 5 * f.cntArrE[k] + 4 + 2;
  EXPECT_EQ(c.dataE.size(), length);
}

TEST_F(CompactRectFeatureTest, AgreesWithTheRectangleFeatureUpToQuantisation) {
  // Weights small enough that the binning values stay within the tables'
  // range, as trained features keep them (larger ones overflow the 32-bit
  // fixed point, which wraps).
  std::mt19937 rng(11);
  const vpf_RectFeature f = randomFeature(rng, 8, 0.05f);
  const vpf_CompactRectFeature c(f);
  int32 same = 0, accepted = 0, trials = 200;
  std::vector<uint8> image(20 * 16);
  // The summed-area table has one extra row and column, so the 20 x 16 image needs 21 x 17
  // entries.
  std::vector<uint32> table(21 * 17);
  for (int32 trial = 0; trial < trials; ++trial) {
    for (uint8& p : image) p = uint8(rng() % 256);
    vpf_createIntegralPatch(image.data(), 20, 20, 16, table.data());
    // x is at most 11 and y at most 9, so the 8 x 6 window ends by column 19 and row 15, inside
    // the image.
    const int32 x = int32(rng() % 12), y = int32(rng() % 10);
    float avg = 0, invDev = 0;
    vpf_windowStats(image.data() + y * 20 + x, 20, 8, 6, avg, invDev);
    ASSERT_LE(invDev, 1.0f);
    // The same window corner is addressed with stride 21 here and with stride 20 in the image.
    const uint32* at = table.data() + y * 21 + x;
    const float exact = f.activity(at, 21, invDev);
    const float packed = c.activity(at, 21, invDev);
    accepted += exact >= 0;
    if (exact < 0 || packed < 0) {
      // A rejection has to give the identical value in both forms. If only one form rejects, the
      // signs differ and the trial counts as a mismatch.
      same += exact == packed;
    } else {
      same += std::fabs(exact - packed) < 0.05f;
    }
  }
  // Rounding may tip a total that lies close to a threshold, so 20 of the 200 trials may differ.
  EXPECT_GE(same, trials * 9 / 10);
  // Both outcomes were compared.
  EXPECT_GT(accepted, trials / 5);
  EXPECT_LT(accepted, trials * 4 / 5);
}

// Turning the packed form must give the same stored text as turning the rectangle feature and then
// packing it. The 8 x 6 window is not square, so a quarter turn that failed to swap width and
// height would show.
TEST_F(CompactRectFeatureTest, TurnsMatchThePackedTurnedFeature) {
  std::mt19937 rng(5);
  const vpf_RectFeature f = randomFeature(rng, 5, 3.0f);
  const vpf_CompactRectFeature c(f);
  struct Case {
    const char* name;
    // Pointers to the base class methods still dispatch virtually, so one table of cases drives
    // both feature classes.
    void (vpf_Feature::*turn)();
  } cases[] = {{"right", &vpf_Feature::rotateRight90},
               {"left", &vpf_Feature::rotateLeft90},
               {"mirror x", &vpf_Feature::mirrorX},
               {"mirror y", &vpf_Feature::mirrorY}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    vpf_RectFeature turnedRect = f;
    (turnedRect.*t.turn)();
    vpf_CompactRectFeature turned = c;
    (turned.*t.turn)();
    EXPECT_EQ(kernel_testing::text(turned),
              kernel_testing::text(vpf_CompactRectFeature(turnedRect)));
  }
  // Two equal mirrorings cancel, as do a right and a left turn, so the text must return to exactly
  // that of c, including the order of the rectangles.
  vpf_CompactRectFeature back = c;
  back.mirrorX();
  back.mirrorX();
  back.rotateRight90();
  back.rotateLeft90();
  EXPECT_EQ(kernel_testing::text(back), kernel_testing::text(c));
}

TEST_F(CompactRectFeatureTest, RefusalsAndStoredForms) {
  vpf_CompactRectFeature empty;
  EXPECT_EQ(errorText([&] { empty.mirrorY(); }),
            "ert_Error void vpf_CompactRectFeature::mirrorY():\nFeature is "
            "empty");
  const uint8 patch[64] = {};
  EXPECT_EQ(errorText([&] { empty.activity(patch, 8, 0.0f, 1.0f); }),
            "ert_Error float vpf_CompactRectFeature::activity( const uint8* "
            "patchA,\tint32 imageWidthA, float avgA, float invDevA ) "
            "const:\nfunction is not available");

  std::mt19937 rng(9);
  const vpf_CompactRectFeature c(randomFeature(rng, 3, 1.0f));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const std::string stored = kernel_testing::text(c, kind);
    EXPECT_EQ(
        kernel_testing::text(
            kernel_testing::readText<vpf_CompactRectFeature>(stored, kind),
            kind),
        stored);
  }
  // A rectangle reaching out of the window, and a count running past the
  // data, are refused on reading.
  for (int32 field : {4, 3}) {
    vpf_CompactRectFeature bad = c;
    // Entry 4 is the first rectangle's x, and 8 is already the right edge of the window. Entry 3
    // is the first classifier's rectangle count; 300 rectangles would need 1500 entries, while
    // three classifiers of at most three rectangles fill no more than 68.
    bad.dataE[field] = field == 4 ? 8 : 300;
    const std::string text = kernel_testing::text(bad);
    vpf_CompactRectFeature kept = c;
    kernel_testing::ByteInStream in(text, esm_IO_ASCII);
    EXPECT_NE(errorText([&] { kept.read(in); }), "no error") << field;
    // The failed read must leave the target with its earlier contents.
    EXPECT_EQ(kernel_testing::text(kept), kernel_testing::text(c));
  }
}

}  // namespace
