/*
 * Checks the cover, full and loose vote features against slow oracles that compare patches pixel
 * by pixel and add a comparison's weight when at most its threshold of pixels differ, or subtract
 * it otherwise. The oracles take their weights from the feature under test, so they check the
 * scoring while separate cases with fixed numbers check how create scales the weights. Other tests
 * cover refused arguments, the stored text and binary forms, and reads of inconsistent data. A
 * fixture runs vbf_init before each test and supplies the random numbers.
 */
#include "Kernel/common/src/bit_image_detectors/VoteFeatures.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// The oracles count differing pixels one row at a time.
int differingRows(uint32 aA, uint32 bA, uint32 maskA = 0xFFFFFFFFu) {
  int d = 0;
  // A row counts when the two bits differ and its mask bit is set. With a = 0110, b = 0011 and
  // mask 0100, rows 0 and 2 differ but only row 2 counts, so d is 1. The default mask counts all
  // 32 rows.
  for (int r = 0; r < 32; ++r) d += ((aA >> r) & 1) != ((bA >> r) & 1) && ((maskA >> r) & 1);
  return d;
}

bool pixel(const std::vector<uint32>& patchA, int xA, int yA) {
  // Rows below the patch read as clear, which lets the loose windows hang over the bottom edge.
  // The row test must come first, because shifting a 32-bit word by 32 or more is undefined.
  return yA < 32 && ((patchA[xA] >> yA) & 1) != 0;
}

// GoogleTest builds a new fixture for each test, so the generator restarts from its seed and a
// test draws the same numbers whichever tests ran before it.
class VoteFeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override { vbf_init(); }
  std::mt19937 genE{17};
  std::vector<uint32> randomPatch(int widthA) {
    std::vector<uint32> patch(widthA);
    for (uint32& w : patch) w = genE();
    return patch;
  }
  ebs_FloatArr randomWeights(int countA) {
    ebs_FloatArr w;
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < countA; ++i) w.add(u(genE));
    return w;
  }
};

TEST_F(VoteFeaturesTest, CoverEqualsItsOracle) {
  const int width = 6, comparisons = 9;
  ebs_IntArr patterns;
  ebs_ShortArr thresholds;
  for (int i = 0; i < width * comparisons; ++i) patterns.add(int32(genE()));
  // Thresholds run from 80 to 109, around the 96 of 6 x 32 = 192 pixels that differ on average
  // between random words, so the trials see both matches and misses.
  for (int i = 0; i < comparisons; ++i) thresholds.add(int16(80 + genE() % 30));
  vbf_CoverFeature feature;
  feature.create(width, 32, patterns, thresholds, randomWeights(comparisons));
  for (int trial = 0; trial < 50; ++trial) {
    const std::vector<uint32> patch = randomPatch(width);
    int32 a = 0;
    for (int i = 0; i < comparisons; ++i) {
      int d = 0;
      for (int k = 0; k < width; ++k) {
        // Patterns lie comparison after comparison, one word per column: with width 6, column 2 of
        // comparison 1 is word 8.
        d += differingRows(uint32(patterns[i * width + k]), patch[k]);
      }
      // The array interleaves thresholds and weights, threshold i at 2 i and its weight at 2 i +
      // 1. Taking the stored integer weight brings the rounding done by create into the oracle as
      // well.
      const int32 weight = feature.tfcArrE[2 * i + 1];
      a += d <= thresholds[i] ? weight : -weight;
    }
    // Exact equality holds because both sides sum integers and multiply by the factor once; a
    // float sum could round differently.
    ASSERT_EQ(feature.activity(patch.data()), a * feature.activityFactorE);
  }
  // Patterns equal to the patch: every comparison matches, threshold 0 too.
  ebs_IntArr same;
  const std::vector<uint32> patch = randomPatch(width);
  for (uint32 w : patch) same.add(int32(w));
  ebs_ShortArr zero;
  zero.add(0);
  ebs_FloatArr one;
  // A single weight of -2 is normalised to magnitude 1, so a match scores -1 and not -2.
  one.add(-2.0f);
  // Calling create again on a used feature replaces its comparisons: only the one just given
  // counts in the next score.
  feature.create(width, 32, same, zero, one);
  EXPECT_FLOAT_EQ(feature.activity(patch.data()), -1.0f);
}

TEST_F(VoteFeaturesTest, CoverWeightUnitsAndRefusals) {
  ebs_IntArr patterns;
  for (int i = 0; i < 6; ++i) patterns.add(0);
  ebs_ShortArr thresholds;
  for (int i = 0; i < 3; ++i) thresholds.add(5);
  ebs_FloatArr weights;
  // The magnitudes already sum to 1, so normalising leaves them alone. The largest, 0.5, becomes
  // 32767 units; 0.25 is 16383.5 units and is stored as 16384.
  for (float w : {0.5f, -0.25f, 0.25f}) weights.add(w);
  vbf_CoverFeature feature;
  feature.create(2, 32, patterns, thresholds, weights);
  EXPECT_EQ(std::vector<int16>(feature.tfcArrE.arrPtrE,
                               feature.tfcArrE.arrPtrE + 6),
            (std::vector<int16>{5, 32767, 5, -16384, 5, 16384}));
  EXPECT_FLOAT_EQ(feature.activityFactorE, 0.5f / 32767);

  // Zero weights: factor and units 0, never 0 / 0.
  ebs_FloatArr zeros;
  for (int i = 0; i < 3; ++i) zeros.add(0);
  feature.create(2, 32, patterns, thresholds, zeros);
  EXPECT_EQ(feature.activityFactorE, 0.0f);
  EXPECT_EQ(feature.tfcArrE[1], 0);
  const uint32 patch[2] = {0, 0};
  EXPECT_EQ(feature.activity(patch), 0.0f);

  const std::string signature =
      "ert_Error void vbf_CoverFeature::create( int32 patchWidthA, int32 "
      "patchHeightA, const ebs_IntArr& ptnArrA, const ebs_ShortArr& "
      "thrArrA, const ebs_FloatArr& wgtArrA ):\n";
  EXPECT_EQ(errorText([&] {
              feature.create(2, 16, patterns, thresholds, weights);
            }),
            "ert_Error void vbf_CoverFeature::create( .... ):\npatchHeightA must be 32");
  // Four weights on a 2-column patch would need 4 thresholds and 8 patterns, while 3 and 6 are
  // given.
  weights.add(0.1f);  // more weights than thresholds
  EXPECT_EQ(errorText([&] {
              feature.create(2, 32, patterns, thresholds, weights);
            }),
            signature +
                "4 weights need as many thresholds (3 given) and 4 x 2 "
                "patterns (6 given)");
  // Six entries are the three pairs of the last accepted create, so the refused calls did not
  // resize the array.
  EXPECT_EQ(feature.tfcArrE.size(), 6);
}

TEST_F(VoteFeaturesTest, FullEqualsItsOracleAndEmptyMasksMatchAll) {
  const int width = 5, comparisons = 7;
  vbf_FullFeature feature;
  feature.patchWidthE = width;
  feature.patchHeightE = 32;
  for (int i = 0; i < 2 * width * comparisons; ++i) {
    feature.mpArrE.add(int32(genE()));
  }
  for (int j = 0; j < comparisons; ++j) {
    // A random mask keeps about 80 of the 160 pixels and half of those differ, so thresholds from
    // 20 to 59 straddle the expected 40.
    feature.thrArrE.add(int16(20 + genE() % 40));
  }
  feature.ffcArrE = randomWeights(comparisons);
  for (int trial = 0; trial < 50; ++trial) {
    const std::vector<uint32> patch = randomPatch(width);
    float s = 0;
    for (int j = 0; j < comparisons; ++j) {
      int d = 0;
      for (int k = 0; k < width; ++k) {
        // Each column has its mask first and its pattern right after it: for comparison 1 and
        // column 2 at width 5 the mask is word 14 and the pattern word 15.
        const int pair = 2 * (j * width + k);
        d += differingRows(uint32(feature.mpArrE[pair + 1]), patch[k],
                           uint32(feature.mpArrE[pair]));
      }
      // The full kind keeps float weights, so the sum is a float one and the check below allows
      // for rounding.
      s += d <= feature.thrArrE[j] ? feature.ffcArrE[j] : -feature.ffcArrE[j];
    }
    ASSERT_FLOAT_EQ(feature.activity(patch.data()), s);
  }
  // Even entries are the masks. With all of them zero no pixel can differ, so d is 0, within every
  // threshold, and the score must be the plain sum of the weights for whatever patch is drawn.
  for (int i = 0; i < feature.mpArrE.size(); i += 2) feature.mpArrE[i] = 0;
  feature.normalize();
  float sum = 0;
  for (int j = 0; j < comparisons; ++j) sum += feature.ffcArrE[j];
  EXPECT_FLOAT_EQ(feature.activity(randomPatch(width).data()), sum);
  // normalize scales the weights so that their magnitudes, not their signed values, sum to 1.
  float l1 = 0;
  for (int j = 0; j < comparisons; ++j) l1 += std::fabs(feature.ffcArrE[j]);
  EXPECT_FLOAT_EQ(l1, 1.0f);
}

// Tests one loose kind on random positions. columnsA must be the window width of F, 1 or 2, since
// it sets both the range of positions and the pixel order the oracle uses.
template <class F>
void looseOracle(std::mt19937& genA, int columnsA) {
  const int width = 8, count = 12;
  ets_Int2DVecArr positions;
  ebs_ByteArr patterns, thresholds;
  ebs_FloatArr weights;
  std::uniform_real_distribution<float> u(-1, 1);
  for (int j = 0; j < count; ++j) {
    ets_Int2DVec p;
    // The last allowed column is 7 for one-column windows and 6 for two-column ones, so no window
    // leaves the patch sideways. Rows go up to 31, so many windows do run past the bottom.
    p.xE = int32(genA() % (width - columnsA + 1));
    p.yE = int32(genA() % 32);
    vbf_add(positions, p);
    patterns.add(uint8(genA()));
    // Thresholds include 8, which matches whatever the 8 pixels are.
    thresholds.add(uint8(genA() % 9));
    weights.add(u(genA));
  }
  F feature;
  feature.create(width, 32, positions, patterns, thresholds, weights);
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<uint32> patch(width);
    for (uint32& w : patch) w = genA();
    int32 a = 0;
    for (int j = 0; j < count; ++j) {
      const int x = positions[j].xE, y = positions[j].yE;
      int d = 0;
      for (int b = 0; b < 8; ++b) {
        // Rows y .. y + 7 of one column, or y .. y + 3 of two.
        const bool bit = columnsA == 1 ? pixel(patch, x, y + b)
                                       : pixel(patch, x + b / 4, y + b % 4);
        d += bit != (((patterns[j] >> b) & 1) != 0);
      }
      // Each position takes three entries in dataE, and the third is its integer weight.
      const int32 weight = feature.dataE[3 * j + 2];
      a += d <= thresholds[j] ? weight : -weight;
    }
    ASSERT_EQ(feature.activity(patch.data()), a * feature.activityFactorE)
        << trial;
  }
}

TEST_F(VoteFeaturesTest, LooseKindsEqualTheirOracles) {
  looseOracle<vbf_Loose1x8Feature>(genE, 1);
  looseOracle<vbf_Loose2x4Feature>(genE, 2);

  // Pattern 0xFF against rows that are all set: d = 0; with one row clear
  // d = 1, and threshold 7 still matches d = 7 while d = 8 misses.
  ets_Int2DVecArr at;
  ets_Int2DVec p;
  p.xE = 1;
  p.yE = 4;
  vbf_add(at, p);
  ebs_ByteArr pattern, threshold;
  pattern.add(0xFF);
  threshold.add(7);
  ebs_FloatArr weight;
  weight.add(1.0f);
  vbf_Loose1x8Feature feature;
  feature.create(2, 32, at, pattern, threshold, weight);
  // 0xFF0 sets rows 4 to 11, the whole window at row 4. 0x10 sets row 4 alone, so the other seven
  // rows differ from the pattern.
  const uint32 all[2] = {0, 0xFF0u}, seven[2] = {0, 0x10u}, none[2] = {0, 0};
  EXPECT_FLOAT_EQ(feature.activity(all), 1.0f);
  EXPECT_FLOAT_EQ(feature.activity(seven), 1.0f);
  EXPECT_FLOAT_EQ(feature.activity(none), -1.0f);

  p.xE = 1;
  at[0] = p;
  // The same position that suits a one-column window is refused here, because a two-column window
  // at column 1 would need column 2 of a patch that has only 0 and 1.
  vbf_Loose2x4Feature wide;
  EXPECT_NE(errorText([&] {
              wide.create(2, 32, at, pattern, threshold, weight);
            }).find("position 0 (1, 4) lies outside the 2-column patch"),
            std::string::npos);
  // Now two thresholds face one position, one pattern and one weight, which gives the 1, 2, 1 in
  // the message.
  threshold.add(1);
  EXPECT_NE(errorText([&] {
              feature.create(2, 32, at, pattern, threshold, weight);
            }).find("1 positions need as many patterns, thresholds and "
                    "weights (1, 2, 1 given)"),
            std::string::npos);
}

TEST_F(VoteFeaturesTest, StoredFormsAndReadChecks) {
  ebs_IntArr patterns;
  for (int i = 0; i < 4; ++i) patterns.add(int32(genE()));
  ebs_ShortArr thresholds;
  thresholds.add(9);
  thresholds.add(11);
  vbf_CoverFeature cover;
  cover.create(2, 32, patterns, thresholds, randomWeights(2));
  ets_Int2DVecArr at;
  ets_Int2DVec p;
  // The window takes columns 2 and 3, the last two of the 4-column patch, and starts at row 30, so
  // two of its four rows lie below the patch. The stored form must accept that.
  p.xE = 2;
  p.yE = 30;
  vbf_add(at, p);
  ebs_ByteArr pattern, threshold;
  pattern.add(0x5A);
  threshold.add(3);
  vbf_Loose2x4Feature loose;
  loose.create(4, 32, at, pattern, threshold, randomWeights(1));
  vbf_FullFeature full;
  // The height is left at its default, which is why the text expected further down shows a patch
  // height of 0.
  full.patchWidthE = 1;
  // A mask of -1 has all 32 bits set, so each row of the single column is compared with pattern 7.
  full.mpArrE.add(-1);
  full.mpArrE.add(7);
  full.thrArrE.add(2);
  full.ffcArrE.add(0.75f);
  const std::vector<uint32> patch = randomPatch(4);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // Text keeps the floats to their printed digits.
    EXPECT_NEAR(roundTrip(cover, kind).activity(patch.data()),
                cover.activity(patch.data()), 1e-5);
    EXPECT_NEAR(roundTrip(loose, kind).activity(patch.data()),
                loose.activity(patch.data()), 1e-5);
    EXPECT_NEAR(roundTrip(full, kind).activity(patch.data()),
                full.activity(patch.data()), 1e-5);
    // This entry is an integer, so it must survive the text form exactly, unlike the scores.
    EXPECT_EQ(roundTrip(loose, kind).dataE[0], loose.dataE[0]);
  }
  // Searching backwards from position 0 can only match at the start, so this tests a prefix: the
  // version line, the labels and their spacing.
  EXPECT_EQ(text(full).rfind("vbf_FullFeature 1.00\npatch width =  1\npatch "
                             "height = 0\nmp arr =       ",
                             0),
            0u);

  // Arrays too short for the comparisons, and positions outside the patch,
  // are refused and leave the feature as it was.
  vbf_CoverFeature shortCover = cover;
  // Two comparisons on two columns need 4 pattern words, and this leaves 3.
  shortCover.ptnArrE.size(3, true);
  vbf_CoverFeature coverTarget = cover;
  EXPECT_NE(errorText([&] {
              // The read fails before the assignment is reached, so the target must still hold its
              // 4 words afterwards.
              coverTarget = readText<vbf_CoverFeature>(text(shortCover));
            }).find("do not score"),
            std::string::npos);
  EXPECT_EQ(coverTarget.ptnArrE.size(), 4);
  vbf_Loose2x4Feature outside = loose;
  outside.patchWidthE = 3;  // column 2 + 1 no longer fits
  vbf_Loose2x4Feature looseTarget = loose;
  EXPECT_NE(errorText([&] {
              looseTarget = readText<vbf_Loose2x4Feature>(text(outside));
            }).find("outside the patch"),
            std::string::npos);
  EXPECT_EQ(looseTarget.patchWidthE, 4);
  vbf_FullFeature fewer = full;
  // The weight stays while its threshold goes, so the two arrays no longer describe the same
  // number of comparisons.
  fewer.thrArrE.size(0, false);
  EXPECT_NE(errorText([&] { readText<vbf_FullFeature>(text(fewer)); })
                .find("do not score"),
            std::string::npos);
}

}  // namespace
