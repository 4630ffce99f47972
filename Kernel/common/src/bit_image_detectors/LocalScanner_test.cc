/*
 * Checks the scanner's bits, walk, regions, sub-sample phases and stored form against values
 * worked out by hand or by a slow pixel-by-pixel reference. Noise images go through assign(),
 * which builds the bit image; a region set afterwards narrows the walk, and positions, jumps and
 * patches are read back through the accessors. The last case records scan indices level by level
 * and closes each level with the scanner, which turns those indices into positions. Each test
 * calls vbf_init() first and builds its own scanner.
 */
#include "Kernel/common/src/bit_image_detectors/LocalScanner.h"

#include <random>
#include <utility>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/bit_image_detectors/LocalScanInfo.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// A fixed seed gives the same pixels on every platform, since the standard specifies the output
// sequence of std::mt19937.
eim_ByteImage noise(int32 wA, int32 hA, uint32 seedA) {
  eim_ByteImage image;
  image.size(wA, hA);
  std::mt19937 rng(seedA);
  for (int32 i = 0; i < image.size(); ++i) image.arrPtrE[i] = uint8(rng() & 255);
  return image;
}

// The box test pixel by pixel, pixels outside the image counting 0.
bool boxBit(const eim_ByteImage& imageA, int32 xA, int32 yA, int32 outerA,
            int32 innerA) {
  auto boxSum = [&](int32 rA) {
    uint32 sum = 0;
    for (int32 y = yA - rA; y <= yA + rA; ++y) {
      for (int32 x = xA - rA; x <= xA + rA; ++x) {
        if (x >= 0 && y >= 0 && x < imageA.widthE && y < imageA.heightE) {
          sum += imageA.arrPtrE[y * imageA.widthE + x];
        }
      }
    }
    return sum;
  };
  // The means are compared by cross-multiplying, so no rounding enters. For radii 3 and 1 the test
  // is inner sum * 49 > outer sum * 9; a flat patch of 10 gives 4410 on both sides and thus a
  // clear bit. The largest product, 49 * 255 * 49, fits easily in 32 bits.
  const uint32 outerSide = 2 * outerA + 1, innerSide = 2 * innerA + 1;
  return boxSum(innerA) * outerSide * outerSide >
         boxSum(outerA) * innerSide * innerSide;
}

TEST(LocalScannerTest, BitImageIsTheBoxTestWithoutBorder) {
  vbf_init();
  const eim_ByteImage image = noise(100, 80, 3);
  vbf_LocalScanner scanner;
  scanner.assign(image, vbf_BitParam(3, 1));
  ASSERT_EQ(scanner.bitWidth(), 100);
  ASSERT_EQ(scanner.bitHeight(), 80);  // three word rows, the last 64 .. 79
  int32 wrong = 0;
  for (int32 y = 0; y < 80; ++y) {
    for (int32 x = 0; x < 100; ++x) wrong += scanner.bit(x, y) != boxBit(image, x, y, 3, 1);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(LocalScannerTest, WalkKeepsTheBandEqualToTheBits) {
  vbf_init();
  const eim_ByteImage image = noise(90, 120, 5);
  vbf_LocalScanner scanner;
  scanner.patchWidthE = 8;
  scanner.patchHeightE = 32;
  scanner.assign(image, vbf_BitParam(2, 0));
  // A region crossing word rows, with windows from y = 20 to 60.
  scanner.origScanRegion(ets_IntRect(5, 20, 30, 93));
  // 30 - 5 - 8 = 17 windows per row (x from 5 to 21) and 93 - 20 - 32 = 41 rows.
  EXPECT_EQ(scanner.positions(), 17 * 41);
  int32 windows = 0, wrong = 0;
  // The body runs before next(), so the walk relies on origScanRegion() having put the window at
  // the region's first position.
  do {
    const uint32* patch = scanner.patch();
    for (int32 j = 0; j < 8; ++j) {
      for (int32 i = 0; i < 32; ++i) {
        wrong += (((patch[j] >> i) & 1) != 0) != scanner.bit(scanner.x() + j, scanner.y() + i);
      }
    }
    EXPECT_EQ(scanner.scanIndex(), windows);
    ++windows;
  } while (scanner.next());
  EXPECT_EQ(windows, 17 * 41);
  EXPECT_EQ(wrong, 0);
  EXPECT_FALSE(scanner.next());  // the end leaves the position
  EXPECT_EQ(scanner.x(), 21);
  EXPECT_EQ(scanner.y(), 60);

  // Jumps: by index, and the refusals.
  scanner.goTo(17 * 3 + 4);
  // Index 55 is row 3, column 4 of the region: x = 5 + 4, y = 20 + 3.
  EXPECT_EQ(std::make_pair(scanner.x(), scanner.y()), std::make_pair(9, 23));
  eim_ByteImage patch;
  scanner.getPatch(patch);
  // Row 5, column 2 of the 8-wide patch at (9, 23) is the bit at (9 + 2, 23 + 5).
  EXPECT_EQ(patch.arrPtrE[5 * 8 + 2] == 255, scanner.bit(11, 28));
  const std::string prefix =
      "ert_Error void vbf_LocalScanner::goTo( int32 xA, int32 yA ) const:\n";
  EXPECT_EQ(errorText([&] { scanner.goTo(22, 23); }), prefix + "xA out of range");
  EXPECT_EQ(errorText([&] { scanner.goTo(5, 61); }), prefix + "yA out of range");
  // x is stored before y is checked, so a jump refused for y has still moved x from 9 to 5.
  EXPECT_EQ(scanner.x(), 5);  // x was taken
}

TEST(LocalScannerTest, SizesRegionsAndRefusals) {
  vbf_init();
  vbf_LocalScanner scanner;
  scanner.patchWidthE = 24;
  const std::string tooSmall =
      "ert_Error void vbf_LocalScanner::createBitImage() const:\n image is too small";
  EXPECT_EQ(errorText([&] { scanner.assign(noise(3, 3, 1), vbf_BitParam(1, 0)); }),
            tooSmall);
  // The image need not hold a 24 x 24 patch: assign() accepts a 4 x 4 image although no window
  // fits in it.
  EXPECT_EQ(errorText([&] { scanner.assign(noise(4, 4, 1), vbf_BitParam(1, 0)); }),
            "no error");
  EXPECT_EQ(errorText([&] { scanner.assign(noise(9, 9, 1), vbf_BitParam(1, 1)); }),
            "ert_Error void vbf_LocalScanner::createBitImage() const:\n outer "
            "radius <= inner radius");
  // A negative inner radius gives the same message as equal radii; a negative outer radius has its
  // own message, checked next.
  EXPECT_EQ(errorText([&] { scanner.assign(noise(9, 9, 1), vbf_BitParam(1, -1)); }),
            "ert_Error void vbf_LocalScanner::createBitImage() const:\n outer "
            "radius <= inner radius");
  EXPECT_EQ(errorText([&] {
              // The lowest int32 is written as a difference because 2147483648 does not fit in an
              // int32 before the minus sign applies.
              scanner.assign(noise(9, 9, 1), vbf_BitParam(-2147483647 - 1, 0));
            }),
            "ert_Error void vbf_LocalScanner::createBitImage() const:\n radii "
            "must not be negative");

  // A region 26 wide has two windows per row; one no wider than the patch
  // has none, and jumping into it is refused rather than divided by zero.
  scanner.assign(noise(60, 40, 2), vbf_BitParam(1, 0));
  scanner.origScanRegion(ets_IntRect(10, 0, 36, 40));
  EXPECT_EQ(scanner.positions(), 2 * 16);
  // With two windows per row, index 3 is column 1 of row 1, so x = 10 + 1.
  EXPECT_EQ(scanner.pos(3).xE, 11.0f);
  scanner.origScanRegion(ets_IntRect(10, 0, 34, 40));
  EXPECT_EQ(scanner.positions(), 0);
  EXPECT_EQ(errorText([&] { scanner.goTo(0); }),
            "ert_Error void vbf_LocalScanner::goTo( int32 indexA ) const:\nthe "
            "scan region holds no window");
  // Regions are clipped to the bit image.
  scanner.origScanRegion(ets_IntRect(-5, -5, 100, 100));
  EXPECT_EQ(scanner.scanRegion(), ets_IntRect(0, 0, 60, 40));
}

TEST(LocalScannerTest, PhasesOfTheDownscale) {
  vbf_init();
  const eim_ByteImage image = noise(41, 30, 7);
  vbf_LocalScanner scanner;
  scanner.patchWidthE = 4;
  scanner.patchHeightE = 4;
  scanner.assign(image, vbf_BitParam(1, 0));
  // At scale exp 0 there is one phase, (0, 0), and assign() has already used it.
  EXPECT_FALSE(scanner.nextOffset());

  scanner.scaleExpE = 1;
  scanner.assign(image, vbf_BitParam(1, 0));
  std::vector<std::pair<int32, int32>> phases;
  while (scanner.nextOffset()) phases.emplace_back(scanner.offsetX(), scanner.offsetY());
  // assign() stands for phase (0, 0), so the loop sees the other three, with x advancing fastest.
  EXPECT_EQ(phases, (std::vector<std::pair<int32, int32>>{{1, 0}, {0, 1}, {1, 1}}));
  EXPECT_FALSE(scanner.nextOffset());

  // Phase (1, 0): the halving starts one column in; (41 - 1) / 2 columns.
  scanner.assign(image, vbf_BitParam(1, 0));
  ASSERT_TRUE(scanner.nextOffset());
  EXPECT_EQ(scanner.bitWidth(), 20);
  EXPECT_EQ(scanner.bitHeight(), 15);
  // Region column 10 maps back to x = (10 << 1) + 1.
  scanner.origScanRegion(ets_IntRect(0, 0, 41, 30));
  // A row has 20 - 4 = 16 windows, so index 10 is still in the first row.
  EXPECT_EQ(scanner.pos(10).xE, 21.0f);
  EXPECT_EQ(scanner.pos(10).yE, 0.0f);
  const ets_Float2DVec half = scanner.halfPatch();
  // Half of the 4-column patch is 2 coarse columns, which cover 4 columns of the assigned image.
  EXPECT_EQ(half.xE, 4.0f);

  // The regions follow the downscale: orig (8, 6)-(30, 20) is (4, 3)-(15, 10).
  scanner.origScanRegion(ets_IntRect(8, 6, 30, 20));
  // The phase is still (1, 0) here, and the expected bounds are the plain halves of the given
  // ones.
  EXPECT_EQ(scanner.scanRegion(), ets_IntRect(4, 3, 15, 10));

  // Two halvings at phase (0, 0): each pixel the rounded mean of means.
  vbf_LocalScanner twice;
  twice.scaleExpE = 2;
  twice.patchWidthE = 2;
  twice.patchHeightE = 2;
  eim_ByteImage flat;
  flat.size(40, 40);
  flat.init(77);
  twice.assign(flat, vbf_BitParam(1, 0));
  EXPECT_EQ(twice.bitWidth(), 10);
}

TEST(LocalScannerTest, StoredFormAndSettings) {
  vbf_init();
  vbf_LocalScanner scanner;
  scanner.patchWidthE = 16;
  scanner.scaleExpE = 1;
  EXPECT_EQ(kernel_testing::text(scanner),
            "vbf_LocalScanner 1.00\npatch width =  16\npatch height = 24\nscale "
            "exp =    1\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vbf_LocalScanner back = kernel_testing::roundTrip(scanner, kind);
    EXPECT_EQ(back.patchWidthE, 16);
    EXPECT_EQ(back.scaleExpE, 1);
  }
  // 33 is the first height refused, because a patch column is one 32-bit word.
  EXPECT_NE(errorText([] {
              kernel_testing::readText<vbf_LocalScanner>(
                  "vbf_LocalScanner 1.00\npatch width = 16\npatch height = "
                  "33\nscale exp = 0\n");
            }).find("the patch must be 1 to 32 rows high"),
            std::string::npos);
}

TEST(LocalScanInfoTest, LevelsAndScore) {
  vbf_init();
  vbf_LocalScanner scanner;
  scanner.patchWidthE = 4;
  scanner.patchHeightE = 4;
  scanner.assign(noise(20, 20, 1), vbf_BitParam(1, 0));
  vbf_LocalScanInfo record;
  record.reset();
  record.update(3, 0.0f);  // records nothing
  record.update(5, 0.9f);
  record.update(7, 0.4f);
  // Candidates keep the order of their update() calls, and index 3 with activity 0 is absent.
  EXPECT_EQ(kernel_testing::values(record.idxArrE), (std::vector<int32>{5, 7}));
  record.closeLevel(0, scanner);
  EXPECT_EQ(record.bestIdxE, 5);
  // Window 5 has its corner at (5, 0); half of the 4 x 4 patch is added to give the centre (7, 2).
  EXPECT_EQ(record.bestPosE, scanner.pos(5) + ets_Float2DVec(2, 2));
  EXPECT_EQ(record.act(), 0.9f);

  // The first candidate scored at a new level becomes the best, whatever
  // its activity; a candidate at 0 or below is dropped.
  record.update(1, 1, -0.7f);
  EXPECT_EQ(record.bestActE, -0.7f);
  EXPECT_EQ(record.bestLvlE, 1);
  // The middle argument is a place in the recorded list {5, 7}, not a scan index: place 0 is
  // window 5, as the best index below shows.
  record.update(1, 0, -0.5f);
  EXPECT_EQ(record.bestActE, -0.5f);
  EXPECT_EQ(record.bestIdxE, 5);
  record.closeLevel(1, scanner);
  EXPECT_EQ(record.levelsE, 2);
  EXPECT_EQ(record.idxArrE.size(), 0);
  // -0.25 is the best activity -0.5 divided by the two closed levels; after one level, 0.9 came
  // back unchanged.
  EXPECT_EQ(record.act(), -0.25f);
  // Closing level 1 emptied the candidate list, so there is no place 0 left to score at level 2.
  EXPECT_NE(errorText([&] { record.update(2, 0, 1.0f); }), "no error");

  // The weighted position: two candidates of 0.5 give the union 0.75 and
  // the mean of their window centres; none give 0 at (0, 0).
  ebs_IntArr idx = kernel_testing::make<ebs_IntArr>({0, 2});
  ebs_FloatArr acts = kernel_testing::make<ebs_FloatArr>({0.5f, 0.5f});
  ets_Float2DVec pos;
  // Windows 0 and 2 have centres (2, 2) and (4, 2), whose equally weighted mean is (3, 2). 1 - 0.5
  // * 0.5 is exact in float, so plain equality holds.
  EXPECT_EQ(scanner.weightedPosition(idx, acts, pos), 0.75f);
  EXPECT_EQ(pos, ets_Float2DVec(3, 2));
  EXPECT_EQ(scanner.weightedPosition(ebs_IntArr(), ebs_FloatArr(), pos), 0.0f);
  EXPECT_EQ(pos, ets_Float2DVec(0, 0));

  // Set before reset(), so the weighted results below also show that reset() keeps this setting.
  record.weightedBestPositionE = true;
  record.reset();
  record.update(0, 0.5f);
  record.update(2, 0.5f);
  record.closeLevel(0, scanner);
  EXPECT_EQ(record.act(), 0.75f);
  EXPECT_EQ(record.bestPosE, ets_Float2DVec(3, 2));

  const vbf_LocalScanInfo back = kernel_testing::roundTrip(record, esm_IO_ASCII);
  EXPECT_EQ(kernel_testing::values(back.idxArrE), (std::vector<int32>{0, 2}));
  EXPECT_EQ(back.bestPosE, ets_Float2DVec(3, 2));
  EXPECT_TRUE(back.weightedBestPositionE);
  EXPECT_EQ(back.levelsE, 1);
}

}  // namespace
