/*
 * Tests the comparison sets against independent models: brute-force pixel sums for activities,
 * hand-mirrored sets for the mirror codes, and literal texts for stored forms and errors.
 * Activities read integral images, so test images pass through integral(), while bruteActivity
 * sums the same pixels directly. Random sets come from fixed seeds, so a failure repeats.
 */
#include "Kernel/common/src/RectFeature/DbfSet.h"

#include <functional>
#include <random>
#include <vector>

#include "Kernel/common/src/RectFeature/ClassRegistry.h"
#include "Kernel/common/src/RectFeature/DbfCentipede.h"
#include "Kernel/common/src/RectFeature/Functions.h"
#include "Kernel/common/src/RectFeature/ScanParam.h"
#include "Kernel/common/src/RectFeature/testing/Fixtures.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using erf_testing::randomImage;
using kernel_testing::errorText;
using kernel_testing::make;
using kernel_testing::text;

class DbfSetTest : public ::testing::Test {
 protected:
  // Runs before each test, but after the first call erf_init returns at once.
  void SetUp() override { erf_init(); }
};

eim_IntImage integral(const eim_ByteImage& imageA) {
  eim_IntImage ii;
  erf_integrate(imageA, ii);
  return ii;
}

// The set's activity summed from the pixels themselves: boxes (x0, y0, x1,
// y1) cover x0 < x <= x1, y0 < y <= y1 of the window at (wxA, wyA), means in
// the 24-bit fixed point of the tables, scale 1.
float bruteActivity(const eim_ByteImage& imageA, int32 wxA, int32 wyA,
                    const erf_DbfSet& setA) {
  // Sums one box, leaving out column x0 and row y0, then multiplies by a 24-bit reciprocal of the
  // area and drops 24 bits. Four pixels of 10 sum to 40, and 40 x 4194303 shifted down gives 9,
  // not 10, so the model has to round just as the tables do.
  auto mean = [&](const int32* rA) {
    uint32 sum = 0;
    for (int32 y = rA[1] + 1; y <= rA[3]; ++y) {
      for (int32 x = rA[0] + 1; x <= rA[2]; ++x) {
        sum += imageA.pixels()[(wxA + x) + imageA.width() * (wyA + y)];
      }
    }
    uint32 area = uint32((rA[2] - rA[0]) * (rA[3] - rA[1]));
    // The product fits 32 bits: a sum of at most 255 x area times at most 0xFFFFFF / area cannot
    // exceed 255 x 0xFFFFFF. An empty box gets factor 0 instead of a division by zero.
    return (sum * (area == 0 ? 0u : 0xFFFFFFu / area)) >> 24;
  };
  float sum = 0.0f;
  for (int32 i = 0; i < setA.size(); ++i) {
    uint32 a = mean(setA.rctArrE.arrPtrE + 8 * i);
    uint32 b = mean(setA.rctArrE.arrPtrE + 8 * i + 4);
    // A tie adds nothing. The weights are the normalised ones, so with positive weights the total
    // stays within -1 to 1.
    sum += a == b ? 0.0f : (a > b ? setA.ffcArrE[i] : -setA.ffcArrE[i]);
  }
  return sum;
}

// A set of nA random comparisons in a wA x hA patch.
erf_DbfSet randomSet(int32 wA, int32 hA, int32 nA, uint32 seedA) {
  std::mt19937 rng(seedA);
  erf_DbfSet set;
  // The patch size has to be set before the first add, which throws without it.
  set.patchWidthE = wA;
  set.patchHeightE = hA;
  for (int32 i = 0; i < nA; ++i) {
    ebs_IntArr rect;
    for (int32 b = 0; b < 2; ++b) {
      // x0 runs from 0 to wA - 2 and x1 from x0 + 1 to wA - 1, so no box is empty and every corner
      // lies inside the patch. With wA = 12 and x0 = 10 the modulus is 1 and x1 can only be 11.
      // Both patch sides must be at least 2, or the first modulus would be zero.
      int32 x0 = int32(rng() % (wA - 1)), y0 = int32(rng() % (hA - 1));
      int32 x1 = x0 + 1 + int32(rng() % (wA - 1 - x0));
      int32 y1 = y0 + 1 + int32(rng() % (hA - 1 - y0));
      for (int32 v : {x0, y0, x1, y1}) rect.add(v);
    }
    // Weights are 1 to 5, so their sum is positive when they are normalised.
    set.add(rect, float(1 + rng() % 5));
  }
  return set;
}

TEST_F(DbfSetTest, RegistryAndDefaultTexts) {
  // Row 6 is a placeholder and row 1 an abstract interface: the table knows both but cannot create
  // them. 0x1F00E = 126990 is one past the last of the 13 rows and therefore gets a different
  // text.
  EXPECT_EQ(errorText([] { erf_create(0x1F006); }),
            "ert_Error ebs_Object* erf_create( uint32 classIdA ): creation of "
            "class 'erf_NoClass' is disabled or not implemented");
  EXPECT_EQ(errorText([] { erf_create(0x1F001); }),
            "ert_Error ebs_Object* erf_create( uint32 classIdA ): creation of "
            "class 'erf_Feature' is disabled or not implemented");
  EXPECT_EQ(errorText([] { erf_create(0x1F00E); }),
            "ert_Error ebs_Object* erf_create( uint32 classIdA ): cannot "
            "create class of type number '126990' class is not registred");
  erf_DbfSet set;
  // The set overrides neither query, so the interface's default throws, naming the object's own
  // class rather than erf_Feature.
  EXPECT_EQ(errorText([&] { set.refCluster(); }),
            "ert_Error const ege_Cluster2D& erf_Feature::refCluster() "
            "const:\nFunction is not available in erf_DbfSet");
  EXPECT_EQ(errorText([&] { set.refIdArr(); }),
            "ert_Error const ebs_IntArr& erf_Feature::refIdArr() "
            "const:\nFunction is not available in erf_DbfSet");
  EXPECT_EQ(text(erf_ScanParam()),
            "erf_ScanParam erf_ScanParam version = 1.00\n"
            "ref grid base =     0\nmin ref distance =  0\n"
            "max ref distance =  0\nscale step factor = 0\n");
  erf_ScanParam param(0.1f, 20, 200, 1.25f);
  EXPECT_EQ(kernel_testing::roundTrip(param, esm_IO_BINARY).scaleStepFactorE,
            1.25f);
  // A scan parameter is an ebs_Object but not a comparison set, so the converting assignment
  // refuses it.
  EXPECT_EQ(errorText([&] { set = erf_ScanParam(); }),
            "ert_Error ebs_Object& erf_DbfSet::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'erf_ScanParam&' into "
            "'erf_DbfSet&'");
}

TEST_F(DbfSetTest, WeightedVotes) {
  erf_DbfSet set;
  set.patchWidthE = set.patchHeightE = 4;
  set.add(make<ebs_IntArr>({0, 0, 1, 1, 1, 0, 2, 1}), 1);  // (1,1) vs (2,1)
  set.add(make<ebs_IntArr>({0, 1, 1, 2, 1, 1, 2, 2}), 3);  // (1,2) vs (2,2)
  // Weights 1 and 3 are divided by their sum, 4.
  EXPECT_EQ(kernel_testing::values(set.ffcArrE),
            (std::vector<float>{0.25f, 0.75f}));
  eim_ByteImage image;
  image.size(4, 4);
  image.init(0);
  auto at = [&](int32 x, int32 y) -> uint8& { return image.pixels()[x + 4 * y]; };
  at(1, 1) = 10, at(2, 1) = 50, at(1, 2) = 90, at(2, 2) = 20;
  // 10 against 50 votes -0.25 and 90 against 20 votes +0.75, together 0.5.
  EXPECT_FLOAT_EQ(set.activity(integral(image), 0, 0, 1.0f), 0.5f);
  // Now the first comparison is a tie and votes 0, which leaves 0.75 in both the window and the
  // patch form.
  at(2, 1) = 10;
  EXPECT_FLOAT_EQ(set.activity(integral(image), 0, 0, 1.0f), 0.75f);
  EXPECT_FLOAT_EQ(set.activity(integral(image), 1.0f), 0.75f);
  EXPECT_EQ(erf_DbfSet().activity(integral(image), 0, 0, 1.0f), 0.0f);
  EXPECT_EQ(erf_DbfCentipede().activity(integral(image), 0, 0, 1.0f), 0.0f);

  // A soft cascade: +0.5 passes the first upper threshold 0.4 at once; a
  // tie and then -0.5 runs to the end.
  erf_DbfCentipede centipede;
  centipede.patchWidthE = centipede.patchHeightE = 4;
  centipede.add(make<ebs_IntArr>({0, 0, 1, 1, 1, 0, 2, 1}), 1, 0.4f, -0.4f);
  centipede.add(make<ebs_IntArr>({0, 1, 1, 2, 1, 1, 2, 2}), 1, 1.0f, -1.0f);
  at(1, 1) = 60, at(2, 1) = 10, at(1, 2) = 0, at(2, 2) = 200;
  // Two weights of 1 become 0.5 each. 60 beats 10, so the score is 0.5 - 0.4 + 0.5 = 0.6, and the
  // second comparison, which would vote the other way, is not reached.
  EXPECT_FLOAT_EQ(centipede.activity(integral(image), 0, 0, 1.0f), 0.6f);
  at(1, 1) = 10;
  // The tie leaves the sum at 0, between -0.4 and 0.4. Then 0 against 200 votes -0.5, which is not
  // below -1.0, so the full run gives -0.5 x 0.5 = -0.25.
  EXPECT_FLOAT_EQ(centipede.activity(integral(image), 0, 0, 1.0f), -0.25f);
  EXPECT_FLOAT_EQ(centipede.activity(integral(image), 1.0f), -0.25f);
}

TEST_F(DbfSetTest, GridAndPatchActivitiesMatchBruteForce) {
  eim_ByteImage image = randomImage(40, 30, 11);
  eim_IntImage ii = integral(image);
  erf_DbfSet set = randomSet(12, 9, 15, 5);
  // Corners lie at most 11 columns and 8 rows from the window's origin, so the window at (27, 20)
  // reads no further than column 38 and row 28 of the 40 x 30 image.
  for (auto pos : {std::pair<int32, int32>{0, 0}, {27, 20}, {13, 4}}) {
    EXPECT_FLOAT_EQ(set.activity(ii, pos.first, pos.second, 1.0f),
                    bruteActivity(image, pos.first, pos.second, set));
  }
  // The patch form on a patch-sized integral image is the window at (0, 0).
  eim_ByteImage patch = erf_extractPatch(image, ets_Float3DVec(13, 4, 1), 12, 9);
  EXPECT_FLOAT_EQ(set.activity(integral(patch), 1.0f),
                  bruteActivity(image, 13, 4, set));
  // At scale 2 the boxes double: the activity of a set with doubled corners.
  erf_DbfSet doubled;
  doubled.patchWidthE = 24;
  doubled.patchHeightE = 18;
  for (int32 i = 0; i < set.size(); ++i) {
    ebs_IntArr rect;
    for (int32 j = 0; j < 8; ++j) rect.add(2 * set.rctArrE[8 * i + j]);
    // The raw weights go in, and add normalises them to the same shares as in the original set.
    doubled.add(rect, set.rawFfcArrE[i]);
  }
  EXPECT_FLOAT_EQ(set.activity(ii, 5, 3, 2.0f), bruteActivity(image, 5, 3, doubled));
  // Windows reaching outside the integral image are refused.
  EXPECT_EQ(errorText([&] { set.activity(ii, 29, 0, 1.0f); }).substr(0, 63),
            "ert_RangeError float erf_DbfSet::activity( const eim_IntImage& ");
  // Further refusals: a negative origin, scale 4, which stretches a corner at 11 to 44 in a
  // 40-wide image, and a 5 x 5 patch image for a 12 x 9 set.
  EXPECT_NE(errorText([&] { set.activity(ii, -1, 0, 1.0f); }), "no error");
  EXPECT_NE(errorText([&] { set.activity(ii, 0, 0, 4.0f); }), "no error");
  EXPECT_NE(errorText([&] { set.activity(integral(randomImage(5, 5, 1)), 1.0f); }),
            "no error");
}

// The eight mirror codes as a table of box sides (left, right, top, bottom)
// from the unmirrored corners; mx, my are the patch's last column and row.
typedef std::function<std::vector<int32>(int32, int32, int32, int32, int32,
                                         int32)>
    MirrorRow;
// Bit 0 of the code flips x, bit 1 flips y, and bit 2 then swaps the axes. A flip subtracts both
// sides from the last column or row and exchanges them, so the lower one stays first: with mx = 9,
// sides 2 and 5 become 4 and 7.
const MirrorRow kMirrorTable[8] = {
    [](int32 x0, int32 y0, int32 x1, int32 y1, int32, int32) {
      return std::vector<int32>{x0, x1, y0, y1};
    },
    [](int32 x0, int32 y0, int32 x1, int32 y1, int32 mx, int32) {
      return std::vector<int32>{mx - x1, mx - x0, y0, y1};
    },
    [](int32 x0, int32 y0, int32 x1, int32 y1, int32, int32 my) {
      return std::vector<int32>{x0, x1, my - y1, my - y0};
    },
    [](int32 x0, int32 y0, int32 x1, int32 y1, int32 mx, int32 my) {
      return std::vector<int32>{mx - x1, mx - x0, my - y1, my - y0};
    },
    [](int32 x0, int32 y0, int32 x1, int32 y1, int32, int32) {
      return std::vector<int32>{y0, y1, x0, x1};
    },
    [](int32 x0, int32 y0, int32 x1, int32 y1, int32 mx, int32) {
      return std::vector<int32>{y0, y1, mx - x1, mx - x0};
    },
    [](int32 x0, int32 y0, int32 x1, int32 y1, int32, int32 my) {
      return std::vector<int32>{my - y1, my - y0, x0, x1};
    },
    [](int32 x0, int32 y0, int32 x1, int32 y1, int32 mx, int32 my) {
      return std::vector<int32>{my - y1, my - y0, mx - x1, mx - x0};
    },
};

TEST_F(DbfSetTest, EveryMirrorCodeMatchesTheHandMirroredSet) {
  eim_ByteImage image = randomImage(50, 50, 23);
  eim_IntImage ii = integral(image);
  erf_DbfSet set = randomSet(10, 10, 12, 9);
  for (uint32 code = 0; code < 8; ++code) {
    SCOPED_TRACE(code);
    erf_DbfSet mirrored;
    // The patch is square, so corners still fit the same size when codes 4 to 7 swap the axes.
    mirrored.patchWidthE = mirrored.patchHeightE = 10;
    for (int32 i = 0; i < set.size(); ++i) {
      ebs_IntArr rect;
      for (int32 b = 0; b < 2; ++b) {
        const int32* r = set.rctArrE.arrPtrE + 8 * i + 4 * b;
        std::vector<int32> s = kMirrorTable[code](r[0], r[1], r[2], r[3], 9, 9);
        // The table gives left, right, top, bottom, but a box is stored as left, top, right,
        // bottom, hence the order 0, 2, 1, 3.
        for (int32 v : {s[0], s[2], s[1], s[3]}) rect.add(v);
      }
      mirrored.add(rect, set.rawFfcArrE[i]);
    }
    // At scale 3 a corner at 9 lies 27 from the origin, so the window at (17, 11) still fits the
    // 50 x 50 image.
    for (float scale : {1.0f, 1.5f, 3.0f}) {
      for (auto pos : {std::pair<int32, int32>{0, 0}, {17, 11}}) {
        EXPECT_FLOAT_EQ(set.activity(ii, pos.first, pos.second, scale, code),
                        mirrored.activity(ii, pos.first, pos.second, scale));
      }
    }
    // Only the low three bits select the mirror, so code + 8 has to act like code.
    EXPECT_FLOAT_EQ(set.activity(ii, 3, 4, 1.0f, code + 8),
                    bruteActivity(image, 3, 4, mirrored));
  }
  // A mirrored evaluation leaves a cache that the plain form rebuilds.
  float plain = set.activity(ii, 6, 6, 1.0f);
  // Called only for its effect on the cache. Width and scale stay the same, so the mirror code
  // alone must trigger the rebuild.
  set.activity(ii, 6, 6, 1.0f, 1);
  EXPECT_EQ(set.activity(ii, 6, 6, 1.0f), plain);
}

TEST_F(DbfSetTest, RawSetsAndSingleComparisons) {
  erf_DbfSet raw;
  // Corners in a 2 x 2 patch are 0 or 1, so just one box has both sides at least 1.
  erf_DbfSet copy = raw.createRawSet(2, 2, 1, 1);
  EXPECT_EQ(kernel_testing::values(copy.rctArrE),
            (std::vector<int32>{0, 0, 1, 1}));
  EXPECT_EQ(kernel_testing::values(copy.ffcArrE), (std::vector<float>{0.0f}));
  raw.createRawSet(4, 3, 1, 1);
  // Four column corners give 6 pairs with x0 < x1 and three row corners give 3, so there are 6 x 3
  // = 18 boxes.
  ASSERT_EQ(raw.size(), 18);
  eim_ByteImage patch = randomImage(4, 3, 2);
  ebs_ByteArr means;
  raw.rawActivityArr(integral(patch), 1.0f, means);
  ASSERT_EQ(means.size(), 18);
  for (int32 k = 0; k < 18; ++k) {
    erf_DbfSet one;
    one.patchWidthE = 4;
    one.patchHeightE = 3;
    // A raw set stores 4 ints a box, so box k starts at 4 * k, not 8 * k.
    const int32* r = raw.rctArrE.arrPtrE + 4 * k;
    // Box k against itself votes 0; its mean is checked by brute force.
    uint32 sum = 0, area = uint32((r[2] - r[0]) * (r[3] - r[1]));
    for (int32 y = r[1] + 1; y <= r[3]; ++y) {
      for (int32 x = r[0] + 1; x <= r[2]; ++x) sum += patch.pixels()[x + 4 * y];
    }
    EXPECT_EQ(means[k], uint8((sum * (0xFFFFFFu / area)) >> 24)) << k;
  }
  // A raw set has no comparisons to evaluate.
  EXPECT_EQ(errorText([&] { raw.activity(integral(patch), 0, 0, 1.0f); })
                .substr(0, 40),
            "ert_Error float erf_DbfSet::activity( co");
  // A comparison of two raw boxes, and one comparison taken from a set.
  erf_DbfSet pair = raw.feature(make<ebs_IntArr>({0, 17}));
  EXPECT_EQ(pair.rctArrE.size(), 8);
  // The single comparison carries the whole weight, so the activity can only be 1, -1 or 0.
  EXPECT_EQ(pair.activity(integral(patch), 1.0f),
            means[0] > means[17] ? 1.0f : (means[0] < means[17] ? -1.0f : 0.0f));
  // The 18 boxes have indices 0 to 17, so 18 is the first one refused.
  EXPECT_NE(errorText([&] { raw.feature(make<ebs_IntArr>({0, 18})); }),
            "no error");
  erf_DbfCentipede centipede;
  centipede.patchWidthE = centipede.patchHeightE = 4;
  centipede.add(make<ebs_IntArr>({0, 0, 1, 1, 1, 0, 2, 1}), 2, 0.4f, -0.4f);
  centipede.add(make<ebs_IntArr>({0, 1, 1, 2, 1, 1, 2, 2}), 3, 1.0f, -1.0f);
  erf_DbfCentipede second = centipede.feature(1);
  EXPECT_EQ(kernel_testing::values(second.rctArrE),
            (std::vector<int32>{0, 1, 1, 2, 1, 1, 2, 2}));
  // The thresholds travel with their comparison: index 1 brings 1.0 and -1.0, not the 0.4 and -0.4
  // of index 0.
  EXPECT_EQ(kernel_testing::values(second.uthArrE), (std::vector<float>{1.0f}));
  EXPECT_EQ(kernel_testing::values(second.lthArrE), (std::vector<float>{-1.0f}));
  for (int32 bad : {2, -1}) {
    EXPECT_EQ(errorText([&] { centipede.feature(bad); }),
              "ert_Error erf_DbfCentipede erf_DbfCentipede::feature( int32 "
              "indexA ) const:\nindexA exceeds feature size");
  }
  EXPECT_EQ(errorText([] { erf_DbfSet().add(make<ebs_IntArr>({0, 0, 1, 1, 1, 1, 2, 2}), 1); }),
            "ert_Error void erf_DbfSet::add( const ebs_ObjectArr& featureA, "
            "float ffcA ):\nPatch size not specified");
  // Corners in a patch 4 high run from 0 to 3, so y1 = 4 is refused, and the size check below
  // shows that the failed add left the count at 2.
  EXPECT_NE(errorText([&] { centipede.add(make<ebs_IntArr>({0, 0, 1, 4, 1, 1, 2, 2}), 1, 1, -1); }),
            "no error");
  EXPECT_EQ(centipede.size(), 2);
}

TEST_F(DbfSetTest, Paint) {
  erf_DbfSet set;
  set.patchWidthE = 3;
  set.patchHeightE = 3;
  // Painting includes column x0 and excludes x1, one pixel off from the evaluation's rule. Pixel
  // (0, 0) lies in A alone and gets 1, (1, 0) lies in both and gets 0, (1, 1) lies in B alone and
  // gets -1.
  set.add(make<ebs_IntArr>({0, 0, 2, 1, 1, 0, 2, 2}), 1);
  eim_FloatImage picture;
  set.paint(picture);
  ASSERT_EQ(picture.width(), 3);
  ASSERT_EQ(picture.height(), 3);
  // A covers columns 0-1 of row 0, B column 1 of rows 0-1.
  std::vector<float> expected{1, 0, 0, 0, -1, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<float>(picture.pixels(), picture.pixels() + 9),
            expected);
}

TEST_F(DbfSetTest, StoredForms) {
  erf_DbfCentipede centipede;
  centipede.patchWidthE = 3;
  centipede.patchHeightE = 2;
  centipede.add(make<ebs_IntArr>({0, 0, 2, 1, 1, 0, 2, 1}), 1, 0.5f, -0.5f);
  EXPECT_EQ(text(centipede),
            "erf_DbfCentipede erf_DbfCentipede version = 1.00\n"
            "patch width =  3\n"
            "patch height = 2\n"
            "rct arr = ebs_IntArr size = 8 ( 0, 0, 2, 1, 1, 0, 2, 1 )\n"
            "ffc arr = ebs_FloatArr size = 1 ( 1 )\n"
            "raw ffc arr = ebs_FloatArr size = 1 ( 1 )\n"
            "uth arr = ebs_FloatArr size = 1 ( 0.5 )\n"
            "lth arr = ebs_FloatArr size = 1 ( -0.5 )\n");
  eim_IntImage ii = integral(randomImage(8, 8, 4));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    erf_DbfCentipede back = kernel_testing::roundTrip(centipede, kind);
    EXPECT_EQ(text(back, kind), text(centipede, kind));
    // The cache is not stored, so equal activities show that the copy can rebuild it from the
    // fields it read.
    EXPECT_EQ(back.activity(ii, 2, 3, 1.0f), centipede.activity(ii, 2, 3, 1.0f));
    erf_DbfSet set = randomSet(6, 5, 4, 1);
    EXPECT_EQ(text(kernel_testing::roundTrip(set, kind), kind), text(set, kind));
  }
  // Stored sets that could not be evaluated safely are parse errors, and
  // the set keeps what it had.
  const std::string header = "erf_DbfSet erf_DbfSet version = 1.00\n";
  // Each body breaks one rule. Seven ints for one weight are neither a comparison's 8 nor a raw
  // box's 4, y1 = 2 lies outside a patch 2 high, and a width of -3 fails even with empty arrays.
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"seven corners",
       "patch width = 3 patch height = 2 rct arr = ebs_IntArr size = 7 ( 0, "
       "0, 1, 1, 1, 0, 2 ) ffc arr = ebs_FloatArr size = 1 ( 1 ) raw ffc arr "
       "= ebs_FloatArr size = 1 ( 1 )"},
      {"corner outside the patch",
       "patch width = 3 patch height = 2 rct arr = ebs_IntArr size = 8 ( 0, "
       "0, 1, 2, 1, 0, 2, 1 ) ffc arr = ebs_FloatArr size = 1 ( 1 ) raw ffc "
       "arr = ebs_FloatArr size = 1 ( 1 )"},
      {"negative patch",
       "patch width = -3 patch height = 2 rct arr = ebs_IntArr size = 0 ( ) "
       "ffc arr = ebs_FloatArr size = 0 ( ) raw ffc arr = ebs_FloatArr size "
       "= 0 ( )"},
  };
  for (const Case& c : cases) {
    // The target starts with two comparisons, so a read that changed it before failing would show
    // in its text.
    erf_DbfSet set = randomSet(6, 5, 2, 1);
    std::string before = text(set);
    std::string error = errorText([&] {
      kernel_testing::ByteInStream in(header + c.body);
      set.read(in);
    });
    EXPECT_NE(error.find("parse error"), std::string::npos) << c.name << error;
    EXPECT_EQ(text(set), before) << c.name;
  }
  std::string shortThresholds = text(centipede);
  // The replaced text is exactly 40 characters long. One weight and one upper threshold remain but
  // no lower one, so extraMatches(1) is false.
  shortThresholds.replace(shortThresholds.find("lth arr = ebs_FloatArr size = 1 ( -0.5 )"),
                          40, "lth arr = ebs_FloatArr size = 0 ( )");
  EXPECT_NE(errorText([&] {
              kernel_testing::readText<erf_DbfCentipede>(shortThresholds);
            }).find("differ in length"),
            std::string::npos);
  // A raw set (4 corners a box) reads back.
  erf_DbfSet raw;
  // A 3 x 3 patch yields 3 x 3 = 9 boxes, stored as 36 ints beside 9 zero weights.
  raw.createRawSet(3, 3, 1, 1);
  EXPECT_EQ(text(kernel_testing::roundTrip(raw, esm_IO_ASCII)), text(raw));
}

}  // namespace

