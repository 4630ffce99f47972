/*
 * Checks the numeric helpers and the detection filters on inputs small enough to work out by hand.
 * Images come from one builder and detections from a small set of parallel lists, which the
 * filters shorten in place. Output buffers are often filled with other values beforehand, so a
 * result that was never written shows up. The refusal tests also confirm that the lists were left
 * untouched.
 */
#include "Kernel/common/src/integral_image_detectors/Functions.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// A single value fills the whole image; otherwise valuesA must hold one value per pixel, row by
// row.
eim_FloatImage image(int32 widthA, int32 heightA,
                     const std::vector<float>& valuesA) {
  eim_FloatImage out;
  out.size(widthA, heightA);
  for (int32 i = 0; i < out.size(); ++i) {
    out.pixels()[i] = valuesA.size() == 1 ? valuesA[0] : valuesA[i];
  }
  return out;
}

TEST(IntegralImageFunctionsTest, LogitIsOddBoundedAndFiniteEverywhere) {
  EXPECT_EQ(vpf_logit(0.0), 0.0);
  // The function equals tanh(x / 2), which gives an independent reference value.
  EXPECT_DOUBLE_EQ(vpf_logit(1.0), std::tanh(0.5));
  // Positive and negative arguments take different branches, so this also checks that the two
  // agree.
  for (double x : {0.25, 3.0, 40.0})
    EXPECT_DOUBLE_EQ(vpf_logit(-x), -vpf_logit(x));
  // Large enough for a plain exp(x) to overflow; the result must still be exactly 1.
  EXPECT_EQ(vpf_logit(1000.0), 1.0);
  EXPECT_EQ(vpf_logit(-1000.0), -1.0);
  EXPECT_EQ(vpf_logit(std::numeric_limits<double>::infinity()), 1.0);
}

TEST(IntegralImageFunctionsTest, NormalizeAndToneDown) {
  eim_FloatImage flat = image(4, 4, {7.0f});
  vpf_normalize(flat);
  EXPECT_TRUE(flat.samePixels(image(4, 4, {0.0f})));

  // Mean 3 and variance 12.5 - 9 = 3.5, so the pixels become about -1.07, -0.53, 0 and 1.60.
  eim_FloatImage ramp = image(2, 2, {1, 2, 3, 6});
  vpf_normalize(ramp);
  float sum = 0, squares = 0;
  for (int32 i = 0; i < 4; ++i) {
    sum += ramp.pixels()[i];
    squares += ramp.pixels()[i] * ramp.pixels()[i];
  }
  EXPECT_NEAR(sum, 0.0f, 1e-5f);
  EXPECT_NEAR(squares / 4, 1.0f, 1e-5f);

  // 16 x 16: centre (8, 8), r0 = 6. A constant image stays; otherwise the
  // centre keeps its value, a pixel at r0 is half pixel, half mean, and a
  // corner keeps less than 1 % of its spike.
  eim_FloatImage constant = image(16, 16, {3.0f});
  vpf_radialToneDown(constant);
  EXPECT_TRUE(constant.samePixels(image(16, 16, {3.0f})));
  eim_FloatImage spots = image(16, 16, {0.0f});
  spots.pixels()[8 * 16 + 8] = 256.0f;  // centre
  spots.pixels()[8 * 16 + 2] = 256.0f;  // r = 6
  spots.pixels()[0] = 256.0f;           // corner
  // The fade uses the mean of the image before any change: three spikes of 256 over 256 pixels,
  // which is 3.
  const float mean = 3 * 256.0f / 256;
  vpf_radialToneDown(spots);
  // At the centre g is 1 / (exp(-6) + 1), about 0.9975, so the spike drops to about 255.4, within
  // the tolerance.
  EXPECT_NEAR(spots.pixels()[8 * 16 + 8], 256.0f, 1.0f);
  EXPECT_FLOAT_EQ(spots.pixels()[8 * 16 + 2], (256.0f + mean) / 2);
  // The corner is about 11.3 from the centre, which leaves g near 0.005 and the pixel near 4.2,
  // between the mean 3 and the bound 5.56.
  EXPECT_GT(spots.pixels()[0], mean);
  EXPECT_LT(spots.pixels()[0], mean + 0.01f * 256.0f);
}

TEST(IntegralImageFunctionsTest, FourierPatchKeepsTheUpperHalfOfTheSpectrum) {
  std::vector<unsigned char> patch(64);
  for (int32 i = 0; i < 64; ++i)
    patch[i] = static_cast<unsigned char>(i * 37 % 251);
  egc_FFT2D fft;
  eim_FloatImage work, out;
  vpf_createForierPatch(patch.data(), 8, 8, fft, work, out);
  EXPECT_EQ(out.width(), 8);
  EXPECT_EQ(out.height(), 4);

  eim_FloatImage expectedWork =
      image(8, 8, std::vector<float>(patch.begin(), patch.end()));
  vpf_radialToneDown(expectedWork);
  vpf_normalize(expectedWork);
  // The work image is left holding the toned down, normalised patch, which is what the transform
  // was given.
  EXPECT_TRUE(work.samePixels(expectedWork));
  eim_FloatImage full;
  fft.transformFwd(expectedWork, full);
  // Exact equality is fair, since both sides go through the same steps. The 32 values are the
  // first 4 rows of 8.
  for (int32 i = 0; i < 32; ++i)
    EXPECT_EQ(out.pixels()[i], full.pixels()[i]) << i;

  // The transform's own refusal of a non-square patch passes through.
  EXPECT_NE(errorText([&] {
              vpf_createForierPatch(patch.data(), 8, 4, fft, work, out);
            }),
            "no error");
}

TEST(IntegralImageFunctionsTest, IntegralPatchSumsAboveAndLeft) {
  const unsigned char one = 200;
  // Filled with 9 so that the zero row and column must really be written by the call.
  unsigned int table1[4] = {9, 9, 9, 9};
  vpf_createIntegralPatch(&one, 1, 1, 1, table1);
  EXPECT_EQ(std::vector<unsigned int>(table1, table1 + 4),
            (std::vector<unsigned int>{0, 0, 0, 200}));

  // 3 x 2 inside rows of 5 bytes; the bytes past the width are not read.
  const unsigned char rows[10] = {1, 2, 3, 99, 99, 4, 5, 6, 99, 99};
  std::vector<unsigned int> table(12, 7);
  vpf_createIntegralPatch(rows, 5, 3, 2, table.data());
  // Each entry sums the pixels above and to the left: 12 = 1 + 2 + 4 + 5, and 21 is the whole
  // patch. A 99 read by mistake would show in the totals.
  EXPECT_EQ(table, (std::vector<unsigned int>{0, 0, 0, 0,  //
                                              0, 1, 3, 6,  //
                                              0, 5, 12, 21}));
}

// One detection is one index across all four lists. add() lengthens them together, which keeps
// them fit for the filters' length checks.
struct Lists {
  ets_Float3DVecArr pos;
  ebs_FloatArr act;
  ebs_IntArr label;
  ebs_IntArr hit;
  void add(float xA, float yA, float sA, float actA, int32 labelA, int32 hitA) {
    const int32 n = pos.size();
    pos.size(n + 1, true);
    // The third component scales the base window: with a 10 x 10 base, scale 4 covers 40 x 40.
    pos[n] = ets_Float3DVec(xA, yA, sA);
    act.add(actA);
    label.add(labelA);
    hit.add(hitA);
  }
  std::vector<float> acts() const {
    return std::vector<float>(act.arrPtrE, act.arrPtrE + act.size());
  }
  std::vector<int32> hits() const {
    return std::vector<int32>(hit.arrPtrE, hit.arrPtrE + hit.size());
  }
};

TEST(IntegralImageFunctionsTest, OverlapRemoval) {
  // Base window 10 x 10.
  struct Case {
    const char* name;
    float limit;
    std::vector<std::vector<float>> entries;  // x, y, s, act, label, hits
    std::vector<float> acts;
    std::vector<int32> hits;
  } cases[] = {
      {"limit 1 changes nothing",
       1.0f,
       {{0, 0, 1, 1, 0, 1}, {0, 0, 1, 5, 0, 2}},
       {1, 5},
       {1, 2}},
      {"60 % overlap: the stronger keeps both hits",
       0.5f,
       {{0, 0, 1, 1, 0, 1}, {4, 0, 1, 5, 0, 2}},
       {5},
       {3}},
      {"touching windows both stay",
       0.5f,
       {{0, 0, 1, 1, 0, 1}, {10, 0, 1, 5, 0, 2}},
       {5, 1},
       {2, 1}},
      {"one detection", 0.5f, {{3, 3, 2, 4, 0, 6}}, {4}, {6}},
      {"small inside large goes at any limit below 1",
       0.99f,
       {{0, 0, 4, 2, 0, 1}, {5, 5, 1, 3, 0, 4}},
       {3},
       {5}},
      {"equal activities: the first stays",
       0.5f,
       {{0, 0, 1, 2, 0, 1}, {1, 0, 1, 2, 0, 4}},
       {2},
       {5}},
      {"strongest first, apart ones kept",
       0.3f,
       {{0, 0, 1, 1, 0, 1},
        {50, 0, 1, 9, 0, 1},
        {1, 1, 1, 4, 0, 1},
        {100, 0, 1, 3, 0, 1}},
       {9, 4, 3},
       {1, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lists l;
    for (const auto& e : c.entries) {
      l.add(e[0], e[1], e[2], e[3], int32(e[4]), int32(e[5]));
    }
    // The overload without labels is called, so the label list keeps its full length and is not
    // checked.
    EXPECT_EQ(vpf_removeOverlaps(c.limit, 10, 10, l.pos, l.act, l.hit),
              int32(c.acts.size()));
    EXPECT_EQ(l.acts(), c.acts);
    EXPECT_EQ(l.hits(), c.hits);
    EXPECT_EQ(l.pos.size(), int32(c.acts.size()));
  }
}

TEST(IntegralImageFunctionsTest, LabelledOverlapRemovalMergesHitsByFlag) {
  // Both weaker windows overlap the first by 90 %, so they go whatever the flag says and one entry
  // remains. Only the hits differ: 2 + 4 = 6 from the same label, or 2 + 4 + 7 = 13 with the other
  // label merged in.
  for (bool merge : {false, true}) {
    SCOPED_TRACE(merge);
    Lists l;
    l.add(0, 0, 1, 5, 1, 2);
    l.add(1, 0, 1, 3, 2, 7);  // other label, overlapping
    l.add(0, 1, 1, 2, 1, 4);  // same label, overlapping
    EXPECT_EQ(
        vpf_removeOverlaps(0.5f, 10, 10, l.pos, l.act, l.label, l.hit, merge),
        1);
    EXPECT_EQ(l.hits(), (std::vector<int32>{merge ? 13 : 6}));
    EXPECT_EQ(l.label.size(), 1);
    EXPECT_EQ(l.label[0], 1);
  }
}

TEST(IntegralImageFunctionsTest, FiltersRefuseArraysOfAnotherLength) {
  Lists l;
  l.add(0, 0, 1, 5, 1, 2);
  l.add(0, 0, 1, 3, 1, 2);
  // Shortens the hits alone, so the lists no longer match.
  l.hit.size(1, true);
  EXPECT_EQ(
      errorText([&] { vpf_removeOverlaps(0.5f, 10, 10, l.pos, l.act, l.hit); }),
      "ert_Error int32 vpf_removeOverlaps( float overlapA, int widthA, "
      "int heightA, ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA, "
      "ebs_IntArr& hitArrA ):\nhitArrA has 1 entries for 2 detections");
  EXPECT_EQ(l.acts(), (std::vector<float>{5, 3}));
  // This filter takes the hit list as its measure, so here the two positions do not fit the single
  // hit.
  EXPECT_NE(errorText([&] {
              vpf_removeBelowHitLimit(0, l.pos, l.act, l.label, l.hit);
            }),
            "no error");
  EXPECT_EQ(l.pos.size(), 2);
}

TEST(IntegralImageFunctionsTest, HitLimitKeepsEntriesInOrder) {
  Lists l;
  const int32 hits[] = {3, -1, 0, 5, 1};
  // Position, activity and label all encode the index, so each surviving entry shows where it came
  // from.
  for (int32 i = 0; i < 5; ++i)
    l.add(float(i), 0, 1, float(10 * i), i, hits[i]);
  // The first filter works on a copy, so the second call starts again from all five entries.
  Lists all = l;
  // Zero hits meet a limit of 0; only the entry with -1 is dropped.
  EXPECT_EQ(vpf_removeBelowHitLimit(0, all.pos, all.act, all.hit), 4);
  EXPECT_EQ(all.acts(), (std::vector<float>{0, 20, 30, 40}));
  EXPECT_EQ(all.hits(), (std::vector<int32>{3, 0, 5, 1}));

  EXPECT_EQ(vpf_removeBelowHitLimit(3, l.pos, l.act, l.label, l.hit), 2);
  EXPECT_EQ(l.hits(), (std::vector<int32>{3, 5}));
  // The second survivor was entry 3. Its label and position must have moved along with its hits.
  EXPECT_EQ(l.label[1], 3);
  EXPECT_EQ(l.pos[1].xE, 3.0f);
}

}  // namespace
