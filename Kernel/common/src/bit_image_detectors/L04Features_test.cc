/*
 * Checks the four L04 kinds against plain recomputations that compare pixels one by one, on random
 * patches and training data. The recomputations take the factor from the feature under test, so
 * exact float equality is expected whenever the integer totals agree. Further tests pin the word
 * layout, the values create hands back, the error texts and the stored forms, including reads that
 * must be refused. An empty feature scores 0 until create fills it.
 */
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/bit_image_detectors/Cascade.h"
#include "Kernel/common/src/bit_image_detectors/L04Dns2x2Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L04Dns2x4Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L04Dns3x3Ftr.h"
#include "Kernel/common/src/bit_image_detectors/L04Tld2x4Ftr.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;

class L04FeatureTest : public ::testing::Test {
 protected:
  void SetUp() override { vbf_init(); }
  // The seed is fixed and every test gets a fresh fixture, so each sees the same numbers however
  // the tests are filtered or ordered.
  std::mt19937 rng{17};

  std::vector<uint32> randomPatch(int32 wordsA) {
    std::vector<uint32> patch(static_cast<size_t>(wordsA));
    for (uint32& w : patch) w = rng();
    return patch;
  }
  template <class A>
  A randomBytes(int32 nA, int32 maxA) {
    A arr;
    // Values run from 0 to maxA inclusive, so arguments of 7 and 15 can reach the largest allowed
    // thresholds.
    for (int32 i = 0; i < nA; ++i) arr.add(typename A::Element(rng() % (maxA + 1)));
    return arr;
  }
  ebs_FloatArr randomWeights(int32 nA) {
    ebs_FloatArr w;
    // Never negative, as create of the dense 2 x 4 kind demands; zeros can occur.
    for (int32 i = 0; i < nA; ++i) w.add(float(rng() % 1000) / 997.0f);
    return w;
  }
};

bool pixel(const std::vector<uint32>& patchA, int32 xA, int32 yA) {
  // Rows from 32 on read as 0. The range test comes first because shifting a 32-bit word by 32 or
  // more is undefined.
  return yA < 32 && ((patchA[xA] >> yA) & 1) != 0;
}

// The levels as the training weights define them (the factor from the
// feature under test).
std::vector<int32> levelsOf(const ebs_FloatArr& wA, float factorA) {
  float sum = 0;
  for (int32 i = 0; i < wA.size(); ++i) sum += std::fabs(wA[i]);
  std::vector<int32> q;
  for (int32 i = 0; i < wA.size(); ++i) {
    // Weight 3 out of a sum of 4 with a factor of 0.05 gives 0.75 / 0.05, level 15. Sum and factor
    // must not be 0. The order of the float operations matters, since a value near a half could
    // otherwise round to the neighbouring level.
    q.push_back(int32(std::nearbyint(wA[i] * (1.0f / sum) / factorA)));
  }
  return q;
}

// Dense windows of colsA x rowsA, pattern bit rowsA * c + r, over the
// units and positions of the training arrays.
template <class P>
uint32 denseOracle(const std::vector<uint32>& patchA, int32 widthA, int32 colsA,
                   int32 rowsA, int32 positionsA, const P& ptnA,
                   const ebs_ByteArr& thrA, const std::vector<int32>& levelsA) {
  uint32 total = 0;
  // Gives widthA - colsA + 1 units: 23 for two columns and 22 for three in a patch 24 wide.
  for (int32 i = 0; i + colsA <= widthA; ++i) {
    for (int32 p = 0; p < positionsA; ++p) {
      const int32 cell = positionsA * i + p;
      int32 d = 0;
      for (int32 c = 0; c < colsA; ++c) {
        for (int32 r = 0; r < rowsA; ++r) {
          // Bits run down a column first: in a 3 x 3 window c = 2, r = 1 is bit 7.
          const bool expected = (uint32(ptnA[cell]) >> (rowsA * c + r)) & 1;
          d += pixel(patchA, i + c, p + r) != expected;
        }
      }
      if (d <= thrA[cell]) total += uint32(levelsA[cell]);
    }
  }
  return total;
}

TEST_F(L04FeatureTest, DenseKindsEqualTheCellOracle) {
  const int32 w = 24;
  for (int trial = 0; trial < 20; ++trial) {
    const std::vector<uint32> patch = randomPatch(w);
    vbf_L04Dns2x4Ftr f24;
    const ebs_ByteArr ptn24 = randomBytes<ebs_ByteArr>(29 * (w - 1), 255);
    const ebs_ByteArr thr24 = randomBytes<ebs_ByteArr>(29 * (w - 1), 7);
    const ebs_FloatArr wgt24 = randomWeights(29 * (w - 1));
    f24.create(w, 32, ptn24, thr24, wgt24, nullptr);
    EXPECT_EQ(f24.activity(patch.data()),
              float(denseOracle(patch, w, 2, 4, 29, ptn24, thr24,
                                levelsOf(wgt24, f24.activityFactorE))) *
                  f24.activityFactorE);

    vbf_L04Dns3x3Ftr f33;
    const ebs_ShortArr ptn33 = randomBytes<ebs_ShortArr>(30 * (w - 2), 511);
    const ebs_ByteArr thr33 = randomBytes<ebs_ByteArr>(30 * (w - 2), 15);
    const ebs_FloatArr wgt33 = randomWeights(30 * (w - 2));
    f33.create(w, 32, ptn33, thr33, wgt33);
    EXPECT_EQ(f33.activity(patch.data()),
              float(denseOracle(patch, w, 3, 3, 30, ptn33, thr33,
                                levelsOf(wgt33, f33.activityFactorE))) *
                  f33.activityFactorE);
  }
}

TEST_F(L04FeatureTest, DenseTwoByTwoEqualsTheOracle) {
  // The height is below 32 while the patch words are random in all 32 bits, so a wrong position
  // mask would show as extra matches from rows 20 to 31.
  const int32 w = 10, h = 20;
  for (int trial = 0; trial < 20; ++trial) {
    const std::vector<uint32> patch = randomPatch(w);
    const ebs_ByteArr ptn = randomBytes<ebs_ByteArr>((w - 1) * (h - 1), 15);
    const ebs_FloatArr wgt = randomWeights((w - 1) * (h - 1));
    vbf_L04Dns2x2Ftr f;
    f.create(w, h, ptn, wgt);
    // The shift is the smallest normalised weight, the levels the rest.
    float sum = 0, smallest = 1e9f;
    for (int32 i = 0; i < wgt.size(); ++i) sum += wgt[i];
    // Multiplies by 1 / sum instead of dividing, since the shift is compared exactly and the two
    // can differ in the last bit.
    for (int32 i = 0; i < wgt.size(); ++i) smallest = std::min(smallest, wgt[i] * (1 / sum));
    EXPECT_EQ(f.wShiftE, smallest);
    uint32 matches = 0, total = 0;
    for (int32 i = 0; i + 1 < w; ++i) {
      for (int32 p = 0; p < h - 1; ++p) {
        const int32 b = ptn[(h - 1) * i + p];
        // Pattern bits 0 and 1 are the upper and lower pixel of the left column, bits 2 and 3
        // those of the right.
        const bool all = pixel(patch, i, p) == bool(b & 1) &&
                         pixel(patch, i, p + 1) == bool(b & 2) &&
                         pixel(patch, i + 1, p) == bool(b & 4) &&
                         pixel(patch, i + 1, p + 1) == bool(b & 8);
        if (!all) continue;
        ++matches;
        // Only the part above the shift is quantised; the shift itself is counted through matches.
        total += uint32(std::nearbyint(
            (wgt[(h - 1) * i + p] * (1 / sum) - smallest) / f.activityFactorE));
      }
    }
    EXPECT_EQ(f.activity(patch.data()),
              float(matches) * f.wShiftE + float(total) * f.activityFactorE);
  }
  // All-equal weights: the shift alone, no 0 / 0.
  vbf_L04Dns2x2Ftr equal;
  ebs_FloatArr same;
  for (int32 i = 0; i < 9; ++i) same.add(2.0f);
  // A 4 x 4 patch has 3 units of 3 positions, hence 9 cells. Each weight normalises to 2 / 18 = 1
  // / 9 and leaves nothing above the shift.
  equal.create(4, 4, ebs_ByteArr(randomBytes<ebs_ByteArr>(9, 15)), same);
  EXPECT_EQ(equal.activityFactorE, 0.0f);
  EXPECT_FLOAT_EQ(equal.wShiftE, 1.0f / 9);
  for (int32 i = 0; i < 3; ++i) EXPECT_EQ(equal.dataArrE[8 * i + 4], 0);
}

TEST_F(L04FeatureTest, TiledEqualsTheOracle) {
  for (int trial = 0; trial < 20; ++trial) {
    const std::vector<uint32> patch = randomPatch(20);
    const ebs_ByteArr ptn = randomBytes<ebs_ByteArr>(64, 255);
    const ebs_ByteArr thr = randomBytes<ebs_ByteArr>(64, 7);
    const ebs_FloatArr wgt = randomWeights(64);
    vbf_L04Tld2x4Ftr f;
    f.create(16, 32, ptn, thr, wgt, nullptr);
    // These stay in training order, 8s + g within a group, while create moves them to bit order 4g
    // + s; equal scores confirm the reordering.
    const std::vector<int32> q = levelsOf(wgt, f.activityFactorE);
    uint32 total = 0;
    for (int32 v = 0; v < 2; ++v) {
      for (int32 s = 0; s < 4; ++s) {
        for (int32 g = 0; g < 8; ++g) {
          const int32 cell = 32 * v + 8 * s + g;
          int32 d = 0;
          for (int32 r = 0; r < 4; ++r) {
            // The low four pattern bits are the left column, the high four the right, each from
            // the top row down.
            d += pixel(patch, 8 * v + 2 * s, 4 * g + r) != bool((ptn[cell] >> r) & 1);
            d += pixel(patch, 8 * v + 2 * s + 1, 4 * g + r) !=
                 bool((ptn[cell] >> (4 + r)) & 1);
          }
          if (d <= thr[cell]) total += uint32(q[cell]);
        }
      }
    }
    EXPECT_EQ(f.activity(patch.data()), float(total) * f.activityFactorE);
  }
}

TEST_F(L04FeatureTest, CreateLayoutAndWeights) {
  const int32 cells = 29 * 3;  // W = 4: three units
  ebs_ByteArr ptn, thr;
  ebs_FloatArr wgt;
  for (int32 i = 0; i < cells; ++i) {
    ptn.add(0);
    thr.add(0);
    wgt.add(0.0f);
  }
  thr[5] = 2;
  wgt[0] = 1;
  wgt[7] = 3;
  vbf_L04Dns2x4Ftr f;
  float sumOffs = 0;
  // Twice the weight sum 1 + 3.
  EXPECT_EQ(f.create(4, 32, ptn, thr, wgt, &sumOffs), 8.0f);
  EXPECT_EQ((uint32(f.dataArrE[9]) >> 4) & 15, 5u);  // bias 7 - 2
  // The largest normalised weight, 0.75, is level 15, and 0.75 / 15 = 0.05; the other, 0.25,
  // becomes level 5.
  EXPECT_FLOAT_EQ(f.activityFactorE, 0.05f);
  // Level 5 = 0101 at position 0: the planes of 4 and 1.
  EXPECT_EQ(uint32(f.dataArrE[12]) & 1, 0u);
  EXPECT_EQ(uint32(f.dataArrE[13]) & 1, 1u);
  EXPECT_EQ(uint32(f.dataArrE[14]) & 1, 0u);
  EXPECT_EQ(uint32(f.dataArrE[15]) & 1, 1u);
  // Weight 3 is level 15, so position 7 is set in all four planes.
  for (int32 k = 12; k < 16; ++k) EXPECT_EQ((uint32(f.dataArrE[k]) >> 7) & 1, 1u);
  EXPECT_FLOAT_EQ(sumOffs, -0.5f);
  // A 3x3 threshold of 2 puts 13 into the same place of the second bias word.
  vbf_L04Dns3x3Ftr f33;
  ebs_ShortArr ptn33;
  ebs_ByteArr thr33;
  ebs_FloatArr wgt33;
  for (int32 i = 0; i < 30; ++i) {
    ptn33.add(0);
    thr33.add(i == 5 ? 2 : 0);
    wgt33.add(1.0f);
  }
  f33.create(3, 32, ptn33, thr33, wgt33);
  EXPECT_EQ((uint32(f33.dataArrE[10]) >> 4) & 15, 13u);
  // The top nibble of this word gets no threshold and keeps the complement of 0.
  EXPECT_EQ(uint32(f33.dataArrE[11]) >> 28, 15u);  // no position 30

  const std::string dense24 =
      "void vbf_L04Dns2x4Ftr::create( int32 patchWidthA, int32 patchHeightA, "
      "const ebs_ByteArr& ptnArrA, const ebs_ByteArr& thrArrA, const "
      "ebs_FloatArr& ffcArrA ):\n";
  // The failing calls run on a copy, so f stays as the reference for the unchanged state.
  vbf_L04Dns2x4Ftr kept(f);
  EXPECT_EQ(errorText([&] { kept.create(4, 31, ptn, thr, wgt, nullptr); }),
            "ert_Error " + dense24 + "patchHeightA must be 32");
  ebs_ByteArr shortThr = thr;
  shortThr.size(cells - 1, true);
  EXPECT_EQ(errorText([&] { kept.create(4, 32, ptn, shortThr, wgt, nullptr); }),
            "ert_Error " + dense24 + "87 patterns, 86 thresholds and 87 weights "
                                     "for 87 cells");
  // A short array is refused before any field changes: width, word count and factor are still
  // those of f.
  EXPECT_EQ(kept.patchWidth(), 4);
  EXPECT_EQ(kept.dataArrE.size(), f.dataArrE.size());
  EXPECT_EQ(kept.activityFactorE, f.activityFactorE);
  thr[3] = 8;
  EXPECT_EQ(errorText([&] { kept.create(4, 32, ptn, thr, wgt, nullptr); }),
            "ert_Error " + dense24 + "threshold >= 8 found");
  thr[3] = 0;
  wgt[2] = -0.01f;
  EXPECT_EQ(errorText([&] { kept.create(4, 32, ptn, thr, wgt, nullptr); }),
            "ert_Error " + dense24 + "Weights must be all positive");
  thr33[4] = 16;
  EXPECT_EQ(errorText([&] { f33.create(3, 32, ptn33, thr33, wgt33); }),
            "ert_Error void vbf_L04Dns3x3Ftr::create( .... ):\n threshold > 15 "
            "found");
  // The width is tested before the array lengths, so the 87-entry arrays play no part here.
  EXPECT_NE(errorText([&] {
              vbf_L04Tld2x4Ftr().create(12, 32, ptn, thr, wgt, nullptr);
            }).find("patchWidthA must be a multiple of 8"),
            std::string::npos);
  // Zero weights: factor 0, every level 0, and 2 comes back.
  ebs_FloatArr zeros;
  for (int32 i = 0; i < cells; ++i) zeros.add(0.0f);
  thr[3] = 0;
  EXPECT_EQ(kept.create(4, 32, ptn, thr, zeros, nullptr), 2.0f);
  EXPECT_EQ(kept.activityFactorE, 0.0f);
  EXPECT_EQ(kept.dataArrE[12], 0);
}

TEST_F(L04FeatureTest, ScaffoldAndStoredForms) {
  const std::vector<uint32> patch = randomPatch(32);
  vbf_L04Dns2x4Ftr f;
  EXPECT_EQ(f.activity(patch.data()), 0.0f);
  EXPECT_EQ(f.patchWidth(), 0);
  f.create(24, 32, randomBytes<ebs_ByteArr>(29 * 23, 255),
           randomBytes<ebs_ByteArr>(29 * 23, 7), randomWeights(29 * 23), nullptr);
  const float a = f.activity(patch.data());
  f.free();
  EXPECT_EQ(f.activity(patch.data()), a);
  // A filled 2 x 4 feature equals an empty 3 x 3 one, so this comparison ignores both kind and
  // data.
  EXPECT_TRUE(f == vbf_L04Dns3x3Ftr());
  EXPECT_EQ(errorText([&] { f = vbf_Cascade(); }),
            "ert_Error ebs_Object& vbf_L04Dns2x4Ftr::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'vbf_Cascade&' into "
            "'vbf_L04Dns2x4Ftr&'");
  const vbf_L04Dns2x4Ftr back = roundTrip(f, esm_IO_BINARY);
  EXPECT_EQ(back.activity(patch.data()), a);
  const std::string text = kernel_testing::text(f);
  EXPECT_EQ(text.find("vbf_L04Dns2x4Ftr 1.00\npatch width =  24\npatch height "
                      "= 32\ndata arr =        ebs_IntArr "),
            0u);
  // Decimal text may round the factor, so the score gets a relative tolerance; the binary form
  // above must match exactly.
  EXPECT_NEAR(roundTrip(f, esm_IO_ASCII).activity(patch.data()), a, 1e-5f * a);

  vbf_L04Dns2x2Ftr two;
  two.create(6, 8, randomBytes<ebs_ByteArr>(35, 15), randomWeights(35));
  const std::string twoText = kernel_testing::text(two);
  EXPECT_NE(twoText.find("\npatch width =     6\n"), std::string::npos);
  // The shift is this kind's extra field, and the equal score below needs it to survive the round
  // trip.
  EXPECT_NE(twoText.find("\nw shift =  "), std::string::npos);
  EXPECT_EQ(roundTrip(two, esm_IO_BINARY).activity(patch.data()),
            two.activity(patch.data()));

  // Sizes that scoring relies on are checked when read; newer data is
  // refused.
  for (const std::string& bad :
       {std::string(text).replace(text.find("height = 32"), 11, "height = 33"),
        std::string(text).replace(text.find("width =  24"), 11, "width =  40"),
        std::string(text).replace(text.find("width =  24"), 11,
                                  "width =  687865872"),
        std::string(text).replace(text.find("1.00"), 4, "1.01")}) {
    // Each reader starts as a copy of f, so finding the old score afterwards shows that a refused
    // read left it usable. Width 40, for example, would need 16 * 39 = 624 words where the data
    // holds 16 * 23 = 368.
    vbf_L04Dns2x4Ftr reader(f);
    EXPECT_NE(errorText([&] {
                kernel_testing::ByteInStream in(bad, esm_IO_ASCII);
                reader.read(in);
              }),
              "no error");
    EXPECT_EQ(reader.activity(patch.data()), a);
  }
  f.rawInit();
  EXPECT_EQ(f.patchWidth(), 0);
  EXPECT_EQ(f.activity(patch.data()), 0.0f);
}

}  // namespace
