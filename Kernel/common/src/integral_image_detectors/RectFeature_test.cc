/*
 * Checks rectangle features against answers that follow from simple arithmetic or that a second
 * route must reproduce. Small builders make features whose score is known in advance, and a seeded
 * random fixture supplies irregular ones for turning, placing in larger images, editing and
 * storing. Scores are compared across the window's own table, a region of a larger table and raw
 * pixels, while edits and reads are judged by error text and by the feature's stored text. A test
 * that writes a field directly must call invalidate() before it scores the feature again.
 */
#include "Kernel/common/src/integral_image_detectors/RectFeature.h"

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

class RectFeatureTest : public ::testing::Test {
 protected:
  void SetUp() override { vpf_init(); }
};

// One classifier over the whole W x H window with weight 1, offset thrA and
// the table 0, 1, ..., T - 1, so that it answers its bin.
vpf_RectFeature binFeature(int32 tA, float thrA) {
  vpf_RectFeature f;
  f.init(4, 3, tA);
  std::vector<float> table;
  for (int32 i = 0; i < tA; ++i) table.push_back(float(i));
  // The leading 5 is the table's row length W + 1, so the corners are entries 0, 4, 15 and 19 of
  // the 20 in the window's table.
  f.add(1, arr<ebs_ShortArr>(rect(5, 0, 0, 3, 4)),
        arr<ebs_FloatArr>(std::vector<float>{1}), thrA,
        arr<ebs_FloatArr>(table));
  return f;
}

// Three one-bin classifiers answering 1 each.
vpf_RectFeature stagedFeature(const std::vector<float>& rejA) {
  vpf_RectFeature f;
  f.init(4, 3, 1);
  for (int32 k = 0; k < 3; ++k) {
    f.add(1, arr<ebs_ShortArr>(rect(5, 0, 0, 1, 1)),
          arr<ebs_FloatArr>(std::vector<float>{1}), 0,
          arr<ebs_FloatArr>(std::vector<float>{1}));
  }
  // add() leaves the rejection array alone, so it is set directly here and the caches have to be
  // dropped by hand.
  f.rejArrE = arr<ebs_FloatArr>(rejA);
  f.invalidate();
  return f;
}

// The window's own table, and the same window inside a wider zero image.
struct Tables {
  // 20 entries are (4 + 1) x (3 + 1), the own table of the 4 x 3 window. The region has 8 table
  // rows, more than the 4 the window spans.
  std::vector<uint32> own = std::vector<uint32>(20, 0);
  std::vector<uint32> region;
  int32 row = 0;
  explicit Tables(int32 imageWidthA) : row(imageWidthA + 1) {
    region.assign(size_t(row) * 8, 0);
  }
};

TEST_F(RectFeatureTest, BinsRoundToEvenWrapAndClamp) {
  // On a zero table the rectangle sum is 0, so an offset of -v makes the value v itself. With 8
  // bins, 2.5 goes to 2 and 3.5 to 4, -0.7 rounds to -1 and is clamped to 0, and 1000 is clamped
  // to 7. 40000 wraps to 40000 - 65536 = -25536 and lands in bin 0, while 32767.4 rounds to 32767,
  // the largest int16, and stays in bin 7.
  struct Case {
    float v;
    float bin;
  } cases[] = {{2.5f, 2}, {3.5f, 4},    {-0.7f, 0},   {40000.0f, 0},
               {7.2f, 7}, {1000.0f, 7}, {32767.4f, 7}};
  Tables t(9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    const vpf_RectFeature f = binFeature(8, -c.v);
    EXPECT_EQ(f.activity(t.own.data(), 1.0f), c.bin);
    EXPECT_EQ(f.activity(t.region.data(), t.row, 1.0f), c.bin);
    const std::vector<uint8> patch(12, 0);
    EXPECT_EQ(f.activity(patch.data(), 4, 0.0f, 1.0f), c.bin);
  }
  // Without classifiers every form scores 0.
  vpf_RectFeature empty;
  // The pixels are nonzero, so a score of 0 can only come from the lack of classifiers.
  const std::vector<uint8> patch(12, 9);
  EXPECT_EQ(empty.activity(t.own.data(), 1.0f), 0.0f);
  EXPECT_EQ(empty.activity(t.region.data(), t.row, 1.0f), 0.0f);
  EXPECT_EQ(empty.activity(patch.data(), 4), 0.0f);
}

TEST_F(RectFeatureTest, StagesRejectWithTheirNumberInBothTableForms) {
  Tables t(6);
  // The running totals are 1, 2 and 3. A pass gives the own form the last total minus the last
  // threshold, divided by the 3 classifiers; the region form averages the margins of its stages.
  // For 0.5, 1.5, 2.5 each margin is 0.5, hence 0.5 / 3 against 1.5 / 3. A first threshold of 1.5
  // rejects at once with -1 / 1, and a last one of 10 rejects in the third stage with -1 / 3.
  struct Case {
    std::vector<float> rej;
    float own, region;
  } cases[] = {
      {{1.5f, 2.5f, 3.5f}, -1.0f, -1.0f},
      {{0.5f, 1.5f, 10.0f}, float(-1.0 / 3), float(-1.0 / 3)},
      {{0.5f, 1.5f, 2.5f}, (3.0f - 2.5f) / 3, 1.5f / 3},
      // A marker merges the first classifier into the second stage, whose
      // total counts both.
      {{-1e20f, 1.5f, 2.5f}, (3.0f - 2.5f) / 3, 1.0f / 2},
      {{}, 3.0f, 3.0f},
  };
  for (const Case& c : cases) {
    const vpf_RectFeature f = stagedFeature(c.rej);
    EXPECT_FLOAT_EQ(f.activity(t.own.data(), 1.0f), c.own);
    EXPECT_FLOAT_EQ(f.activity(t.region.data(), t.row, 1.0f), c.region);
  }
}

// A random feature of 6 classifiers on a 5 x 3 window and random windows.
struct RandomFixture {
  // The fixed seed makes the feature and the sequence of windows the same in each run.
  std::mt19937 rng{7};
  vpf_RectFeature feature;
  RandomFixture() {
    feature.init(5, 3, 4);
    for (int32 k = 0; k < 6; ++k) {
      std::vector<int16> idx;
      std::vector<float> wgt;
      const int32 rects = 1 + int32(rng() % 3);
      for (int32 m = 0; m < rects; ++m) {
        const int32 r1 = int32(rng() % 3), c1 = int32(rng() % 5);
        // The second corner is at least one row and column further on and stays within row 3 and
        // column 5: r1 = 2 leaves only r2 = 3. Rectangles are therefore never empty and no index
        // leaves the 6 x 4 table.
        const int32 r2 = r1 + 1 + int32(rng() % (3 - r1));
        const int32 c2 = c1 + 1 + int32(rng() % (5 - c1));
        for (int16 e : rect(6, r1, c1, r2, c2)) idx.push_back(e);
        wgt.push_back(float(int32(rng() % 9)) - 4.0f);
      }
      std::vector<float> table;
      for (int32 i = 0; i < 4; ++i)
        table.push_back(float(int32(rng() % 100)) / 10);
      feature.add(rects, arr<ebs_ShortArr>(idx), arr<ebs_FloatArr>(wgt),
                  float(int32(rng() % 5)), arr<ebs_FloatArr>(table));
    }
  }
  // H rows of W bytes.
  std::vector<uint8> window(int32 wA, int32 hA) {
    // Pixels come from the generator that built the feature, so successive calls give different
    // windows.
    std::vector<uint8> out(size_t(wA * hA));
    for (uint8& p : out) p = uint8(rng());
    return out;
  }
};

TEST_F(RectFeatureTest, TurnedFeaturesScoreTurnedWindowsAsTheOriginal) {
  RandomFixture fx;
  const int32 w = 5, h = 3;
  for (int32 trial = 0; trial < 20; ++trial) {
    const std::vector<uint8> p = fx.window(w, h);
    const float invDev = 0.01f;
    // Turning moves only corner indices, so the same integer sums meet the same weights in the
    // same order and the scores can be compared exactly.
    const float original = fx.feature.activity(p.data(), w, 0.0f, invDev);
    std::vector<uint8> right(p.size()), left(p.size()), mx(p.size()),
        my(p.size());
    for (int32 y = 0; y < h; ++y) {
      for (int32 x = 0; x < w; ++x) {
        // Pixel (0, 0) goes to index 2 of the right turn, the top right of a window 3 wide, and to
        // index 12 of the left turn, its bottom left.
        const uint8 v = p[y * w + x];
        right[x * h + (h - 1 - y)] = v;  // h wide, w high
        left[(w - 1 - x) * h + y] = v;
        mx[y * w + (w - 1 - x)] = v;
        my[(h - 1 - y) * w + x] = v;
      }
    }
    vpf_RectFeature f = fx.feature;
    f.rotateRight90();
    EXPECT_EQ(f.patchWidth(), h);
    EXPECT_EQ(f.activity(right.data(), h, 0.0f, invDev), original);
    f = fx.feature;
    f.rotateLeft90();
    EXPECT_EQ(f.activity(left.data(), h, 0.0f, invDev), original);
    f = fx.feature;
    f.mirrorX();
    EXPECT_EQ(f.activity(mx.data(), w, 0.0f, invDev), original);
    f = fx.feature;
    f.mirrorY();
    EXPECT_EQ(f.activity(my.data(), w, 0.0f, invDev), original);
  }
  vpf_RectFeature f = fx.feature;
  // Equal index arrays also show that each turn keeps the corner order within a quadruple; equal
  // scores alone would not pin that down.
  for (int32 i = 0; i < 4; ++i) f.rotateRight90();
  EXPECT_TRUE(f.idxArrE == fx.feature.idxArrE);
  f.rotateRight90();
  f.rotateLeft90();
  f.mirrorX();
  f.mirrorX();
  EXPECT_TRUE(f.idxArrE == fx.feature.idxArrE);
  EXPECT_EQ(f.patchWidth(), 5);
}

TEST_F(RectFeatureTest, RegionFormScoresTheWindowAtAnyRowLength) {
  RandomFixture fx;
  // The markers pair the six classifiers into three stages. Table values are 0 or more, so the
  // totals stay above the negative thresholds and the window passes.
  fx.feature.rejArrE = arr<ebs_FloatArr>(
      std::vector<float>{-1e20f, -50, -1e20f, -100, -1e20f, -200});
  fx.feature.invalidate();
  const std::vector<uint8> p = fx.window(5, 3);
  std::vector<uint32> own(24);
  vpf_createIntegralPatch(p.data(), 5, 5, 3, own.data());
  const float invDev = 0.02f;
  // The reference score already uses the region form, with the own table's row length of 6,
  // because the two forms scale a passing score differently.
  const float expected = fx.feature.activity(own.data(), 5 + 1, invDev);
  EXPECT_GE(expected, 0.0f);
  // Corner offsets depend on the row length, so changing it and then returning to 9 shows that
  // offsets kept from another width are not reused.
  for (int32 width : {9, 14, 9}) {
    // The window at (3, 2) of a width x 7 image.
    std::vector<uint8> image(size_t(width * 7), 0);
    for (int32 y = 0; y < 3; ++y) {
      for (int32 x = 0; x < 5; ++x)
        image[(2 + y) * width + 3 + x] = p[y * 5 + x];
    }
    std::vector<uint32> table(size_t((width + 1) * 8));
    vpf_createIntegralPatch(image.data(), width, width, 7, table.data());
    EXPECT_FLOAT_EQ(fx.feature.activity(table.data() + 2 * (width + 1) + 3,
                                        width + 1, invDev),
                    expected)
        << width;
  }
  // Rows of 4 entries cannot hold the 6 that a window 5 wide needs.
  EXPECT_NE(errorText([&] { fx.feature.activity(own.data(), 4, invDev); }),
            "no error");
}

TEST_F(RectFeatureTest, EditingChecksSizesAndIndices) {
  RandomFixture fx;
  vpf_RectFeature f = fx.feature;
  const std::string add =
      "ert_Error void vpf_RectFeature::add( int32 rectsA, ebs_ShortArr "
      "idxArrA, ebs_FloatArr wgtArrA, ebs_FloatArr actArrA ):\n";
  EXPECT_EQ(errorText([&] {
              f.add(1, arr<ebs_ShortArr>(rect(6, 0, 0, 1, 1)),
                    arr<ebs_FloatArr>(std::vector<float>{1}), 0,
                    arr<ebs_FloatArr>(std::vector<float>{1, 2, 3}));
            }),
            add + "actArrA has wrong size");
  // Two rectangles need 8 corner indices, and only 4 are given. The weights are one short as well,
  // but the index array is reported first.
  EXPECT_EQ(errorText([&] {
              f.add(2, arr<ebs_ShortArr>(rect(6, 0, 0, 1, 1)),
                    arr<ebs_FloatArr>(std::vector<float>{1}), 0,
                    arr<ebs_FloatArr>(std::vector<float>{1, 2, 3, 4}));
            }),
            add + "idxArrA has wrong size");
  EXPECT_EQ(f.size(), 6);
  EXPECT_EQ(
      errorText([&] { f.remove(6); }),
      "ert_Error void vpf_RectFeature::remove( int32 indexA ):\nindexA is "
      "out of range");

  vpf_RectFeature sub;
  sub.subFeature(fx.feature, 6);
  EXPECT_EQ(kernel_testing::text(sub), kernel_testing::text(fx.feature));
  EXPECT_EQ(
      errorText([&] { sub.subFeature(fx.feature, 7); }),
      "ert_Error void vpf_RectFeature::subFeature( const vpf_RectFeature& "
      "featueA, int32 sizeA ):\nsizeA > featueA.size()");
  // The sum of the single classifiers is the whole feature's activity.
  const std::vector<uint8> p = fx.window(5, 3);
  // The fixture sets no rejection thresholds, so the score is the plain sum of the table values
  // and splits into single classifiers.
  float sum = 0.0f;
  for (int32 k = 0; k < 6; ++k) {
    vpf_RectFeature one;
    one.singleFeature(fx.feature, k);
    sum += one.activity(p.data(), 5, 0.0f, 0.03f);
  }
  EXPECT_FLOAT_EQ(sum, fx.feature.activity(p.data(), 5, 0.0f, 0.03f));
  f.remove(0);
  vpf_RectFeature rest;
  rest.subFeature(fx.feature, 6);
  rest.remove(0);
  // f also went through the refused add() and remove() calls, so equal text shows that those left
  // nothing behind.
  EXPECT_EQ(kernel_testing::text(f), kernel_testing::text(rest));
  EXPECT_EQ(f.size(), 5);

  // Scoring refuses fields edited out of step.
  f.thrArrE.size(2, true);
  f.invalidate();
  EXPECT_EQ(errorText([&] { f.activity(p.data(), 5); }),
            "ert_Error float vpf_RectFeature::activity( const uint8* patchA, "
            "int32 imageWidthA, float avgA, float invDevA ) const:\nthr arr "
            "does not fit cnt arr");
}

TEST_F(RectFeatureTest, StoredFormsReadOnlyConsistentFeatures) {
  RandomFixture fx;
  fx.feature.rejArrE = arr<ebs_FloatArr>(std::vector<float>(6, -30.0f));
  fx.feature.prpTstFnrE = 0.25f;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const std::string stored = kernel_testing::text(fx.feature, kind);
    const vpf_RectFeature back =
        kernel_testing::readText<vpf_RectFeature>(stored, kind);
    EXPECT_EQ(kernel_testing::text(back, kind), stored);
  }
  const std::string text = kernel_testing::text(fx.feature);
  // The table has 6 x 4 = 24 entries, so corner 24 is the first invalid one. A width of 9000 gives
  // 9001 x 4 = 36004 entries, over the limit of 32767. Only the last threshold is followed by a
  // closing bracket, so "-30 )" picks out that one.
  struct Case {
    const char* name;
    std::string from, to;
  } cases[] = {
      {"corner outside the table", "idx arr =      ebs_ShortArr size = ",
       "idx arr =      ebs_ShortArr size = "},
      {"rej arr ending in the marker", "-30 )", "-1e+20 )"},
      {"table of 0 bins", "tbl size =     4", "tbl size =     0"},
      {"too large a window", "patch width =  5", "patch width =  9000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bad = text;
    const size_t at = bad.find(c.from);
    ASSERT_NE(at, std::string::npos);
    // Equal strings mark the case whose value is random and has to be located by its position.
    if (c.from == c.to) {
      // Turn the first corner index into one past the table.
      const size_t open = bad.find("( ", at);
      const size_t comma = bad.find(",", open);
      bad.replace(open + 2, comma - open - 2, "24");
    } else {
      bad.replace(at, c.from.size(), c.to);
    }
    // The target starts out filled, so unchanged text after the error proves that a failed read
    // stores nothing.
    vpf_RectFeature kept = fx.feature;
    kernel_testing::ByteInStream in(bad, esm_IO_ASCII);
    EXPECT_NE(errorText([&] { kept.read(in); }), "no error");
    EXPECT_EQ(kernel_testing::text(kept), text);
  }
  // 1.00 data has no statistics: they keep their values.
  std::string old = text.substr(0, text.find("prp trn fpr"));
  old.replace(old.find("1.01"), 4, "1.00");
  vpf_RectFeature kept;
  // 0.5 differs from both the default and the stored feature's 1, so it can only survive if the
  // read leaves it alone.
  kept.prpTrnFprE = 0.5f;
  kernel_testing::ByteInStream in(old, esm_IO_ASCII);
  kept.read(in);
  EXPECT_EQ(kept.prpTrnFprE, 0.5f);
  EXPECT_EQ(kept.size(), 6);
}

}  // namespace
