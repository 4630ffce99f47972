/*
 * Pins down the 32-bit image: wrapping and truncating arithmetic, section copies, rescaling,
 * rotation, mirroring and the stored form, along with exact error texts. make() builds an image
 * from a list of values and pixels() reads one back as a vector, so most expectations are plain
 * lists in row order. The fixture calls eim_init() before each test, as creating an image by its
 * type depends on the registered classes.
 */
#include "Kernel/common/src/Image/IntImage.h"

#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::text;

class IntImageTest : public ::testing::Test {
 protected:
  void SetUp() override { eim_init(); }
};

// Fills the image row by row and starts the list again when it runs out, so {9} gives a uniform
// image. The list must not be empty unless the image is, because the index is taken modulo its
// length.
eim_IntImage make(int32 wA, int32 hA, std::vector<int> valuesA) {
  eim_IntImage image(wA, hA, false);
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i] = valuesA[i % valuesA.size()];
  }
  return image;
}

std::vector<int> pixels(const eim_IntImage& imageA) {
  return std::vector<int>(imageA.pixels(), imageA.pixels() + imageA.size());
}

TEST_F(IntImageTest, WrappingArithmeticAndConversion) {
  eim_IntImage a = make(2, 1, {INT_MAX, -3});
  // INT_MAX + 1 must wrap to INT_MIN instead of saturating.
  a += 1;
  EXPECT_EQ(pixels(a), (std::vector<int>{INT_MIN, -2}));
  eim_IntImage b = make(2, 1, {5, 3});
  EXPECT_EQ(pixels(b - make(2, 1, {3, 5})), (std::vector<int>{2, -2}));
  eim_ByteImage bytes(2, 1, false);
  bytes.pixels()[0] = 3;
  bytes.pixels()[1] = 200;
  // Byte pixels count as unsigned: 3 - 200 is -197.
  EXPECT_EQ(pixels(b - bytes), (std::vector<int>{2, -197}));
  // 65536 * 65536 is 2^32, whose low 32 bits are all zero.
  EXPECT_EQ(pixels(make(1, 1, {65536}) * make(1, 1, {65536})),
            (std::vector<int>{0}));
  // 1.5 and -1.5 both lose their fraction toward zero.
  EXPECT_EQ(pixels(make(2, 1, {3, -3}) * 0.5f), (std::vector<int>{1, -1}));
  // 3e10 does not fit into 32 bits, and such a product becomes INT_MIN.
  EXPECT_EQ(pixels(make(1, 1, {3}) * 1e10f), (std::vector<int>{INT_MIN}));
  eim_IntImage fromBytes(bytes);
  EXPECT_EQ(pixels(fromBytes), (std::vector<int>{3, 200}));
  // The byte image takes the low 8 bits of int pixels and int operands.
  eim_ByteImage low(make(2, 1, {257, -1}));
  // 257 is 256 + 1 and leaves 1; -1 has all bits set and leaves 255.
  EXPECT_EQ(low.pixels()[0], 1);
  EXPECT_EQ(low.pixels()[1], 255);
  low += make(2, 1, {255, 2});
  // 1 + 255 = 256 leaves 0, and 255 + 2 = 257 leaves 1.
  EXPECT_EQ(low.pixels()[0], 0);
  EXPECT_EQ(low.pixels()[1], 1);
  // Sizes are checked before types, and a refused operand changes nothing.
  EXPECT_EQ(errorText([&] { b += make(1, 1, {1}); }),
            "ert_RangeError eim_Image& eim_IntImage::operator+=( const "
            "eim_Image& imageA ): sizes do not fit");
  EXPECT_EQ(errorText([&] { b * make(3, 1, {1}); }),
            "ert_RangeError eim_IntImage eim_IntImage::operator*( const "
            "eim_Image& imageA ) const: sizes do not fit");
  EXPECT_EQ(pixels(b), (std::vector<int>{5, 3}));
}

TEST_F(IntImageTest, ExtremesAndTheirWarnings) {
  int lo = 1, hi = 2;
  make(3, 1, {4, -9, 7}).range(lo, hi);
  EXPECT_EQ(lo, -9);
  EXPECT_EQ(hi, 7);
  kernel_testing::WarningCollector warnings;
  eim_IntImage empty;
  EXPECT_EQ(empty.max(), 0);
  EXPECT_EQ(empty.min(), 0);
  empty.range(lo, hi);
  // range() on an empty image leaves its arguments alone, so lo still holds the -9 of the earlier
  // call.
  EXPECT_EQ(lo, -9);
  // One warning each for max(), min() and range(), in the order of the calls.
  EXPECT_EQ(warnings.texts.size(), 3u);
  EXPECT_EQ(warnings.texts[2], "range: image is empty");
}

TEST_F(IntImageTest, SectionCopies) {
  eim_IntImage src = make(3, 2, {1, 2, 1000, 4, 5, 1000});
  eim_IntImage out;
  out.copy(src, ets_IntRect(1, 0, 5, 2));  // two columns past the right edge
  // Columns 1 to 4 are requested but the source ends at column 2. The output is still 4 wide, and
  // the two columns beyond the edge come out as 1000.
  EXPECT_EQ(pixels(out), (std::vector<int>{2, 1000, 1000, 1000, 5, 1000,
                                           1000, 1000}));
  eim_IntImage dst = make(2, 2, {9});
  dst.copy(2, 0, make(1, 1, {7}));  // at x = width: nothing, no error
  EXPECT_EQ(pixels(dst), (std::vector<int>{9, 9, 9, 9}));
  // One column further than the tolerated x = width is an error.
  EXPECT_EQ(errorText([&] { dst.copy(3, 0, make(1, 1, {7})); }),
            "ert_Error eim_IntImage::copy( int32, int32, const eim_Image& ): "
            "no section shared by destination and source rectangle");
  dst.copy(0, 0, eim_IntImage());  // an empty source: nothing
  dst.copy(-1, -1, make(2, 2, {1, 2, 3, 4}));
  // Placed at (-1, -1), only the source's lower right pixel, 4, falls inside the destination, at
  // its first position.
  EXPECT_EQ(pixels(dst), (std::vector<int>{4, 9, 9, 9}));
  EXPECT_EQ(errorText([&] { dst.copy(dst, ets_IntRect(0, 0, 1, 1)); }),
            "ert_Error eim_IntImage::copy( const eim_Image&, const "
            "ets_IntRect& ): destination and source is the same image");
  EXPECT_EQ(errorText([&] { dst.copy(0, 0, dst); }),
            "ert_Error eim_IntImage::copy( int32 xA, int32, const eim_Image&, "
            "const ets_IntRect& ): destination and source is the same image");
  // The left edge 2 lies beyond the right edge 1, and a reversed rectangle is a range error.
  EXPECT_NE(errorText([&] { out.copy(src, ets_IntRect(2, 0, 1, 1)); })
                .find("ert_RangeError"),
            std::string::npos);
}

TEST_F(IntImageTest, HalvingAndRescaling) {
  // 16777219 is 2^24 + 3, which a float cannot hold, so it shows which direction goes through
  // single precision. Across a row the halving stays in integers: 8388609.5 is cut to 8388609.
  eim_IntImage pair = make(2, 1, {16777219, 0}), across(1, 1, false);
  eim_IntImage::sampleWidthDownBy2(pair, across);
  EXPECT_EQ(across.pixels()[0], 8388609);
  eim_IntImage column = make(1, 2, {16777219, 0}), down(1, 1, false);
  eim_IntImage::sampleHeightDownBy2(column, down);
  // Down a column the sum is first rounded to 16777220, so half of it is 8388610.
  EXPECT_EQ(down.pixels()[0], 8388610);
  eim_IntImage negative = make(2, 1, {-3, 0});
  eim_IntImage::sampleWidthDownBy2(negative, across);
  // -1.5 is cut to -1; an arithmetic shift would give -2.
  EXPECT_EQ(across.pixels()[0], -1);

  eim_IntImage nine = make(9, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  eim_IntImage out;
  ets_IntRect used = out.rescale(nine, 2, 2);
  // Two halvings turn 8 columns into 2, so the ninth column is left out of the rectangle reported
  // as used.
  EXPECT_EQ(used, ets_IntRect(0, 0, 8, 2));
  EXPECT_EQ(out.width(), 2);
  EXPECT_EQ(out.pixels()[0], 2);  // ((1+2)/2 + (3+4)/2) / 2
  EXPECT_EQ(out.rescale(make(3, 1, {10, 20, 30}), 2, 1),
            ets_IntRect(0, 0, 3, 1));
  // 3 to 2 is no halving, so values are interpolated: 25 lies midway between 20 and 30.
  EXPECT_EQ(pixels(out), (std::vector<int>{10, 25}));
  out.rescale(make(2, 1, {0, 100}), 3, 1);
  // When enlarging, the end pixels stay at the ends and the new middle one is their mean.
  EXPECT_EQ(pixels(out), (std::vector<int>{0, 50, 100}));
  out.rescale(nine, ets_IntRect(3, 3, 3, 5), 2, 2);
  // The rectangle has no width, yet the output gets the requested 2 x 2 pixels, all zero.
  EXPECT_EQ(pixels(out), (std::vector<int>{0, 0, 0, 0}));
  out.rescale(nine, 0, 4);
  // A target width of 0 gives an empty image without an error, unlike the negative width below.
  EXPECT_EQ(out.size(), 0);
  EXPECT_EQ(errorText([&] { out.rescale(nine, -1, 4); }),
            "ert_RangeError ets_IntRect eim_IntImage::rescale( const "
            "eim_Image&, const ets_IntRect&, int32, int32 ): negative size -1 "
            "x 4");
}

TEST_F(IntImageTest, RotationAndMirrors) {
  // The fixed seed gives the same pixels on each run.
  std::mt19937 gen(3);
  eim_IntImage image(7, 5, false);
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i] = static_cast<int>(gen() % 2000000) - 1000000;
  }
  eim_IntImage turned;
  turned.rotate(image, 0.0f, 3, 2);
  // A turn by zero must give back each pixel exactly, with no trace of interpolation.
  EXPECT_TRUE(turned == image);
  turned = image;
  // The centre (7, 5) equals width and height, so it sits on the border and is still accepted; x =
  // 8 below is not. Source and destination are the same object here, so pixels must not be
  // overwritten before they are read.
  turned.rotate(turned, 0.0f, ets_Int2DVec(7, 5));  // from itself
  EXPECT_TRUE(turned == image);
  EXPECT_EQ(errorText([&] { turned.rotate(image, 1.0f, 8, 0); }),
            "ert_NotImplementedError rotate: rotation center not within image "
            ": not implemented ");
  EXPECT_EQ(errorText([&] { turned.rotate(eim_ByteImage(2, 2, false), 1.0f, 0, 0); }),
            "ert_Error rotate: only eim_IntImage allowed as first argument");
  // A wide image turned far about a border point reads only inside it.
  eim_IntImage wide = make(200, 3, {1, 2, 3});
  for (float angle : {0.7f, 1.5f, 2.9f, -2.2f}) {
    turned.rotate(wide, angle, 200, 3);
    EXPECT_EQ(turned.width(), 200);
  }
  eim_IntImage m = make(5, 1, {1, 2, 3, 4, 5});
  m.mirrorX();
  // With an odd length the middle pixel stays where it is.
  EXPECT_EQ(pixels(m), (std::vector<int>{5, 4, 3, 2, 1}));
  eim_IntImage rows = make(1, 3, {1, 2, 3});
  rows.mirrorY();
  EXPECT_EQ(pixels(rows), (std::vector<int>{3, 2, 1}));
}

TEST_F(IntImageTest, StoredForm) {
  eim_IntImage image = make(2, 1, {7, -3});
  std::string t = text(image);
  // The class name and version come first, then the sizes, then the pixels, each followed by a
  // blank.
  EXPECT_EQ(t, "eim_IntImage 1.00 width = 2\nheight = 1\n7 -3 \n");
  ByteInStream in(t);
  eim_IntImage back;
  back.read(in);
  EXPECT_TRUE(back == image);
  std::string binary = text(image, esm_IO_BINARY);
  ByteInStream bin(binary, esm_IO_BINARY);
  // Reset first, so that the equality below can only come from the binary read.
  back = eim_IntImage();
  back.read(bin);
  EXPECT_TRUE(back == image);
  // Three texts that must be refused: a different version, one pixel too few, and 90000 x 90000 =
  // 8,100,000,000 pixels, more than an int32 can count.
  for (std::string bad :
       {std::string("eim_IntImage 1.01 width = 2\nheight = 1\n7 -3 \n"),
        std::string("eim_IntImage 1.00 width = 2\nheight = 1\n7 \n"),
        std::string("eim_IntImage 1.00 width = 90000\nheight = 90000\n7\n")}) {
    EXPECT_NE(errorText([&] {
                ByteInStream b(bad);
                back.read(b);
              }),
              "no error")
        << bad;
  }
  EXPECT_NE(errorText([&] {
              // The binary form with its last byte cut off.
              ByteInStream b(binary.substr(0, binary.size() - 1), esm_IO_BINARY);
              back.read(b);
            }),
            "no error");
  // None of the failed reads may have changed the image read before them.
  EXPECT_TRUE(back == image);
  eim_ImagePtr created;
  created.create(eim_INT_IMAGE);
  EXPECT_EQ(created->pid().idE, 16400u);
}

}  // namespace
