/*
 * Paints on small bitmaps with the drawing, moving and blitting calls of egr_Bitmap and compares
 * the outcome pixel by pixel or as text pictures. A test takes a prepared bitmap from blank, draws
 * on it and hands it to picture, so a failed shape prints as readable rows. The fixture calls
 * egr_init before a test body makes its first bitmap. Refusals show up either as collected
 * warnings or as thrown errors turned into text by errorText.
 */
#include <string>
#include <vector>

#include "Kernel/common/src/Graphics/Bitmap.h"
#include "Kernel/common/src/Graphics/ClassRegistry.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

class DrawingTest : public ::testing::Test {
 protected:
  // gtest runs this before each test body, so egr_init has to tolerate being called repeatedly in
  // one process.
  void SetUp() override { egr_init(); }
};

// The last argument of init is the alignment exponent: 2 rounds a row up to a multiple of 4 bytes.
// A nonzero valueA gives a background on which stray writes become visible.
egr_Bitmap blank(egr_PixelType typeA, int wA, int hA, uint32 valueA = 0) {
  egr_Bitmap bitmap;
  bitmap.init(typeA, wA, hA, 2);
  bitmap.clearPixels();
  for (int y = 0; y < hA; ++y) {
    for (int x = 0; x < wA; ++x) bitmap.pixel(x, y, valueA);
  }
  return bitmap;
}

// The drawn pixels as rows of '#' and '.'.
std::vector<std::string> picture(const egr_Bitmap& bitmapA) {
  std::vector<std::string> rows;
  for (int y = 0; y < bitmapA.heightE; ++y) {
    std::string row;
    // Any nonzero value counts as drawn, so a picture checks the shape and not the colour.
    for (int x = 0; x < bitmapA.widthE; ++x) row += bitmapA.pixel(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST_F(DrawingTest, PixelsAndLines) {
  egr_Bitmap bitmap = blank(egr_BYTE_GRAY, 10, 4);
  bitmap.drawPixel(3, 2, 9);
  // Ten one-byte pixels round up to 12 bytes per row, which puts pixel (3, 2) at byte 2 * 12 + 3 =
  // 27.
  EXPECT_EQ(bitmap.bytesPerRowE, 12);
  EXPECT_EQ(bitmap.arrPtrE[27], 9);

  egr_Bitmap lines = blank(egr_BYTE_GRAY, 6, 6);
  // Drawn from the lower right end upwards; both end points belong to the line, so it has five
  // pixels.
  lines.drawLine(5, 5, 1, 1, 1);
  EXPECT_EQ(picture(lines), (std::vector<std::string>{
                                "......", ".#....", "..#...", "...#..",
                                "....#.", ".....#"}));
  lines = blank(egr_BYTE_GRAY, 6, 2);
  lines.drawLine(0, 0, 4, 1, 1);
  // y = round(x / 4), halves to even: 0, 0, 0, 1, 1.
  EXPECT_EQ(picture(lines), (std::vector<std::string>{"###...", "...##."}));
  lines = blank(egr_BYTE_GRAY, 3, 8);
  // A steep line gets one pixel per row, with x = 2 - 2y / 7 rounded: row 1 gives 1.71 and stays
  // in column 2, row 6 gives 0.29 and reaches column 0.
  lines.drawLine(2, 0, 0, 7, 1);
  EXPECT_EQ(picture(lines), (std::vector<std::string>{
                                "..#", "..#", ".#.", ".#.", ".#.", ".#.",
                                "#..", "#.."}));

  // Clipped: nothing left of the clip rectangle, and a clip rectangle
  // beyond the bitmap is cut to it.
  lines = blank(egr_BYTE_GRAY, 6, 3);
  lines.clipRect(3, 0, 6, 3);
  lines.drawLine(0, 0, 2, 2, 1);
  EXPECT_EQ(picture(lines), std::vector<std::string>(3, "......"));
  lines.clipRect(-50, -50, 500, 500);
  // Both ends lie far outside, yet the crossing parts must fill the whole row 1 and the whole
  // column 2.
  lines.drawLine(-100, 1, 100, 1, 1);
  lines.drawLine(2, -100, 2, 100, 1);
  EXPECT_EQ(picture(lines), (std::vector<std::string>{"..#...", "######",
                                                      "..#..."}));
}

TEST_F(DrawingTest, RectanglesAndOvals) {
  egr_Bitmap bitmap = blank(egr_SHORT_565_RGB, 6, 5);
  // The arguments are a corner and a size: x runs from 1 to 4 and y from 1 to 3, leaving the inner
  // pixels (2, 2) and (3, 2) blank.
  bitmap.drawRect(1, 1, 4, 3, 0xFFFF);
  EXPECT_EQ(picture(bitmap), (std::vector<std::string>{
                                 "......", ".####.", ".#..#.", ".####.",
                                 "......"}));
  bitmap = blank(egr_SHORT_565_RGB, 6, 3);
  bitmap.drawRect(0, 1, 6, 1, 1);
  EXPECT_EQ(picture(bitmap), (std::vector<std::string>{"......", "######",
                                                       "......"}));
  bitmap.clipRect(0, 0, 3, 3);
  // The rectangle starts at column 4, right of the clipped columns 0 to 2, and the fill has width
  // 0. Neither may change the picture drawn before.
  bitmap.drawRect(4, 0, 2, 2, 1);
  bitmap.fillRect(0, 0, 0, 3, 1);
  EXPECT_EQ(picture(bitmap), (std::vector<std::string>{"......", "######",
                                                       "......"}));
  // Only the part inside the clip rectangle: the left side and the cut top
  // and bottom rows.
  bitmap = blank(egr_LONG_RGB, 6, 4);
  bitmap.clipRect(0, 0, 3, 4);
  // Unclipped, the rectangle would span columns 1 to 5. Its right side at column 5 disappears, and
  // the clip edge must not be drawn as a side in its place.
  bitmap.drawRect(1, 0, 5, 4, 7);
  EXPECT_EQ(picture(bitmap), (std::vector<std::string>{
                                 ".##...", ".#....", ".#....", ".##..."}));

  egr_Bitmap filled = blank(egr_BYTE_GRAY, 7, 7);
  // The shape fits a circle of radius 3.5 around pixel (3, 3): row 0 is 3 away, the half width
  // there is sqrt(12.25 - 9) = 1.8, so columns 2 to 4 are set.
  filled.fillOval(0, 0, 7, 7, 1);
  EXPECT_EQ(picture(filled), (std::vector<std::string>{
                                 "..###..", ".#####.", "#######", "#######",
                                 "#######", ".#####.", "..###.."}));
  egr_Bitmap outline = blank(egr_BYTE_GRAY, 7, 7);
  // The outline has to share its outermost pixels in each row with the filled oval above.
  outline.drawOval(0, 0, 7, 7, 1);
  EXPECT_EQ(picture(outline), (std::vector<std::string>{
                                  "..###..", ".#...#.", "#.....#", "#.....#",
                                  "#.....#", ".#...#.", "..###.."}));
  egr_Bitmap even = blank(egr_BYTE_GRAY, 4, 4);
  // With an even size the centre falls between pixels, and the result must still be symmetric.
  even.fillOval(0, 0, 4, 4, 1);
  EXPECT_EQ(picture(even), (std::vector<std::string>{".##.", "####", "####",
                                                     ".##."}));
}

TEST_F(DrawingTest, OneBitTargetsWarn) {
  egr_Bitmap mask = blank(egr_BIT_MASK, 8, 2);
  // The collector starts after blank has filled the mask, so the count below covers just the four
  // calls that follow.
  kernel_testing::WarningCollector warnings;
  mask.drawPixel(1, 1, 1);
  mask.drawLine(0, 0, 7, 1, 1);
  mask.fillOval(0, 0, 8, 2, 1);
  mask.move(0, 0, 4, 1, 1, 1);
  // An assertion rather than an expectation, because the lines below index into texts.
  ASSERT_EQ(warnings.texts.size(), 4u);
  EXPECT_EQ(warnings.texts[0],
            "void egr_Bitmap::drawPixel( int32 xA, int32 yA ): drawing on 1 bit "
            "bitmaps not supported");
  EXPECT_EQ(warnings.texts[2],
            "void egr_Bitmap::fillOval( int32 xMinA, int32 yMinA, int32 widthA, "
            "int32 heightA, uint32 fillA ): drawing on 1 bit bitmaps not "
            "supported");
  EXPECT_EQ(warnings.texts[3],
            "void egr_Bitmap::move( int32 xMinA, int32 yMinA, int32 widthA, "
            "int32 heightA, int32 deltaXA, int32 deltaYA ): moving on 1 bit "
            "bitmaps not supported");
  EXPECT_EQ(picture(mask), std::vector<std::string>(2, "........"));
}

TEST_F(DrawingTest, MovesHandleOverlaps) {
  egr_Bitmap bitmap = blank(egr_LONG_ARGB, 4, 4);
  for (int y = 0; y < 4; ++y) {
    // Values are distinct and nonzero, 1 to 4 in row 0 up to 31 to 34 in row 3, so a pixel's value
    // tells where it came from.
    for (int x = 0; x < 4; ++x) bitmap.pixel(x, y, uint32(10 * y + x + 1));
  }
  const egr_Bitmap original(bitmap);
  bitmap.move(0, 0, 4, 4, 0, 0);
  EXPECT_TRUE(bitmap == original);
  // One row down inside itself equals moving from a copy.
  bitmap.move(0, 0, 4, 3, 0, 1);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(bitmap.pixel(x, 0), original.pixel(x, 0));
    for (int y = 1; y < 4; ++y) EXPECT_EQ(bitmap.pixel(x, y), original.pixel(x, y - 1));
  }
  // Left by one, within the row; the block is cut so it lands inside.
  bitmap = original;
  // Of the columns -5 to 14, columns 1 to 3 remain and land on 0 to 2. Row 0 turns from 1 2 3 4
  // into 2 3 4 4, the last pixel keeping its old value.
  bitmap.move(-5, 0, 20, 1, -1, 0);
  EXPECT_EQ(bitmap.pixel(0, 0), 2u);
  EXPECT_EQ(bitmap.pixel(2, 0), 4u);
  EXPECT_EQ(bitmap.pixel(3, 0), 4u);
}

TEST_F(DrawingTest, BlitsResampleConvertAndStayInside) {
  egr_Bitmap source = blank(egr_LONG_RGB, 4, 4);
  for (int y = 0; y < 4; ++y) {
    // The factor gives the three channels different values, at most 15, 30 and 45, so nothing
    // carries over and swapped channels would be noticed.
    for (int x = 0; x < 4; ++x) source.pixel(x, y, uint32(0x010203 * (4 * y + x)));
  }
  egr_Bitmap target = blank(egr_LONG_RGB, 4, 4);
  target.blit(0, 0, 4, 4, source, 0, 0, 4, 4);
  EXPECT_TRUE(target == source);
  egr_Bitmap big = blank(egr_LONG_RGB, 8, 8);
  // Equal sizes do not make this a plain copy: the first corner matches its source pixel, its
  // right neighbour does not. (0, 0) and (5, 5) lie diagonally just outside the target rectangle.
  big.blit(1, 1, 4, 4, source, 0, 0, 4, 4);
  EXPECT_EQ(big.pixel(1, 1), source.pixel(0, 0));
  EXPECT_NE(big.pixel(2, 1), source.pixel(1, 0));
  EXPECT_EQ(big.pixel(0, 0), 0u);
  EXPECT_EQ(big.pixel(5, 5), 0u);

  egr_Bitmap grey = blank(egr_BYTE_GRAY, 4, 4);
  EXPECT_NE(errorText([&] { grey.blit(0, 0, 2, 2, source, 0, 0, 4, 4); }),
            "no error");
  EXPECT_EQ(errorText([&] { grey.fastblit(0, 0, 2, 2, source, 0, 0, 4, 4); }),
            "ert_Error Cannot convert from egr_LONG_RGB to egr_BYTE_GRAY");

  // Pixel picking repeats each source pixel 2 x 2 times, converting it.
  egr_Bitmap small = blank(egr_BYTE_GRAY, 2, 2);
  small.pixel(0, 0, 10);
  small.pixel(1, 0, 20);
  small.pixel(0, 1, 30);
  small.pixel(1, 1, 255);
  egr_Bitmap four = blank(egr_LONG_ARGB, 4, 4);
  four.fastblit(0, 0, 4, 4, small, 0, 0, 2, 2);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Grey 20 becomes 0xFF141414: the value goes into all three colour channels and alpha is
      // full.
      EXPECT_EQ(four.pixel(x, y),
                0xFF000000u + small.pixel(x / 2, y / 2) * 0x010101u);
    }
  }
  egr_Bitmap mask = blank(egr_BIT_MASK, 8, 1);
  mask.fastblit(0, 0, 8, 1, four, 0, 0, 4, 1);
  EXPECT_EQ(picture(mask), std::vector<std::string>{"########"});

  // Negative and oversized rectangles are cut to both bitmaps.
  egr_Bitmap guarded = blank(egr_BYTE_GRAY, 4, 4, 5);
  const egr_Bitmap before(guarded);
  guarded.fastblit(-3, -3, 20, 20, small, -2, -1, 9, 9);
  guarded.blit(-3, -3, 20, 20, small, -2, -1, 9, 9);
  guarded.fastblit(-1, -1, 2, 2, small, -1, -1, 2, 2);
  guarded.blit(0, 0, 2, 2, small, 1, 1, 2, 2);
  egr_Bitmap outside = blank(egr_BYTE_GRAY, 4, 4, 5);
  // These target rectangles begin at column 4 and row 5 of a 4 x 4 bitmap, so no pixel may change.
  outside.fastblit(4, 0, 4, 4, small, 0, 0, 2, 2);
  outside.blit(0, 5, 4, 4, small, 0, 0, 2, 2);
  EXPECT_TRUE(outside == before);
  // A bitmap blitted onto itself reads from a copy.
  const egr_Bitmap snapshot(guarded);
  // Each target pixel comes from one step down and right, and the source rectangle sticks out by
  // one row and column, which leaves 3 x 3 pixels to copy.
  guarded.fastblit(0, 0, 4, 4, guarded, 1, 1, 4, 4);
  EXPECT_EQ(guarded.pixel(0, 0), snapshot.pixel(1, 1));
  EXPECT_EQ(guarded.pixel(2, 2), snapshot.pixel(3, 3));
}

}  // namespace
