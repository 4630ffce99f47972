/*
 * Compares the bit-parallel scores of the three dense kinds with a slow pixel-by-pixel count over
 * random patches, then checks worked numbers, refusals and stored forms. Training data is either
 * random or set by hand, in the entry order create expects. The oracle takes patterns and
 * thresholds from that data but levels and factor from the feature, so the making of levels is
 * checked separately with hand-set weights. The fixture calls vbf_init before each test and seeds
 * its generator with a constant, which makes failures repeatable.
 */
#include "Kernel/common/src/bit_image_detectors/L06Features.h"

#include <cmath>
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

struct Training {
  ebs_ShortArr patterns;
  ebs_ShortArr thresholds;
  ebs_FloatArr weights;
};

// bitsA is the number of pixels in a window (9 or 16), so no pattern has bits outside it.
// Thresholds stay in 0 .. 15 and weights in 0 .. 0.999, which create accepts.
Training randomTraining(std::mt19937& genA, int32 entriesA, int32 bitsA) {
  Training t;
  for (int32 k = 0; k < entriesA; ++k) {
    t.patterns.add(int16(genA() & ((1u << bitsA) - 1)));
    t.thresholds.add(int16(genA() % 16));
    t.weights.add(float(genA() % 1000) / 1000.0f);
  }
  return t;
}

// The score from the window semantics: each window compared pixel by pixel
// with its training pattern, the levels of the matching windows summed
// (the levels read back from the planes of the feature).
template <class F>
float oracle(const F& featureA, const Training& trainingA, int32 windowA,
             int32 layersA, const std::vector<uint32>& patchA) {
  const int32 positions = 33 - windowA;
  const int32 units = featureA.patchWidthE - windowA + 1;
  // The pattern words, four bias words and six planes: 19 words for 3 x 3, 26 for 4 x 4.
  const int32 blockWords = windowA * windowA + 10;
  uint32 total = 0;
  for (int32 l = 0; l < layersA; ++l) {
    for (int32 i = 0; i < units; ++i) {
      const int32 block = l * units + i;
      for (int32 p = 0; p < positions; ++p) {
        const int32 k = positions * block + p;
        const uint32 pattern = uint16(trainingA.patterns[k]);
        int32 d = 0;
        for (int32 c = 0; c < windowA; ++c) {
          for (int32 r = 0; r < windowA; ++r) {
            d += ((patchA[i + c] >> (p + r)) & 1) !=
                 ((pattern >> (windowA * c + r)) & 1);
          }
        }
        if (d > trainingA.thresholds[k]) continue;
        int32 level = 0;
        for (int32 bit = 0; bit < 6; ++bit) {
          const uint32 plane = uint32(
              featureA.dataArrE[block * blockWords + windowA * windowA + 4 + bit]);
          // The planes run from 32 down to 1, so doubling rebuilds the level: bits 0, 1, 0, 1, 0,
          // 1 give 21.
          level = 2 * level + int32((plane >> p) & 1);
        }
        total += uint32(level);
      }
    }
  }
  return float(total) * featureA.activityFactorE;
}

template <class F>
void matchesOracle(std::mt19937& genA, int32 windowA, int32 layersA) {
  const int32 width = 7;
  const int32 entries = layersA * (33 - windowA) * (width - windowA + 1);
  const Training t = randomTraining(genA, entries, windowA * windowA);
  F feature;
  feature.create(width, 32, t.patterns, t.thresholds, t.weights, nullptr);
  for (int32 trial = 0; trial < 60; ++trial) {
    std::vector<uint32> patch(width);
    for (uint32& w : patch) {
      // Mixed, sparse and dense patches take turns, with about 1/2, 1/8 and 7/8 of the pixels set,
      // to vary the distances to the patterns.
      w = trial % 3 == 0 ? genA() : trial % 3 == 1 ? genA() & genA() & genA()
                                                   : genA() | genA() | genA();
    }
    // Exact equality is right here: both sides multiply the same integer by the same factor.
    ASSERT_EQ(feature.activity(patch.data()),
              oracle(feature, t, windowA, layersA, patch))
        << trial;
  }
}

class L06FeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override { vbf_init(); }
  std::mt19937 genE{29};
};

TEST_F(L06FeaturesTest, AllKindsEqualTheirOracles) {
  matchesOracle<vbf_L06Dns3x3Ftr>(genE, 3, 1);
  matchesOracle<vbf_L06Dns4x4Ftr>(genE, 4, 1);
  matchesOracle<vbf_L06DnsNx4x4Ftr>(genE, 4, 3);
}

// One column of 29 windows with weights 1 and 3, which normalise by 0.25: the result is 2 / 0.25 =
// 8, the largest weight 0.75 becomes level 63, and the offset is -0.5 x 84 x 0.75 / 63 = -0.5.
TEST_F(L06FeaturesTest, LevelsFactorResultAndOffset) {
  Training t;
  for (int32 p = 0; p < 29; ++p) {
    t.patterns.add(0);
    t.thresholds.add(p == 3 ? 15 : 0);
    t.weights.add(p == 2 ? 1.0f : p == 3 ? 3.0f : 0.0f);
  }
  vbf_L06Dns4x4Ftr feature;
  float sumOffs = 0;
  EXPECT_EQ(feature.create(4, 32, t.patterns, t.thresholds, t.weights, &sumOffs),
            8.0f);
  EXPECT_FLOAT_EQ(feature.activityFactorE, 0.75f / 63);
  EXPECT_FLOAT_EQ(sumOffs, -0.5f);
  // A clear patch matches both windows: levels 21 and 63.
  const uint32 clear[4] = {0, 0, 0, 0};
  EXPECT_FLOAT_EQ(feature.activity(clear), 84 * 0.75f / 63);
  // All 16 pixels of window 3 differ: threshold 15 does not save it.
  const uint32 set[4] = {0x78u, 0x78u, 0x78u, 0x78u};  // rows 3 .. 6
  // Window 2 covers rows 2 .. 5 and differs in 12 pixels against a threshold of 0, so it adds
  // nothing either; windows that still match have level 0.
  EXPECT_FLOAT_EQ(feature.activity(set), 0.0f);
  // Three columns hold no 4 x 4 window.
  vbf_L06Dns4x4Ftr narrow;
  narrow.create(3, 32, ebs_ShortArr(), ebs_ShortArr(), ebs_FloatArr(), nullptr);
  EXPECT_EQ(narrow.activity(clear), 0.0f);
}

TEST_F(L06FeaturesTest, LayersAndRefusals) {
  // W = 10: 29 x 7 entries a layer; 609 give 3 layers, 610 still 3.
  for (int32 entries : {609, 610}) {
    const Training t = randomTraining(genE, entries, 16);
    vbf_L06DnsNx4x4Ftr layered;
    layered.create(10, 32, t.patterns, t.thresholds, t.weights, nullptr);
    EXPECT_EQ(layered.layersE, 3) << entries;
    EXPECT_EQ(layered.dataArrE.size(), 26 * 3 * 7);
  }
  // A 3-column patch has a single 3 x 3 column, whose 30 row offsets take exactly these 30
  // entries.
  const Training t = randomTraining(genE, 30, 9);
  vbf_L06Dns3x3Ftr feature;
  feature.create(3, 32, t.patterns, t.thresholds, t.weights, nullptr);
  const vbf_L06Dns3x3Ftr before = feature;
  const std::string signature =
      "ert_Error void vbf_L06Dns3x3Ftr::create( int32 patchWidthA, int32 "
      "patchHeightA, const ebs_ShortArr& ptnArrA, const ebs_ShortArr& "
      "thrArrA, const ebs_FloatArr& ffcArrA, float* sumOffsA ):\n";
  EXPECT_EQ(errorText([&] {
              feature.create(3, 16, t.patterns, t.thresholds, t.weights,
                             nullptr);
            }),
            signature + " patchHeightA must be 32");
  // A negative threshold is refused with the same message as one that is too large.
  for (int16 bad : {16, -1}) {
    Training b = t;
    b.thresholds[4] = bad;
    EXPECT_EQ(errorText([&] {
                feature.create(3, 32, b.patterns, b.thresholds, b.weights,
                               nullptr);
              }),
              signature + " threshold > 15 found")
        << bad;
  }
  Training longer = t;
  longer.weights.add(1.0f);
  EXPECT_EQ(errorText([&] {
              feature.create(3, 32, longer.patterns, longer.thresholds,
                             longer.weights, nullptr);
            }),
            signature +
                "30 patterns, 30 thresholds and 31 weights do not fill the "
                "windows of a 3-column patch");
  // The refused calls above must have left the feature as it was when copied.
  EXPECT_EQ(feature.dataArrE.size(), before.dataArrE.size());
  EXPECT_EQ(feature.activityFactorE, before.activityFactorE);

  Training zero = t;
  for (int32 k = 0; k < 30; ++k) zero.weights[k] = 0;
  // Starts at 1 to show that create writes it. The product 0 x -0.5 is a negative zero, which
  // compares equal to zero of either sign.
  float sumOffs = 1;
  EXPECT_EQ(feature.create(3, 32, zero.patterns, zero.thresholds, zero.weights,
                           &sumOffs),
            2.0f);
  EXPECT_EQ(feature.activityFactorE, 0.0f);
  EXPECT_EQ(sumOffs, -0.0f);
}

TEST_F(L06FeaturesTest, StoredForms) {
  // 29 row offsets x 2 columns x 2 layers, so create must find two layers.
  const Training t = randomTraining(genE, 29 * 2 * 2, 16);
  vbf_L06DnsNx4x4Ftr layered;
  layered.create(5, 32, t.patterns, t.thresholds, t.weights, nullptr);
  ASSERT_EQ(layered.layersE, 2);
  EXPECT_NE(text(layered).find("patch height = 32\nlayers =          2\n"),
            std::string::npos);
  std::vector<uint32> patch(5);
  for (uint32& w : patch) w = genE();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vbf_L06DnsNx4x4Ftr back = roundTrip(layered, kind);
    EXPECT_EQ(back.layersE, 2);
    EXPECT_NEAR(back.activity(patch.data()), layered.activity(patch.data()),
                1e-5);
  }
  vbf_L06DnsNx4x4Ftr more = layered;
  // The text now announces three layers over data for two. Reading throws before the assignment to
  // target takes place, so target keeps its two layers.
  more.layersE = 3;  // a layer the data does not hold
  vbf_L06DnsNx4x4Ftr target = layered;
  EXPECT_NE(errorText([&] {
              target = readText<vbf_L06DnsNx4x4Ftr>(text(more));
            }).find("does not score"),
            std::string::npos);
  EXPECT_EQ(target.layersE, 2);
}

}  // namespace
