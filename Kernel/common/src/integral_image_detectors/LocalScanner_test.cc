/*
 * Drives a scanner over small images and checks where its windows go, what they score and what it
 * refuses. A test sets the patch size, calls assign, optionally narrows the region or jumps with
 * goTo, and then reads position, patch or activity; that order matters because assign resets
 * region and position. Images hold noise from fixed seeds, so a failure repeats. Expected
 * positions come from region arithmetic, expected scores from the same feature run on the
 * extracted patch.
 */
#include "Kernel/common/src/integral_image_detectors/LocalScanner.h"

#include <random>
#include <utility>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/integral_image_detectors/RectFeature.h"
#include "Kernel/common/src/integral_image_detectors/testing/FakeFeature.h"
#include "Kernel/common/src/integral_image_detectors/testing/Rects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// mt19937 yields a sequence fixed by the C++ standard, so a seed gives the same image everywhere.
// The caller must keep the result in a variable, since the scanner refers to it after assign.
eim_ByteImage noise(int32 wA, int32 hA, uint32 seedA) {
  eim_ByteImage image;
  image.size(wA, hA);
  std::mt19937 rng(seedA);
  for (int32 i = 0; i < wA * hA; ++i) image.arrPtrE[i] = uint8(rng() & 255);
  return image;
}

// Returned by value, and a copy carries the patch size alone; the caller therefore has to call
// assign on what it receives.
vpf_LocalScanner scanner(int32 pwA, int32 phA) {
  e27_init();
  vpf_LocalScanner s;
  s.patchWidthE = pwA;
  s.patchHeightE = phA;
  return s;
}

// Records the position before the first next, so the starting corner is included and a region with
// room for one window gives one entry. Afterwards the scanner rests on the last window.
std::vector<std::pair<int32, int32>> walk(const vpf_LocalScanner& sA) {
  std::vector<std::pair<int32, int32>> out;
  do out.emplace_back(int32(sA.pos().xE), int32(sA.pos().yE));
  while (sA.next(1));
  return out;
}

TEST(LocalScannerTest, WalksTheRegionRowByRow) {
  const eim_ByteImage image = noise(40, 30, 1);
  const vpf_LocalScanner s = scanner(24, 24);
  s.assign(image);
  const auto positions = walk(s);
  // Columns run over 0 <= x < 40 - 24 = 16 and rows over 0 <= y < 30 - 24 = 6.
  ASSERT_EQ(positions.size(), 16u * 6u);
  for (size_t i = 0; i < positions.size(); ++i) {
    // With 16 positions to a row, entry 17 must be (1, 1).
    EXPECT_EQ(positions[i], std::make_pair(int32(i % 16), int32(i / 16)));
  }
  // Past the last window the position stays.
  EXPECT_FALSE(s.next(1));
  EXPECT_EQ(s.pos().xE, 15);
  EXPECT_EQ(s.pos().yE, 5);
  s.resetScan();
  EXPECT_EQ(s.pos().xE, 0);
  // From the reset corner a step of 4 stays in the row, 4 being below 16.
  EXPECT_TRUE(s.next(4));
  EXPECT_EQ(s.pos().xE, 4);
}

TEST(LocalScannerTest, RegionsAreClippedToTheImage) {
  const eim_ByteImage image = noise(50, 50, 2);
  const vpf_LocalScanner s = scanner(24, 24);
  s.assign(image);
  s.scanRegion(ets_IntRect(-5, -5, 100, 100));
  EXPECT_EQ(s.scanRegion().vecMinE.xE, 0);
  EXPECT_EQ(s.scanRegion().vecMinE.yE, 0);
  EXPECT_EQ(s.scanRegion().vecMaxE.xE, 50);
  EXPECT_EQ(s.scanRegion().vecMaxE.yE, 50);
  // No wider than patch + 1 and no higher: the corner only.
  s.scanRegion(ets_IntRect(3, 4, 28, 29));
  // x must be below 28 - 24 = 4 and y below 29 - 24 = 5, which leaves (3, 4).
  EXPECT_EQ(walk(s), (std::vector<std::pair<int32, int32>>{{3, 4}}));
  // Narrow but high: one column.
  s.scanRegion(ets_IntRect(3, 4, 28, 31));
  // The lower edge 31 allows y below 31 - 24 = 7, hence rows 4, 5 and 6.
  EXPECT_EQ(walk(s), (std::vector<std::pair<int32, int32>>{
                         {3, 4}, {3, 5}, {3, 6}}));
  // Around pixel (30, 20) = index 1030: from (30 - 2, 20 - 1) to
  // (30 + 4 + 23, 20 + 3 + 23), clipped.
  s.scanRegion(1030, 4, 3);
  // Index 1030 = 20 * 50 + 30 names the pixel, and 3 / 2 is an integer division giving 1. The
  // right edge 57 is cut to 50, while the lower edge 46 fits and stays.
  EXPECT_EQ(s.scanRegion().vecMinE.xE, 28);
  EXPECT_EQ(s.scanRegion().vecMinE.yE, 19);
  EXPECT_EQ(s.scanRegion().vecMaxE.xE, 50);
  EXPECT_EQ(s.scanRegion().vecMaxE.yE, 46);
  EXPECT_EQ(s.pos().xE, 28);
  // px + (x2 - x1)(py - y1) - x1.
  EXPECT_EQ(s.scanIndex(ets_Float2DVec(30.4f, 21.6f)), 30 + 22 * 3 - 28);
}

TEST(LocalScannerTest, GoToStaysOnTheWholeImage) {
  const eim_ByteImage image = noise(50, 50, 3);
  const vpf_LocalScanner s = scanner(24, 24);
  s.assign(image);
  // Both sides of each limit. At x = 26 the 24 columns end exactly at 50; the last row accepted is
  // y = 25.
  const struct {
    int32 x, y;
    bool ok;
  } cases[] = {{26, 0, true}, {27, 0, false}, {0, 25, true},
               {0, 26, false}, {-1, 0, false}, {0, -1, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(s.goTo(c.x, c.y), c.ok) << c.x << ", " << c.y;
  }
  EXPECT_TRUE(s.goTo(ets_Float2DVec(12.5f, 3.6f)));  // halves to even
  EXPECT_EQ(s.pos().xE, 12);
  EXPECT_EQ(s.pos().yE, 4);
  // Ten columns narrower than the image is enough to make goTo throw, even for (0, 0), which lies
  // in both.
  s.scanRegion(ets_IntRect(0, 0, 40, 50));
  EXPECT_EQ(errorText([&] { s.goTo(0, 0); }),
            "ert_Error void vpf_LocalScanner::goTo( int32 xA, int32 yA ) "
            "const:\nThis "
            "function may not be used when a (sub-) scan region was specified");
}

TEST(LocalScannerTest, ActivityNormalisesTheWindow) {
  e27_init();
  // A two-rectangle feature (left half minus right half) of 8 x 6 windows,
  // 16 bins whose values are the bin numbers.
  vpf_RectFeature feature;
  feature.init(8, 6, 16);
  // The four bounds read rows before columns: rows 0 to 6 with columns 0 to 4 are the left half of
  // the window.
  std::vector<int16> idx = vpf_testing::rect(9, 0, 0, 6, 4);
  const std::vector<int16> right = vpf_testing::rect(9, 0, 4, 6, 8);
  idx.insert(idx.end(), right.begin(), right.end());
  std::vector<float> table;
  // Distinct bin values make a window that lands in the wrong bin show up as a different score.
  for (int32 k = 0; k < 16; ++k) table.push_back(float(k));
  feature.add(2, vpf_testing::arr<ebs_ShortArr>(idx),
              vpf_testing::arr<ebs_FloatArr>(std::vector<float>{1, -1}), -8.0f,
              vpf_testing::arr<ebs_FloatArr>(table));

  eim_ByteImage image = noise(30, 20, 4);
  const vpf_LocalScanner s = scanner(8, 6);
  s.assign(image);
  eim_ByteImage patch;
  int32 scored = 0;
  do {
    s.getPatch(patch);
    // The window's own table and statistics give the same score.
    EXPECT_NEAR(s.activity(feature, 0), feature.activity(patch.arrPtrE, 8), 1e-5);
    ++scored;
  } while (s.next(3));
  // Steps of 3 visit x = 0 to 21 and y = 0 to 12, 8 * 5 = 40 windows; the bound guards against a
  // loop that ends early and compares next to nothing.
  EXPECT_GT(scored, 10);

  // A uniform window is refused without asking the feature.
  image.init(77);
  // Assigned again because the tables still hold the sums of the noise. For 48 equal pixels 48 *
  // (48 * 77^2) - (48 * 77)^2 is 0, which does not exceed the floor 0.
  s.assign(image);
  // The log is shared by all instances, so entries from earlier calls must go before its emptiness
  // can prove anything.
  e27_TurnFeature::log().clear();
  EXPECT_EQ(s.activity(e27_TurnFeature(1), 0), -1.0f);
  EXPECT_TRUE(e27_TurnFeature::log().empty());
  // A feature larger than the patch would read past the window.
  EXPECT_NE(errorText([&] { s.activity(e27_CornerFeature(9, 6, 1, 0), 0); })
                .find("a 9 x 6 feature does not fit the 8 x 6 patch"),
            std::string::npos);
}

TEST(LocalScannerTest, WindowsOffTheImageAreRefused) {
  e27_init();
  const eim_ByteImage image = noise(50, 50, 5);
  const vpf_LocalScanner s = scanner(24, 24);
  eim_ByteImage patch;
  // Nothing assigned yet.
  EXPECT_EQ(s.activity(e27_TurnFeature(1), 0), -1.0f);
  s.assign(image);
  // Clipped to 40 .. 50, too small for a patch, yet the position still moves to (40, 40). A window
  // there would reach 64 in a 50 pixel image.
  s.scanRegion(ets_IntRect(40, 40, 60, 60));
  EXPECT_EQ(s.activity(e27_TurnFeature(1), 0), -1.0f);
  EXPECT_THROW(s.getPatch(patch), ert_RangeError);
}

TEST(LocalScannerTest, PatchesComeFromTheCallersImage) {
  eim_ByteImage image = noise(32, 32, 6);
  const vpf_LocalScanner s = scanner(4, 3);
  s.assign(image);
  ASSERT_TRUE(s.goTo(5, 7));
  // Pixel (6, 8) is column 1, row 1 of the window at (5, 7). Seeing 201 there shows that getPatch
  // reads the image itself and not something kept by assign.
  image.arrPtrE[8 * 32 + 6] = 201;  // changed after assign
  eim_ByteImage patch;
  s.getPatch(patch);
  ASSERT_EQ(patch.widthE, 4);
  ASSERT_EQ(patch.heightE, 3);
  for (int32 y = 0; y < 3; ++y) {
    for (int32 x = 0; x < 4; ++x) {
      EXPECT_EQ(patch.arrPtrE[y * 4 + x], image.arrPtrE[(7 + y) * 32 + 5 + x]);
    }
  }
  EXPECT_EQ(patch.arrPtrE[1 * 4 + 1], 201);
}

TEST(LocalScannerTest, StoresThePatchSize) {
  vpf_LocalScanner s = scanner(12, 9);
  // Sizes other than the default 24 x 24, so a field skipped in reading would be noticed.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vpf_LocalScanner back = kernel_testing::roundTrip(s, kind);
    EXPECT_EQ(back.patchWidthE, 12);
    EXPECT_EQ(back.patchHeightE, 9);
  }
  EXPECT_EQ(kernel_testing::text(s),
            "vpf_LocalScanner 1.00\npatch width =   12\npatch height =  9\n");
  EXPECT_EQ(errorText([&] { s = vpf_RectFeature(); }),
            "ert_Error ebs_Object& vpf_LocalScanner::operator=( const "
            "ebs_Object& objectA "
            ") : cannot convert class 'vpf_RectFeature&' into "
            "'vpf_LocalScanner&'");
}

}  // namespace
