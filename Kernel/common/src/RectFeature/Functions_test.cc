/*
 * Checks the table, window, append and stump functions against slow direct computations and small
 * cases worked out by hand. The table tests sum pixels one by one and compare every entry, then
 * undo the table to recover the image. The overlap tests follow the ids or values that travel with
 * each window, which shows the order that removal leaves behind. The stump tests compare the
 * histogram sweep with stated results and with a search over all useful thresholds.
 */
#include "Kernel/common/src/RectFeature/Functions.h"

#include "Kernel/common/src/RectFeature/ClassRegistry.h"

#include <cmath>
#include <random>
#include <vector>

#include "Kernel/common/src/RectFeature/testing/Fixtures.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using erf_testing::randomImage;
using kernel_testing::errorText;

eim_ByteImage flatImage(int32 wA, int32 hA, uint8 valueA) {
  eim_ByteImage image;
  image.size(wA, hA);
  image.init(valueA);
  return image;
}

// The integral image by summing every pixel at or above-left of (x, y).
template <class F>
std::vector<int64> bruteIntegral(int32 wA, int32 hA, F pixelA) {
  // The sums are kept in 64 bits and recomputed from scratch for each entry, so they share no step
  // with the code under test. The cost grows with the square of the pixel count, which is why the
  // images stay small.
  std::vector<int64> out(size_t(wA) * hA);
  for (int32 y = 0; y < hA; ++y) {
    for (int32 x = 0; x < wA; ++x) {
      int64 s = 0;
      for (int32 j = 0; j <= y; ++j) {
        for (int32 i = 0; i <= x; ++i) s += pixelA(i, j);
      }
      out[x + size_t(y) * wA] = s;
    }
  }
  return out;
}

std::vector<int64> values(const eim_IntImage& imageA) {
  // Entries are widened as signed values, so a comparison with the brute-force sums holds only
  // while these stay below 2^31.
  return std::vector<int64>(imageA.pixels(),
                            imageA.pixels() + imageA.width() * imageA.height());
}

TEST(IntegralImageTest, PlainSquaredAndPaddedMatchBruteForce) {
  // Widths below 16 use only the plain loop, 37 adds a five-pixel tail to two 16-pixel blocks, and
  // 48 is three blocks without a tail. Single rows and columns exercise the missing row above and
  // the edge clamping.
  struct Case {
    int32 w, h, bx, by;
  } cases[] = {{1, 1, 0, 0}, {7, 5, 0, 0}, {5, 9, 2, 3},
               {1, 6, 4, 0}, {6, 1, 0, 2}, {13, 11, 1, 1}, {37, 9, 2, 1},
               {48, 3, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " border " << c.bx
                                    << "," << c.by);
    // The seed depends only on the size, so a failing case can be repeated.
    eim_ByteImage image = randomImage(c.w, c.h, uint32(c.w * 31 + c.h));
    const uint8* p = image.pixels();
    auto pixel = [&](int32 x, int32 y) { return int64(p[x + y * c.w]); };
    eim_IntImage plain, squares, padded;
    erf_integrate(image, plain);
    EXPECT_EQ(values(plain), bruteIntegral(c.w, c.h, pixel));
    // The overload with squares fills the plain table again, so that table is compared a second
    // time.
    erf_integrate(image, plain, squares);
    EXPECT_EQ(values(plain), bruteIntegral(c.w, c.h, pixel));
    EXPECT_EQ(values(squares), bruteIntegral(c.w, c.h, [&](int32 x, int32 y) {
                return (pixel(x, y) * pixel(x, y) + 8) >> 4;
              }));
    erf_integrate(image, padded, c.bx, c.by);
    int32 pw = c.w + 2 * c.bx, ph = c.h + 2 * c.by;
    ASSERT_EQ(padded.width(), pw);
    ASSERT_EQ(padded.height(), ph);
    // Clamping each lookup stands in for building the padded image, so the expected sums do not
    // depend on how the padding is stored.
    EXPECT_EQ(values(padded), bruteIntegral(pw, ph, [&](int32 x, int32 y) {
                int32 sx = std::min(std::max(x - c.bx, 0), c.w - 1);
                int32 sy = std::min(std::max(y - c.by, 0), c.h - 1);
                return pixel(sx, sy);
              }));
    eim_ByteImage back;
    // Taking differences of the table must return the very image it was built from.
    erf_difference(plain, back);
    EXPECT_TRUE(back.samePixels(image));
  }
}

TEST(IntegralImageTest, SmallAndEmptyImages) {
  eim_IntImage padded;
  // One pixel with a border of 1 becomes a 3 x 3 image of 200s, so entry (x, y) is 200 (x + 1)(y +
  // 1), up to 1800.
  erf_integrate(flatImage(1, 1, 200), padded, 1, 1);
  EXPECT_EQ(values(padded), (std::vector<int64>{200, 400, 600, 400, 800, 1200,
                                                600, 1200, 1800}));
  // No pixels: the padded output is all zeros, the plain one empty.
  for (auto size : {std::pair<int32, int32>{0, 4}, {4, 0}}) {
    eim_ByteImage empty = flatImage(size.first, size.second, 0);
    erf_integrate(empty, padded, 2, 1);
    // The borders still count without pixels: 0 x 4 becomes 4 x 6 and 4 x 0 becomes 8 x 2. The
    // table is reused from the earlier calls, so its old sums must not show through.
    EXPECT_EQ(padded.width(), size.first + 4);
    EXPECT_EQ(padded.height(), size.second + 2);
    EXPECT_EQ(values(padded),
              std::vector<int64>(size_t(padded.width()) * padded.height(), 0));
    eim_IntImage plain;
    erf_integrate(empty, plain);
    EXPECT_EQ(plain.width(), size.first);
    EXPECT_EQ(plain.height(), size.second);
  }
  EXPECT_NE(errorText([&] { erf_integrate(flatImage(2, 2, 1), padded, -1, 0); }),
            "no error");
}

TEST(IntegralImageTest, SumsWrapInThirtyTwoBits) {
  // 2^31 / 255 pixels of 255 overflow a signed sum; the table keeps the low
  // 32 bits, so box sums (differences) stay right.
  eim_ByteImage image = flatImage(4096, 2100, 255);
  eim_IntImage ii;
  erf_integrate(image, ii);
  // The sum is 8,601,600 x 255 = 2,193,408,000, above 2^31 but below 2^32, so the entry is
  // negative as stored and right once read as unsigned.
  uint32 last = uint32(ii.pixels()[4096 * 2100 - 1]);
  EXPECT_EQ(last, uint32(uint64(255) * 4096 * 2100));
}

TEST(ContrastTest, FlatBoxesAndTheSquaresRounding) {
  // Squares of 4 and 8 are stored exactly as 1 and 4, so their variance is exactly 0, and only the
  // added 0.001 remains.
  for (uint8 v : {0, 1, 4, 8}) {
    eim_IntImage ii, sq;
    erf_integrate(flatImage(6, 6, v), ii, sq);
    // A flat box of 1 has rounded squares 0: its variance is clamped to 0.
    EXPECT_FLOAT_EQ(erf_contrast(ii, sq, 0, 0, 4, 5), 0.001f) << int(v);
    // Equal x corners make an empty box, which returns plain 0 without the 0.001.
    EXPECT_EQ(erf_contrast(ii, sq, 2, 0, 2, 5), 0.0f);
  }
  // Rows 0, 200, 0: the box (0, 0, 1, 2) covers column 1 of rows 1 and 2,
  // the values 200 and 0, deviation 100.
  eim_ByteImage image = flatImage(2, 3, 0);
  // In an image two pixels wide, indices 2 and 3 are the whole of row 1.
  image.pixels()[2] = image.pixels()[3] = 200;
  eim_IntImage ii, sq;
  erf_integrate(image, ii, sq);
  EXPECT_FLOAT_EQ(erf_contrast(ii, sq, 0, 0, 1, 2), 100.001f);
  // Boxes outside the tables are refused, not read.
  EXPECT_NE(errorText([&] { erf_contrast(ii, sq, 0, 0, 2, 2); }), "no error");
  EXPECT_NE(errorText([&] { erf_contrast(ii, sq, -1, 0, 1, 2); }), "no error");
}

TEST(WindowGeometryTest, ConversionsAndOverlaps) {
  // The half of 5 is 2, so the centre lies 2 x 2 = 4 pixels from the corner on both axes.
  ets_Float3DVec rds = erf_convertRdsVec(ets_Float3DVec(10, 20, 2), 5, 5);
  EXPECT_EQ(rds, ets_Float3DVec(14, 24, 2));
  EXPECT_EQ(erf_convertUlsVec(rds, 5, 5), ets_Float3DVec(10, 20, 2));
  // Doubling the image halves the scale; the translation is taken off at
  // the new scale.
  ets_Float2DAlt alt(ets_Float2DVec(4, 6), ets_Float2DMat(2, 0, 0, 2));
  EXPECT_EQ(erf_convertUlsVec(ets_Float3DVec(10, 20, 2), alt),
            ets_Float3DVec(6, 14, 1));
  // A determinant of 0 must leave the scale at 2 instead of dividing by zero; the translation is
  // still subtracted, 10 - 1 x 2 = 8.
  ets_Float2DAlt flat(ets_Float2DVec(1, 1), ets_Float2DMat(0, 0, 0, 0));
  EXPECT_EQ(erf_convertUlsVec(ets_Float3DVec(10, 20, 2), flat),
            ets_Float3DVec(8, 18, 2));

  struct Case {
    ets_Float3DVec a, b;
    float overlap;
  } cases[] = {
      {{0, 0, 1}, {0, 0, 1}, 1.0f},      // identical
      {{2, 2, 1}, {0, 0, 2}, 1.0f},      // inside a larger window
      {{10, 0, 1}, {0, 0, 1}, 0.0f},     // touching along an edge
      {{5, 5, 1}, {0, 0, 1}, 0.25f},     // a quarter
      {{30, 30, 1}, {0, 0, 1}, 0.0f},    // apart
  };
  for (const Case& c : cases) {
    // Both argument orders must agree, since the common area is divided by the smaller window
    // whichever comes first. The centre form has to give the same ratio after its conversion back.
    EXPECT_FLOAT_EQ(erf_overlapUls(c.a, c.b, 10, 10), c.overlap);
    EXPECT_FLOAT_EQ(erf_overlapUls(c.b, c.a, 10, 10), c.overlap);
    EXPECT_FLOAT_EQ(erf_overlapRds(erf_convertRdsVec(c.a, 10, 10),
                                   erf_convertRdsVec(c.b, 10, 10), 10, 10),
                    c.overlap);
  }
}

TEST(WindowGeometryTest, OverlapRemoval) {
  // The two arrays are sized separately so that a case can also give them unequal lengths, as the
  // last one here does.
  auto arrays = [](std::vector<ets_Float3DVec> ulsA, std::vector<float> actA,
                   ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA) {
    ulsArrA.size(int32(ulsA.size()), false);
    actArrA.size(int32(actA.size()), false);
    for (size_t i = 0; i < ulsA.size(); ++i) ulsArrA[int32(i)] = ulsA[i];
    for (size_t i = 0; i < actA.size(); ++i) actArrA[int32(i)] = actA[i];
  };
  ets_Float3DVecArr uls;
  ebs_FloatArr act;
  ebs_IntArr ids = kernel_testing::make<ebs_IntArr>({10, 11, 12});
  arrays({{0, 0, 1}, {1, 1, 1}, {50, 50, 1}}, {0.9f, 0.8f, 0.7f}, uls, act);
  // The first two windows share 9 x 9 of 100 pixels, more than half. The weaker one at index 1
  // goes and the last window fills its slot, so id 12 follows id 10.
  ASSERT_EQ(erf_removeOverlaps(0.5f, 10, 10, uls, act, ids), 2);
  EXPECT_EQ(uls[0], ets_Float3DVec(0, 0, 1));
  EXPECT_EQ(uls[1], ets_Float3DVec(50, 50, 1));
  EXPECT_EQ(kernel_testing::values(act), (std::vector<float>{0.9f, 0.7f}));
  EXPECT_EQ(kernel_testing::values(ids), (std::vector<int32>{10, 12}));

  // Equal activities: the window of higher index survives; a stronger later
  // window removes an earlier one, whose place the last window takes.
  ebs_FloatArr values = kernel_testing::make<ebs_FloatArr>({1, 2, 3});
  arrays({{0, 0, 1}, {1, 1, 1}, {50, 50, 1}}, {0.5f, 0.5f, 0.1f}, uls, act);
  // The tie removes index 0, and the last window moves there with its value 3, which explains the
  // order 3, 2.
  ASSERT_EQ(erf_removeOverlaps(0.5f, 10, 10, uls, act, values), 2);
  EXPECT_EQ(uls[0], ets_Float3DVec(50, 50, 1));
  EXPECT_EQ(uls[1], ets_Float3DVec(1, 1, 1));
  EXPECT_EQ(kernel_testing::values(values), (std::vector<float>{3, 2}));

  // Overlap 0 keeps only windows that touch no stronger one; 1 keeps all.
  arrays({{0, 0, 1}, {9, 9, 1}, {40, 0, 1}}, {0.2f, 0.3f, 0.1f}, uls, act);
  // The windows at 0 and 9 share a single pixel, 0.01 of their area. A limit of 1 removes nothing,
  // so the next call can use the same arrays; a limit of 0 then drops the weaker of the pair.
  EXPECT_EQ(erf_removeOverlaps(1.0f, 10, 10, uls, act), 3);
  EXPECT_EQ(erf_removeOverlaps(0.0f, 10, 10, uls, act), 2);

  arrays({{0, 0, 1}, {1, 1, 1}}, {0.9f}, uls, act);
  EXPECT_EQ(errorText([&] { erf_removeOverlaps(0.5f, 10, 10, uls, act); }),
            "ert_RangeError int32 erf_removeOverlaps( float overlapA, int32 "
            "widthA, int32 heightA, ets_Float3DVecArr& ulsArrA, ebs_FloatArr& "
            "actArrA ): parallel arrays of 2, 1 and 1 entries");
}

TEST(WindowGeometryTest, ExtractPatchSamplesTheWindow) {
  eim_ByteImage image = randomImage(20, 16, 7);
  // With an integer corner and scale 2 each sample falls on a whole pixel, so values can be
  // compared exactly. The farthest, (11, 10), is still inside the 20 x 16 image.
  eim_ByteImage patch = erf_extractPatch(image, ets_Float3DVec(3, 4, 2), 5, 4);
  ASSERT_EQ(patch.width(), 5);
  ASSERT_EQ(patch.height(), 4);
  for (int32 v = 0; v < 4; ++v) {
    for (int32 u = 0; u < 5; ++u) {
      EXPECT_EQ(patch.pixels()[u + 5 * v],
                image.pixels()[(3 + 2 * u) + 20 * (4 + 2 * v)]);
    }
  }
}

TEST(AppendTest, AllocationDoublesAndObjectArraysDropTheExactFlag) {
  erf_init();
  ebs_FloatArr floats;
  erf_add(floats, 1.0f);
  EXPECT_EQ(floats.allocatedSize(), 1);
  // Three more elements take the allocation from 1 through 2 to 4, which is exactly full, so the
  // next append must double it to 8.
  erf_add(floats, kernel_testing::make<ebs_FloatArr>({2, 3, 4}));
  EXPECT_EQ(floats.allocatedSize(), 4);
  erf_add(floats, 5.0f);
  EXPECT_EQ(floats.allocatedSize(), 8);
  EXPECT_EQ(kernel_testing::values(floats),
            (std::vector<float>{1, 2, 3, 4, 5}));
  ets_Float3DVecArr vecs;
  for (int32 i = 0; i < 5; ++i) erf_add(vecs, ets_Float3DVec(float(i), 0, 1));
  EXPECT_EQ(vecs.allocatedSize(), 8);
  EXPECT_EQ(vecs[4], ets_Float3DVec(4, 0, 1));
  ebs_ObjectArr objects;
  objects.shrink(true);
  std::string error = errorText([&] {
    erf_add(objects, ebs_IntArr());
    // Appending the array to itself must stop after the one object it held at the start, giving a
    // size of 2.
    erf_add(objects, objects);
  });
  EXPECT_EQ(error, "no error");
  EXPECT_FALSE(objects.shrink());
  EXPECT_EQ(objects.size(), 2);
}

TEST(StumpTest, WeightsAndTheBestStump) {
  ebs_FloatArr targets = kernel_testing::make<ebs_FloatArr>({1, -1, -1, 1, -1});
  ebs_FloatArr weights;
  erf_createWeights(targets, weights);
  // Each class shares a total of 0.5: two positives get 0.25 each and three negatives a sixth
  // each.
  EXPECT_EQ(kernel_testing::values(weights),
            (std::vector<float>{0.25f, 0.5f / 3, 0.5f / 3, 0.25f, 0.5f / 3}));

  struct Case {
    std::vector<float> targets, values;
    float error, sign, threshold;
  } cases[] = {
      {{1, -1}, {0.5f, -0.5f}, 0.0f, 1.0f, -0.5f},
      {{-1, 1}, {0.5f, -0.5f}, 0.0f, -1.0f, 0.5f},
      // Nothing separates equal values: the lighter class is the error.
      {{1, 1, -1}, {0.2f, 0.2f, 0.2f}, 0.5f, -1.0f, 1.0f},
      // A value far above 1 falls into the last bin, not the first.
      {{1, -1}, {6.0f, 0.9f}, 0.0f, 1.0f, 0.9f},
      // Below -1: the first bin.
      {{-1, 1}, {-7.0f, 0.0f}, 0.0f, 1.0f, -1.0f},
  };
  for (const Case& c : cases) {
    ebs_FloatArr t, v, w;
    // The fixed arrays start empty in every round, so no sample of an earlier case stays in the
    // sums.
    for (float x : c.targets) t.add(x);
    for (float x : c.values) v.add(x);
    erf_createWeights(t, w);
    erf_SgnThr stump;
    EXPECT_FLOAT_EQ(erf_err(t, v, w, &stump), c.error);
    // The expected sign and threshold also fix which of several perfect stumps is chosen: for 0.5
    // against -0.5 any threshold between them works, but the sweep keeps the lowest bin, that of
    // -0.5.
    EXPECT_EQ(stump.signE, c.sign);
    EXPECT_FLOAT_EQ(stump.thresholdE, c.threshold);
    // Without a place for the stump the same error must still be returned.
    EXPECT_FLOAT_EQ(erf_err(t, v, w, nullptr), c.error);
  }

  // Sign +1, threshold 0: the positives at or below 0 and the negatives
  // above it.
  ebs_FloatArr t = kernel_testing::make<ebs_FloatArr>({1, 1, -1, -1});
  ebs_FloatArr v = kernel_testing::make<ebs_FloatArr>({0.0f, 0.3f, 0.1f, -0.2f});
  ebs_FloatArr w = kernel_testing::make<ebs_FloatArr>({0.1f, 0.2f, 0.3f, 0.4f});
  // The positive at 0.0 is not strictly above the threshold and costs 0.1; the negative at 0.1 is
  // above it and costs 0.3.
  EXPECT_FLOAT_EQ(erf_err(t, v, w, erf_SgnThr{1.0f, 0.0f}), 0.4f);
  ebs_FloatArr shortArr = kernel_testing::make<ebs_FloatArr>({0.1f});
  // One array at a time is too short, the values here and the weights below, so both length checks
  // and both overloads are covered.
  EXPECT_NE(errorText([&] { erf_err(t, shortArr, w, nullptr); }), "no error");
  EXPECT_NE(errorText([&] { erf_err(t, v, shortArr, erf_SgnThr()); }),
            "no error");
}

TEST(StumpTest, TheSweepFindsTheSmallestErrorOfAnyThreshold) {
  // Values on eighths are bin centres and exact floats, so the stump found
  // can be checked against every threshold between them.
  std::mt19937 rng(3);
  for (int round = 0; round < 20; ++round) {
    ebs_FloatArr t, v, w;
    for (int i = 0; i < 60; ++i) {
      bool positive = (rng() & 1) != 0;
      t.add(positive ? 1.0f : -1.0f);
      // Positives are shifted up by one eighth, so the classes lean apart but still overlap and
      // the best error is usually not 0. The values run from -1 to 1.
      int32 eighths = int32(rng() % 16) + (positive ? 1 : 0);
      v.add(float(eighths) / 8.0f - 1.0f);
    }
    erf_createWeights(t, w);
    erf_SgnThr stump;
    float best = erf_err(t, v, w, &stump);
    float bruteBest = 1.0f;
    // The extra 1/16 puts thresholds halfway between possible values. They run from -17/16 to
    // 17/16, so the stumps that call everything positive or everything negative are included.
    for (int32 j = -1; j <= 16; ++j) {
      float thr = float(j) / 8.0f - 1.0f + 1.0f / 16.0f;
      for (float sign : {1.0f, -1.0f}) {
        // The threshold is multiplied by the sign because the stump scales the value first; with
        // sign -1 this calls values below thr positive.
        bruteBest = std::min(
            bruteBest, erf_err(t, v, w, erf_SgnThr{sign, sign * thr}));
      }
    }
    // The sweep and the direct count add the weights in different orders, so float rounding allows
    // only near equality.
    EXPECT_NEAR(best, bruteBest, 1e-5) << round;
    // A reverse stump's threshold is the boundary bin's own value, which
    // the stump then calls negative; a forward one reaches its error.
    if (stump.signE > 0) {
      EXPECT_NEAR(erf_err(t, v, w, stump), best, 1e-5) << round;
    }
  }
}

}  // namespace
