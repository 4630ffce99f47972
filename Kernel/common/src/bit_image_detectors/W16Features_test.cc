/*
 * Checks both dense kinds by scoring patches twice, once through the packed form and once through
 * an oracle that compares each window with the original training pattern. The training data is
 * kept beside the feature because create rearranges it into bit slices; only the weights, offset
 * and factor are taken from the feature. A small case with two nonzero weights pins the levels and
 * scores to numbers, and the remaining tests cover refused arguments, zero weights, and storing
 * and reading.
 */
#include "Kernel/common/src/bit_image_detectors/W16Features.h"

#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// Training data of a feature: one pattern, threshold and weight per unit
// and position.
struct Training {
  ebs_ShortArr patterns;
  ebs_ByteArr thresholds;
  ebs_FloatArr weights;
};

Training randomTraining(std::mt19937& genA, int32 entriesA, int32 bitsA) {
  Training t;
  std::uniform_real_distribution<float> u(-1, 1);
  for (int32 k = 0; k < entriesA; ++k) {
    // Patterns keep only the window's own bits: 9 for 3 x 3, and 16 for 4 x 4, where int16 may
    // turn out negative.
    t.patterns.add(int16(genA() & ((1u << bitsA) - 1)));
    t.thresholds.add(uint8(genA() % 16));
    t.weights.add(u(genA));
  }
  return t;
}

// The score from the window semantics: every window compared pixel by
// pixel with its training pattern; the stored weights of the windows that
// do not match summed.
template <class F>
float oracle(const F& featureA, const Training& trainingA, int32 windowA,
             int32 positionsA, const std::vector<uint32>& patchA) {
  int32 a = 0;
  for (int32 i = 0; i + windowA <= featureA.patchWidthE; ++i) {
    for (int32 p = 0; p < positionsA; ++p) {
      // The same index serves the training data and the stored weights, since build keeps the
      // weights in unit and position order.
      const int32 k = positionsA * i + p;
      const uint32 pattern = uint16(trainingA.patterns[k]);
      int32 d = 0;
      for (int32 c = 0; c < windowA; ++c) {
        for (int32 r = 0; r < windowA; ++r) {
          // The last window ends exactly at row 31, as 29 + 2 and 28 + 3 both give 31, so the
          // shift stays inside the word.
          const uint32 pixel = (patchA[i + c] >> (p + r)) & 1;
          d += pixel != ((pattern >> (windowA * c + r)) & 1);
        }
      }
      // Matching windows add nothing here; their share of the score comes from the offset.
      if (d > trainingA.thresholds[k]) a += featureA.ffcArrE[k];
    }
  }
  return float(a - featureA.sumOffsE) * featureA.activityFactorE;
}

template <class F>
void matchesOracle(std::mt19937& genA, int32 windowA, int32 positionsA) {
  // Seven columns give 5 units of 3 x 3 windows or 4 units of 4 x 4 ones, so the steps from unit
  // to unit are tested too.
  const int32 width = 7;
  const Training t =
      randomTraining(genA, positionsA * (width - windowA + 1), windowA * windowA);
  F feature;
  feature.create(width, 32, t.patterns, t.thresholds, t.weights);
  for (int32 trial = 0; trial < 60; ++trial) {
    std::vector<uint32> patch(width);
    // Sparse, dense and random columns, so that many windows match.
    for (uint32& w : patch) {
      // ANDing three random words leaves about one bit in eight set, and ORing them about seven in
      // eight.
      w = trial % 3 == 0 ? genA() : trial % 3 == 1 ? genA() & genA() & genA()
                                                   : genA() | genA() | genA();
    }
    // The oracle repeats the integer sum and the single float multiplication of activity, so the
    // results must be equal to the last bit.
    ASSERT_EQ(feature.activity(patch.data()),
              oracle(feature, t, windowA, positionsA, patch))
        << trial;
  }
}

class W16FeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override { vbf_init(); }
  std::mt19937 genE{23};
};

TEST_F(W16FeaturesTest, BothKindsEqualTheirOracles) {
  matchesOracle<vbf_W16Dns3x3Ftr>(genE, 3, 30);
  matchesOracle<vbf_W16Dns4x4Ftr>(genE, 4, 29);
}

TEST_F(W16FeaturesTest, TwoWeightedPositions) {
  // One unit; training weights 1 at position 5 and 3 at position 9, both
  // windows expected all clear with threshold 0.
  Training t;
  for (int32 p = 0; p < 30; ++p) {
    t.patterns.add(0);
    t.thresholds.add(0);
    t.weights.add(p == 5 ? 1.0f : p == 9 ? 3.0f : 0.0f);
  }
  vbf_W16Dns3x3Ftr feature;
  feature.create(3, 32, t.patterns, t.thresholds, t.weights);
  // Normalising turns 1 and 3 into 0.25 and 0.75. The larger takes 32767 levels, the smaller a
  // third of that, 10922.33, and both are stored negated.
  EXPECT_EQ(feature.ffcArrE[5], -10922);
  EXPECT_EQ(feature.ffcArrE[9], -32767);
  EXPECT_EQ(feature.sumOffsE, (-10922 - 32767) >> 1);
  EXPECT_FLOAT_EQ(feature.activityFactorE, 2 * 0.75f / 32767);
  // Row 6 lies in the windows at positions 4, 5 and 6, and row 10 in those at 8, 9 and 10; only 5
  // and 9 have a weight. One set pixel is enough to miss at threshold 0.
  const uint32 row6 = 1u << 6, row10 = 1u << 10;  // spoil 5 and 9 alone
  const struct {
    uint32 column;
    float score;
  } cases[] = {{0, 1.0f}, {row6, 0.5f}, {row10, -0.5f}, {row6 | row10, -1.0f}};
  // The score is matched minus missed weight: spoiling row 6 gives 0.75 - 0.25 = 0.5 and spoiling
  // row 10 gives 0.25 - 0.75 = -0.5. The tolerance covers the rounded levels and the halved odd
  // sum.
  for (const auto& c : cases) {
    const uint32 patch[3] = {0, c.column, 0};
    EXPECT_NEAR(feature.activity(patch), c.score, 1e-4) << c.column;
  }
}

TEST_F(W16FeaturesTest, CreateRefusalsAndZeroWeights) {
  // A 4-column patch holds a single unit of 4 x 4 windows, hence 29 entries of 16 pattern bits.
  Training t = randomTraining(genE, 29, 16);
  vbf_W16Dns4x4Ftr feature;
  feature.create(4, 32, t.patterns, t.thresholds, t.weights);
  // This copy is compared with the feature after the three refused calls, to show that they
  // changed neither the weight count nor the factor.
  const vbf_W16Dns4x4Ftr before = feature;
  EXPECT_EQ(feature.sumOffsE, 0);  // the 4 x 4 kind leaves it

  const std::string signature =
      "ert_Error void vbf_W16Dns4x4Ftr::create( int32 patchWidthA, int32 "
      "patchHeightA, const ebs_ShortArr& ptnArrA, const ebs_ByteArr& "
      "thrArrA, const ebs_FloatArr& ffcArrA ):\n";
  EXPECT_EQ(errorText([&] {
              feature.create(4, 31, t.patterns, t.thresholds, t.weights);
            }),
            signature + " patchHeightA must be 32");
  Training high = t;
  high.thresholds[7] = 16;
  EXPECT_EQ(errorText([&] {
              feature.create(4, 32, high.patterns, high.thresholds,
                             high.weights);
            }),
            signature + " threshold > 15 found");
  Training more = t;
  more.weights.add(0.5f);
  EXPECT_EQ(errorText([&] {
              feature.create(4, 32, more.patterns, more.thresholds,
                             more.weights);
            }),
            signature +
                "a 4-column patch needs 29 patterns, thresholds and weights "
                "(29, 29, 30 given)");
  EXPECT_EQ(feature.ffcArrE.size(), before.ffcArrE.size());
  EXPECT_EQ(feature.activityFactorE, before.activityFactorE);

  vbf_W16Dns3x3Ftr three;
  Training zero = randomTraining(genE, 30, 9);
  for (int32 k = 0; k < 30; ++k) zero.weights[k] = 0;
  // An out-of-range threshold must be refused even when all weights are zero and it could not
  // affect a score.
  zero.thresholds[0] = 200;
  EXPECT_NE(errorText([&] {
              three.create(3, 32, zero.patterns, zero.thresholds, zero.weights);
            }).find(" threshold > 15 found"),
            std::string::npos);
  zero.thresholds[0] = 3;
  // With no weight above zero the level value is 0, so the levels, the offset and the factor are
  // all 0 and any patch scores 0, with no division by zero.
  three.create(3, 32, zero.patterns, zero.thresholds, zero.weights);
  EXPECT_EQ(three.activityFactorE, 0.0f);
  EXPECT_EQ(three.ffcArrE[4], 0);
  const uint32 patch[3] = {1, 2, 3};
  EXPECT_EQ(three.activity(patch), 0.0f);
}

TEST_F(W16FeaturesTest, StoredFormsAndReadChecks) {
  // A 4-column patch has two 3 x 3 units, so 2 x 30 = 60 entries.
  const Training t = randomTraining(genE, 60, 9);
  vbf_W16Dns3x3Ftr feature;
  feature.create(4, 32, t.patterns, t.thresholds, t.weights);
  std::vector<uint32> patch(4);
  for (uint32& w : patch) w = genE();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vbf_W16Dns3x3Ftr back = roundTrip(feature, kind);
    // The offset and the weights are integers and must come back exactly in both forms; only the
    // score is allowed a tolerance, for the printed digits of the factor.
    EXPECT_EQ(back.sumOffsE, feature.sumOffsE);
    EXPECT_EQ(back.ffcArrE.size(), 60);
    EXPECT_NEAR(back.activity(patch.data()), feature.activity(patch.data()),
                1e-5);
  }
  EXPECT_NE(text(feature).find("\nsum offs = "), std::string::npos);
  vbf_W16Dns3x3Ftr wider = feature;
  // Width 5 needs 90 weights and 60 are stored, so writing succeeds but reading must refuse.
  wider.patchWidthE = 5;  // a third unit the arrays do not hold
  vbf_W16Dns3x3Ftr target = feature;
  EXPECT_NE(errorText([&] { target = readText<vbf_W16Dns3x3Ftr>(text(wider)); })
                .find("does not score"),
            std::string::npos);
  // The failed read never reaches the assignment, so the target keeps its width.
  EXPECT_EQ(target.patchWidthE, 4);
}

}  // namespace
