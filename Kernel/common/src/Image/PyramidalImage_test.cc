/*
 * Tests the pyramid through its public interface: level sizes and rounding, the three reducible
 * classes, refusals and the state they leave, arithmetic, copying and the stream header. bytes()
 * makes small grey images from a repeating pattern, and halve() computes a level in one pass as a
 * reference for the strip-wise reduction. Refusals are compared by their full text through
 * errorText(), so a changed message in the class needs a change here too.
 */
#include "Kernel/common/src/Image/PyramidalImage.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;

// eim_init() runs before each test body, ahead of the first image that the body creates.
class PyramidalImageTest : public ::testing::Test {
 protected:
  void SetUp() override { eim_init(); }
};

// The values repeat in row order until the image is full, so one value gives a uniform image.
// valuesA must not be empty, as its size is the divisor.
eim_ByteImage bytes(int32 wA, int32 hA, std::vector<unsigned char> valuesA) {
  eim_ByteImage image(wA, hA, false);
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i] = valuesA[i % valuesA.size()];
  }
  return image;
}

// Level j computed in full from level j - 1, for comparison with the
// strip-by-strip reduction.
eim_ByteImage halve(const eim_ByteImage& srcA) {
  // Expects even sides; with an odd one the last column or row would be left out.
  eim_ByteImage out(srcA.width() / 2, srcA.height() / 2, false);
  for (int32 y = 0; y < out.height(); ++y) {
    for (int32 x = 0; x < out.width(); ++x) {
      const unsigned char* a = srcA.pixels() + 2 * y * srcA.width() + 2 * x;
      const unsigned char* b = a + srcA.width();
      out.pixels()[y * out.width() + x] = (a[0] + a[1] + b[0] + b[1] + 2) >> 2;
    }
  }
  return out;
}

TEST_F(PyramidalImageTest, LevelsHalveAndRoundTheirMeans) {
  eim_PyramidalImage pyramid;
  pyramid.depth(3);
  eim_ByteImage base(640, 480, false);
  // The modulus keeps values within 0 to 250, and adding the row number i / 640 shifts the pattern
  // further from row to row.
  for (int32 i = 0; i < base.size(); ++i) base.pixels()[i] = (i * 37 + i / 640) % 251;
  pyramid = base;
  ASSERT_EQ(pyramid.image(1).width(), 320);
  EXPECT_EQ(pyramid.image(1).height(), 240);
  EXPECT_EQ(pyramid.image(2).width(), 160);
  EXPECT_EQ(pyramid.image(2).height(), 120);
  EXPECT_EQ(pyramid.width(), 640);
  const eim_ByteImage one = halve(base);
  EXPECT_TRUE(pyramid.image(1) == one);
  // Level 2 is the mean of rounded level 1 pixels, not of 4 x 4 base pixels; the two can differ by
  // rounding.
  EXPECT_TRUE(pyramid.image(2) == halve(one));
  EXPECT_EQ(pyramid.imageType(), eim_PYRAMIDAL_BYTE_IMAGE);
  EXPECT_EQ(pyramid.imageGrpType(), eim_PYRAMIDAL_IMAGE);

  // With 2 added and the sum shifted by 2, the sums 10, 1, 3 and 1020 give 3, 0, 1 and 255. The
  // second and third case lie on either side of the rounding limit.
  const struct {
    std::vector<unsigned char> quad;
    unsigned char mean;
  } cases[] = {{{1, 2, 3, 4}, 3}, {{0, 0, 0, 1}, 0}, {{0, 1, 1, 1}, 1},
               {{255, 255, 255, 255}, 255}};
  eim_PyramidalImage small;
  small.depth(2);
  for (const auto& c : cases) {
    // From the second case on the size is unchanged, so the levels are refilled without being
    // resized.
    small.baseImage(bytes(2, 2, c.quad));
    EXPECT_EQ(static_cast<const eim_ByteImage&>(small.image(1)).pixels()[0],
              c.mean);
  }
}

TEST_F(PyramidalImageTest, ColourAndLuminanceChrominanceLevels) {
  // The channels must be averaged separately: red 1 + 2 + 3 + 4 gives 12 >> 2 = 3, green 1 gives 3
  // >> 2 = 0, blue 1019 gives 1021 >> 2 = 255.
  eim_RGBByteImage colour(2, 2, false);
  colour.pixels()[0] = ebs_RGBByte(1, 0, 255);
  colour.pixels()[1] = ebs_RGBByte(2, 0, 255);
  colour.pixels()[2] = ebs_RGBByte(3, 1, 255);
  colour.pixels()[3] = ebs_RGBByte(4, 0, 254);
  eim_PyramidalImage pyramid;
  pyramid.depth(2);
  pyramid = colour;
  // The pyramid began with byte levels; assigning a colour image switched the level class.
  EXPECT_EQ(pyramid.levelClassE.idE, eim_RGB_BYTE_IMAGE_ID);
  EXPECT_EQ(static_cast<const eim_RGBByteImage&>(pyramid.image(1)).pixels()[0],
            ebs_RGBByte(3, 0, 255));
  EXPECT_EQ(pyramid.imageType(), eim_PYRAMIDAL_BYTE_IMAGE);

  eim_SegmLCByteImage lc;
  // The source is grey, so the cast picks the assignment that converts a general image.
  lc = static_cast<const eim_Image&>(bytes(4, 4, {10, 20, 30, 40}));
  pyramid.baseImage(lc);
  eim_SegmLCByteImage expected;
  // The reference uses the same sampling mode as create(); with another mode the comparison would
  // not test the same reduction.
  expected.downsampleBy2(lc, eim_UV_SAMPLE_FAST);
  EXPECT_TRUE(pyramid.image(1) == expected);
}

TEST_F(PyramidalImageTest, SizeRuleDepthAndIndexRefusals) {
  eim_PyramidalImage pyramid;
  // Depth 4 needs sides divisible by 8, which 100 is not; depth 3 needs 4, and 100 becomes 50 and
  // then 25.
  pyramid.depth(4);
  EXPECT_EQ(errorText([&] { pyramid.baseImage(bytes(100, 100, {1})); }),
            "ert_RangeError void eim_PyramidalImage::size( int32 widthA, int32 "
            "heightA ): cannot allocate pyramid of depth 4 from width = 100 "
            "and height = 100");
  // The refusal came before any level was resized, so the base is still empty.
  EXPECT_EQ(pyramid.width(), 0);
  pyramid.depth(3);
  pyramid.baseImage(bytes(100, 100, {1}));
  EXPECT_EQ(pyramid.image(2).width(), 25);

  for (int32 bad : {0, -1}) {
    EXPECT_EQ(errorText([&] { pyramid.depth(bad); }),
              "ert_RangeError void eim_PyramidalImage::depth( int32 depthA ): "
              "depthA = " + std::to_string(bad) + " must be higher than 0");
  }
  EXPECT_EQ(pyramid.depth(), 3);
  // The const reference selects the const overload of image(), whose message has its own
  // signature.
  const eim_PyramidalImage& constant = pyramid;
  EXPECT_EQ(errorText([&] { constant.image(3); }),
            "ert_RangeError const eim_Image& eim_PyramidalImage::image( int32 "
            "indexA ) const: indexA = 3 is out of range [ 0, 2 ]");
  EXPECT_EQ(errorText([&] { pyramid.image(-1); }),
            "ert_RangeError eim_Image& eim_PyramidalImage::image( int32 indexA "
            "): indexA = -1 is out of range [ 0, 2 ]");

  // A shared base image; an empty pointer is refused before anything
  // changes.
  eim_ImagePtr shared;
  shared.create(eim_BYTE_IMAGE);
  *shared = bytes(4, 4, {8});
  pyramid.depth(2);
  pyramid.baseImagePtr(shared);
  // Equal addresses show that level 0 is the caller's image and not a copy.
  EXPECT_EQ(&pyramid.image(0), shared.ptr());
  EXPECT_EQ(static_cast<const eim_ByteImage&>(pyramid.image(1)).pixels()[0], 8);
  EXPECT_NE(errorText([&] { pyramid.baseImagePtr(eim_ImagePtr()); }), "no error");
  // The refused null pointer has left the earlier shared base in place.
  EXPECT_EQ(&pyramid.image(0), shared.ptr());

  eim_PyramidalImage fresh;
  fresh.depth(5);
  // Asking for the width of a deep pyramid without a base gives 0, not an error.
  EXPECT_EQ(fresh.width(), 0);
  fresh.depth(1);
  // At depth 1 nothing is halved, so odd sides are accepted.
  fresh.baseImage(bytes(3, 1, {9}));
  EXPECT_EQ(fresh.width(), 3);
}

TEST_F(PyramidalImageTest, OtherLevelClassesAreRefusedWhenLevelsAreBuilt) {
  eim_FloatImage floats(4, 4, false);
  floats.init(2.5f);
  eim_PyramidalImage pyramid;
  pyramid.depth(2);
  // The float image is installed as base before create() refuses its class, so the next two checks
  // find the new class and the pixels in place.
  EXPECT_EQ(errorText([&] { pyramid = floats; }),
            "ert_Error void eim_PyramidalImage::create() : instance of "
            "baseImageL 'eim_FloatImage' is not handled");
  EXPECT_EQ(pyramid.levelClassE.idE, eim_FLOAT_IMAGE_ID);
  EXPECT_TRUE(pyramid.image(0) == floats);
  // With a single level create() returns before its class check, and the same image is accepted.
  pyramid.depth(1);
  pyramid = floats;
  EXPECT_EQ(pyramid.width(), 4);
}

TEST_F(PyramidalImageTest, ArithmeticRebuildsAndComparisonRefuses) {
  eim_PyramidalImage a, b;
  a.depth(2);
  b.depth(2);
  a = bytes(2, 2, {10});
  b = bytes(2, 2, {1, 2, 3, 4});
  a += b;
  // The base is now 11, 12, 13, 14: the sum 50 plus 2, shifted by 2, gives 13. Subtracting 1 from
  // each pixel below gives 46 + 2 = 48 and thus 12.
  EXPECT_EQ(static_cast<const eim_ByteImage&>(a.image(1)).pixels()[0], 13);
  a -= bytes(2, 2, {1});
  EXPECT_EQ(static_cast<const eim_ByteImage&>(a.image(1)).pixels()[0], 12);
  eim_PyramidalImage wide;
  wide.depth(1);
  wide = bytes(4, 2, {1});
  // The other operand is a pyramid of 4 x 2 against 2 x 2, so combine() throws before it
  // multiplies.
  EXPECT_EQ(errorText([&] { a *= wide; }),
            "ert_RangeError eim_Image& eim_PyramidalImage::operator*=( const "
            "eim_Image& imageA ): images differ in size");

  // A copy takes the depth and recomputes the levels from the base.
  eim_PyramidalImage copy(a);
  EXPECT_EQ(copy.depth(), 2);
  EXPECT_TRUE(copy.image(1) == a.image(1));
  // A pyramid and a plain image compare as unequal without an error; two pyramids, as below, reach
  // the comparison that throws.
  EXPECT_FALSE(a == static_cast<const eim_Image&>(bytes(2, 2, {1})));
  EXPECT_EQ(errorText([&] { (void)(a == static_cast<const eim_Image&>(b)); }),
            "ert_NotImplementedError bool eim_PyramidalImage::operator==( const "
            "eim_PyramidalImage& /* pyramidalImageA */ ) const: not "
            "impleneted");
}

TEST_F(PyramidalImageTest, StoredFormRefusesAfterTheVersion) {
  eim_PyramidalImage pyramid;
  ByteOutStream out(esm_IO_ASCII);
  EXPECT_EQ(errorText([&] { pyramid.write(out); }),
            "ert_NotImplementedError write(esm_OutStream& outA) not yet "
            "implemented");
  // Class name and version, 100 shown as 1.00, are written before the refusal.
  EXPECT_EQ(out.bytes(), "eim_PyramidalImage 1.00 ");
  // Feeding this header back passes the version check, so loading ends at the refusal in read().
  ByteInStream in(out.bytes(), esm_IO_ASCII);
  eim_PyramidalImagePtr ptr;
  EXPECT_EQ(errorText([&] { ptr.load(in); }),
            "ert_NotImplementedError read(esm_InStream& inA) not yet "
            "implemented");
  // A version above 100 fails earlier, with the message of the version check.
  ByteInStream newer("eim_PyramidalImage 1.01 ", esm_IO_ASCII);
  EXPECT_NE(errorText([&] { pyramid.read(newer); }).find("higher version"),
            std::string::npos);
  // Binary mode takes the other branch of write(), whose message is spaced differently.
  ByteOutStream binary(esm_IO_BINARY);
  EXPECT_EQ(errorText([&] { pyramid.write(binary); }),
            "ert_NotImplementedError write( esm_OutStream& outA ) not yet "
            "implemented");
}

}  // namespace
