/*
 * Checks the luminance-chrominance image against values small enough to work out by hand. The
 * helpers build planes whose pixel values follow from their index, so an expected byte also tells
 * which source pixel it came from. The tests go from plane sizes through conversion, plane
 * sharing, chroma resampling, section copies and rescaling to the stored forms. Refused calls run
 * inside errorText, which turns the thrown error into text, and several tests then compare the
 * image with a copy taken earlier to show that a failed call changed nothing.
 */
#include "Kernel/common/src/Image/SegmLCByteImage.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Graphics/testing/RecordingGraphics.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

class SegmLCByteImageTest : public ::testing::Test {
 protected:
  // The test framework runs this before each test body, so no test depends on another one having
  // called eim_init first.
  void SetUp() override { eim_init(); }
};

// Lays the values out row by row in hA rows. The width is the value count divided by hA, so the
// count must be a multiple of hA: the loop writes every value, and 7 values in 2 rows would make
// an image of only 6 pixels.
eim_ByteImage greyRow(std::vector<int> valuesA, int32 hA = 1) {
  eim_ByteImage image(int32(valuesA.size()) / hA, hA, false);
  for (size_t i = 0; i < valuesA.size(); ++i) {
    image.pixels()[i] = static_cast<unsigned char>(valuesA[i]);
  }
  return image;
}

// Luminance i * 3, chroma (i, 200 - i) in plane order.
eim_SegmLCByteImage numbered(int32 wA, int32 hA, int32 rA) {
  eim_SegmLCByteImage image(wA, hA, rA, false);
  for (int32 i = 0; i < image.size(); ++i) {
    // The cast keeps the low 8 bits, so luminance stops rising after index 85: index 86 gives 258,
    // stored as 2. Only the 16 x 8 image below is large enough for this, and its test looks at
    // chroma alone.
    image.yImagePtrE->pixels()[i] = static_cast<unsigned char>(i * 3);
  }
  for (int32 i = 0; i < image.uvImagePtrE->size(); ++i) {
    image.uvImagePtrE->pixels()[i] = ebs_UVByte(uint8(i), uint8(200 - i));
  }
  return image;
}

// Widening the bytes to int lets them be compared with plain integer lists and makes a failing
// comparison print numbers instead of characters.
std::vector<int> bytesOf(const eim_ByteImage& imageA) {
  return std::vector<int>(imageA.pixels(), imageA.pixels() + imageA.size());
}

TEST_F(SegmLCByteImageTest, GeometryFollowsTheSizeRule) {
  eim_SegmLCByteImage image;
  EXPECT_EQ(image.width(), 0);
  EXPECT_EQ(image.log2SizeRatio(), 0);
  // Odd sides round up: 5 x 3 at ratio 1 needs ceil(5 / 2) x ceil(3 / 2) = 3 x 2 chroma pixels.
  image.size(5, 3, 1);
  EXPECT_EQ(image.uvImagePtrE->widthE, 3);
  EXPECT_EQ(image.uvImagePtrE->heightE, 2);
  // Setting the offset field resizes nothing. At width 5 the need stays ceil((1 + 5) / 2) = 3, and
  // the plane grows only when size is called with width 6.
  image.uvOffsetXE = 1;
  EXPECT_EQ(image.determinedUVWidth(), 3);
  image.size(6, 3);
  EXPECT_EQ(image.uvImagePtrE->widthE, 4);  // ceil(7 / 2)
  eim_SegmLCByteImage lc = numbered(6, 2, 1);
  lc.uvOffsetXE = 1;
  // Luminance column 3 shifted by 1 gives (3 + 1) >> 1 = 2, and row 1 gives 1 >> 1 = 0. Comparing
  // addresses shows that uvByte returns a reference into the plane, not a copy.
  EXPECT_EQ(&lc.uvByte(3, 1), &lc.uvImagePtrE->pixels()[2]);  // (2, 0)
  lc.size(8, 8, 2);
  lc.free();
  // free keeps the ratio, so the two-argument size that follows still works at ratio 2 and makes 8
  // >> 2 = 2 chroma columns.
  EXPECT_EQ(lc.log2SizeRatio(), 2);
  lc.size(8, 8);
  EXPECT_EQ(lc.uvImagePtrE->widthE, 2);
  EXPECT_EQ(errorText([&] { lc.ownData(); }),
            "ert_NotImplementedError bool eim_SegmLCByteImage::ownData() "
            "const: not implemented, use yOwnData() or uvOwnData() instead");
  // A result of 0 from rfind with start position 0 means that the text begins with this error
  // class; the rest of the message is left open. Ratio 31 is one above kMaxLog2SizeRatio.
  EXPECT_EQ(errorText([&] { lc.log2SizeRatio(31, eim_UV_SAMPLE_FAST); })
                .rfind("ert_RangeError", 0),
            0u);
}

TEST_F(SegmLCByteImageTest, ConvertsGreyColourAndRefusesOthers) {
  eim_SegmLCByteImage image;
  // The cast selects the general eim_Image assignment, which picks the conversion by the source's
  // type. A grey source gives full-resolution chroma filled with the neutral value 128.
  image = static_cast<const eim_Image&>(greyRow({1, 2, 3, 4, 5, 6, 7, 8}, 2));
  EXPECT_EQ(bytesOf(*image.yImagePtrE), std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(image.uvImagePtrE->widthE, 4);
  EXPECT_EQ(image.uvImagePtrE->pixels()[7], ebs_UVByte(128, 128));
  eim_RGBByteImage rgb(2, 1, false);
  rgb.pixels()[0] = ebs_RGBByte(255, 0, 0);
  rgb.pixels()[1] = ebs_RGBByte(0, 255, 0);
  image = static_cast<const eim_Image&>(rgb);
  EXPECT_EQ(image.yImagePtrE->pixels()[0], 76);
  EXPECT_EQ(image.uvImagePtrE->pixels()[0], ebs_UVByte(91, 255));
  EXPECT_EQ(image.uvImagePtrE->pixels()[1], ebs_UVByte(55, 0));
  eim_SegmLCByteImage before = image;
  // The refused type must be noticed before any plane is written, since the image has to equal its
  // earlier copy afterwards.
  EXPECT_EQ(errorText([&] { image = static_cast<const eim_Image&>(eim_FloatImage()); }),
            "ert_Error eim_Image& eim_SegmLCByteImage::operator=( const "
            "eim_Image& imageA ): attempt to copy an unhandled type "
            "'eim_FloatImage'");
  EXPECT_TRUE(image == before);
  // And back: the byte image takes the luminance, the colour image
  // applies each chroma pixel to its block.
  eim_SegmLCByteImage half = numbered(4, 2, 1);
  EXPECT_EQ(bytesOf(eim_ByteImage(static_cast<const eim_Image&>(half))),
            bytesOf(*half.yImagePtrE));
  eim_RGBByteImage back(static_cast<const eim_Image&>(half));
  // Pixel 5 of a 4-wide image is (1, 1): luminance 5 * 3 = 15, chroma column 1 >> 1 = 0. Pixel 3
  // is (3, 0) and falls into chroma column 1.
  EXPECT_EQ(back.pixels()[5], ebs_rgbByte(15, ebs_UVByte(0, 200)));
  EXPECT_EQ(back.pixels()[3], ebs_rgbByte(9, ebs_UVByte(1, 199)));
  // The offset has to be set before size, so that the chroma plane gets ceil((1 + 4) / 2) = 3
  // columns and pixel 2 exists. Luminance pixel (3, 0) then reads column (3 + 1) >> 1 = 2, and the
  // expected 9 needs the luminance to survive a resize to the same size.
  half.uvOffsetXE = 1;
  half.size(4, 2);
  half.uvImagePtrE->pixels()[2] = ebs_UVByte(7, 8);
  eim_RGBByteImage shifted(static_cast<const eim_Image&>(half));
  EXPECT_EQ(shifted.pixels()[3], ebs_rgbByte(9, ebs_UVByte(7, 8)));
}

TEST_F(SegmLCByteImageTest, ImagePtrSharesPlanesAndImportsCheckSizes) {
  eim_SegmLCByteImage image;
  ebs_ObjectPtr y;
  y.adopt(new eim_ByteImage(6, 4, false));
  ebs_ObjectPtr uv;
  uv.adopt(new eim_UVByteImage(3, 2, false));
  image.imagePtr(y, uv);
  EXPECT_EQ(image.log2SizeRatio(), 1);
  EXPECT_EQ(image.yImagePtrE.ptr(), y.ptr());
  // init writes through the shared plane, so the last of the 6 * 4 luminance pixels is seen to
  // change through the caller's own pointer.
  image.init(9, ebs_UVByte(1, 2));
  EXPECT_EQ(static_cast<eim_ByteImage&>(*y.ptr()).pixels()[23], 9);
  const std::string prefix =
      "ert_Error eim_SegmLCByteImage::imagePtr( const ebs_ObjectPtr&, const "
      "ebs_ObjectPtr& ): ";
  ebs_ObjectPtr y5;
  y5.adopt(new eim_ByteImage(5, 4, false));
  // This pair is refused although ceil(5 / 2) x ceil(4 / 2) is 3 x 2, so imagePtr is stricter
  // about odd luminance sides than the size rule used by size.
  EXPECT_EQ(errorText([&] { image.imagePtr(y5, uv); }),
            prefix + "failed to determine a consistent log2SizeRatio");
  EXPECT_EQ(errorText([&] { image.imagePtr(ebs_ObjectPtr(), uv); }),
            prefix + "yImagePtrA is 0 or invalid");
  // A luminance plane passed as chroma gets the same message as a null pointer, so "invalid"
  // covers an object of the wrong type too.
  EXPECT_EQ(errorText([&] { image.imagePtr(y, y); }),
            prefix + "uvImagePtrA is 0 or invalid");
  // The size 6 x 4 in this message also shows that the refused imagePtr calls above left the first
  // luminance plane installed.
  EXPECT_EQ(errorText([&] { image.import(eim_ByteImage(2, 2, false)); }),
            "ert_RangeError eim_SegmLCByteImage& eim_SegmLCByteImage::import( "
            "const eim_ByteImage& yImageA ): image has different size: ( 2, "
            "2 ), *this: ( 6, 4 )");
  eim_SegmLCByteImage pair(eim_ByteImage(8, 4, false),
                           eim_UVByteImage(2, 1, false));
  // 8 x 4 luminance over 2 x 1 chroma is a factor of 4 in both directions, hence ratio 2.
  EXPECT_EQ(pair.log2SizeRatio(), 2);
  EXPECT_EQ(errorText([&] {
              pair.import(eim_ByteImage(6, 4, false), eim_UVByteImage());
            }),
            "ert_Error void eim_SegmLCByteImage::determineLog2SizeRatio(): Y "
            "image size 6x4 / UV image size 0x0 is inconsistent");
}

TEST_F(SegmLCByteImageTest, PlaneHalvingAndDoubling) {
  eim_SegmLCByteImage lc;
  eim_ByteImage out;
  lc.downsampleBy2(greyRow({10, 20, 30, 40}), out, eim_UV_SAMPLE_SMOOTH);
  EXPECT_EQ(bytesOf(out), std::vector<int>({20, 36}));
  lc.upsampleBy2(greyRow({10, 20}), out, eim_UV_SAMPLE_SMOOTH);
  // Each smooth row holds the source values at odd positions and the mean of the two neighbours
  // between them, (10 + 20) / 2 = 15; the first position repeats the edge value. Fast doubling
  // repeats each pixel instead.
  EXPECT_EQ(bytesOf(out), std::vector<int>({10, 10, 15, 20, 10, 10, 15, 20}));
  lc.upsampleBy2(greyRow({10, 20}), out, eim_UV_SAMPLE_FAST);
  EXPECT_EQ(bytesOf(out), std::vector<int>({10, 10, 20, 20, 10, 10, 20, 20}));
  eim_ByteImage grid = greyRow({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 3);
  lc.downsampleBy2(grid, out, eim_UV_SAMPLE_FAST);
  // The 5 x 3 source has odd sides, so the blocks at the right and bottom edges hold two pixels
  // and the corner block one. Each sum is divided by the number of pixels really present, rounding
  // down: 16 >> 2 = 4 for the first block, 15 >> 1 = 7 at the right edge.
  EXPECT_EQ(bytesOf(out), std::vector<int>({(1 + 2 + 6 + 7) >> 2,
                                            (3 + 4 + 8 + 9) >> 2, (5 + 10) >> 1,
                                            (11 + 12) >> 1, (13 + 14) >> 1, 15}));
  EXPECT_EQ(errorText([&] { lc.downsampleBy2(grid, grid, eim_UV_SAMPLE_FAST); }),
            "ert_Error eim_SegmLCByteImage::downsampleBy2( const "
            "eim_ByteImage&, eim_ByteImage&, const eim_YuvSampleType& ): dst "
            "and src image are identical");
  lc.downsampleBy2(grid, grid, eim_UV_SAMPLE_SMOOTH);  // in place works
  EXPECT_EQ(grid.widthE, 3);
  EXPECT_EQ(errorText([&] {
              lc.upsampleBy2(grid, out, static_cast<eim_YuvSampleType>(3));
            }),
            "ert_Error eim_SegmLCByteImage::upsampleBy2( const eim_ByteImage&, "
            "eim_ByteImage&, const eim_YuvSampleType& ): undefined UV sample "
            "type");
  // The chroma form runs each channel through the grey formula.
  eim_UVByteImage uv(2, 1, false), uvOut;
  uv.pixels()[0] = ebs_UVByte(10, 1);
  uv.pixels()[1] = ebs_UVByte(20, 3);
  lc.upsampleBy2(uv, uvOut, eim_UV_SAMPLE_SMOOTH);
  EXPECT_EQ(uvOut.pixels()[2], ebs_UVByte(15, 2));
}

TEST_F(SegmLCByteImageTest, ChromaRatioChangesResampleThePlane) {
  eim_SegmLCByteImage image = numbered(4, 4, 0);
  // The first chroma block covers plane indices 0, 1, 4 and 5, so u becomes 10 >> 2 = 2. The last
  // one covers 10, 11, 14 and 15, where v is 200 minus the index: 750 >> 2 = 187.
  image.log2SizeRatio(1, eim_UV_SAMPLE_FAST);
  ASSERT_EQ(image.uvImagePtrE->widthE, 2);
  EXPECT_EQ(image.uvImagePtrE->pixels()[0].uE, (0 + 1 + 4 + 5) >> 2);
  EXPECT_EQ(image.uvImagePtrE->pixels()[3].vE,
            (190 + 189 + 186 + 185) >> 2);
  image.log2SizeRatio(0, eim_UV_SAMPLE_FAST);
  ASSERT_EQ(image.uvImagePtrE->widthE, 4);
  // Index 5 is position (1, 1), which lies in the block doubled from coarse pixel 0. The averaged
  // detail does not come back.
  EXPECT_EQ(image.uvImagePtrE->pixels()[5], image.uvImagePtrE->pixels()[0]);
  eim_SegmLCByteImage big = numbered(16, 8, 0);
  eim_SegmLCByteImage stepwise = big;
  // Going from ratio 0 to 3 takes three halvings, 16 x 8 to 8 x 4, 4 x 2 and 2 x 1. The manual
  // steps below show that a smooth request does the middle one with the fast filter, so changing
  // that order changes the pixels.
  big.log2SizeRatio(3, eim_UV_SAMPLE_SMOOTH);
  eim_UVByteImage a, b;
  big.downsampleBy2(*stepwise.uvImagePtrE, a, eim_UV_SAMPLE_SMOOTH);
  big.downsampleBy2(a, b, eim_UV_SAMPLE_FAST);
  big.downsampleBy2(b, a, eim_UV_SAMPLE_SMOOTH);
  EXPECT_TRUE(*big.uvImagePtrE == a);
  EXPECT_EQ(errorText([&] { big.log2SizeRatio(-1, eim_UV_SAMPLE_FAST); }),
            "ert_Error eim_SegmLCByteImage::log2SizeRatio( int32 ): log2( "
            "size ratio ) must be >= 0");
  eim_SegmLCByteImage empty;
  // With no pixels to resample, the call just records the new ratio.
  empty.log2SizeRatio(5, eim_UV_SAMPLE_FAST);
  EXPECT_EQ(empty.log2SizeRatio(), 5);
  // Offsets: the doubled plane's covering block, offsets reduced.
  eim_SegmLCByteImage shifted = numbered(4, 2, 1);
  eim_SegmLCByteImage part;
  // The section starts at odd column 1, in the middle of a chroma pixel, so it keeps both chroma
  // columns and offset 1. Doubling gives four columns c0 c0 c1 c1; dropping the first one leaves
  // c0 c1 c1 for the three luminance columns, and the offset becomes 0.
  part.copy(shifted, ets_IntRect(1, 0, 4, 2));
  EXPECT_EQ(part.uvOffsetXE, 1);
  part.log2SizeRatio(0, eim_UV_SAMPLE_FAST);
  EXPECT_EQ(part.uvOffsetXE, 0);
  ASSERT_EQ(part.uvImagePtrE->widthE, 3);
  EXPECT_EQ(part.uvImagePtrE->pixels()[0], shifted.uvImagePtrE->pixels()[0]);
  EXPECT_EQ(part.uvImagePtrE->pixels()[1], shifted.uvImagePtrE->pixels()[1]);
}

TEST_F(SegmLCByteImageTest, WholeImageHalvingAndDoubling) {
  eim_SegmLCByteImage src = numbered(8, 4, 1), half, twice;
  half.downsampleBy2(src, eim_UV_SAMPLE_FAST);
  EXPECT_EQ(half.width(), 4);
  EXPECT_EQ(half.uvImagePtrE->widthE, 2);
  EXPECT_EQ(half.log2SizeRatio(), 1);
  twice.upsampleBy2(src, eim_UV_SAMPLE_FAST);
  EXPECT_EQ(twice.width(), 16);
  EXPECT_EQ(twice.log2SizeRatio(), 1);
  EXPECT_EQ(twice.uvImagePtrE->widthE, 8);
  eim_SegmLCByteImage part, copyOfPart;
  // The section is 7 columns wide with offset 1. Halving it must give ceil(7 / 2) = 4 columns on a
  // chroma grid that starts at 0, without altering the source while its offset is being resolved.
  part.copy(src, ets_IntRect(1, 0, 8, 4));
  copyOfPart = part;
  half.downsampleBy2(part, eim_UV_SAMPLE_FAST);
  EXPECT_TRUE(part == copyOfPart);
  EXPECT_EQ(half.width(), 4);
  EXPECT_EQ(half.uvOffsetXE, 0);
  EXPECT_EQ(half.uvImagePtrE->widthE, half.determinedUVWidth());
}

TEST_F(SegmLCByteImageTest, SectionCopies) {
  eim_SegmLCByteImage src = numbered(8, 2, 1), part;
  // Column 3 lies in chroma column 3 >> 1 = 1 and is the second pixel of that block, hence offset
  // 1. The four columns then need ceil((1 + 4) / 2) = 3 chroma columns, which are source columns 1
  // to 3.
  part.copy(src, ets_IntRect(3, 0, 7, 2));
  EXPECT_EQ(part.width(), 4);
  EXPECT_EQ(part.height(), 2);
  EXPECT_EQ(part.log2SizeRatio(), 1);
  EXPECT_EQ(part.uvOffsetXE, 1);
  ASSERT_EQ(part.uvImagePtrE->widthE, 3);
  ASSERT_EQ(part.uvImagePtrE->heightE, 1);
  for (int32 i = 0; i < 3; ++i) {
    EXPECT_EQ(part.uvImagePtrE->pixels()[i], src.uvImagePtrE->pixels()[i + 1]);
  }
  EXPECT_EQ(part.yImagePtrE->pixels()[0], src.yImagePtrE->pixels()[3]);
  const std::string op =
      "ert_Error eim_SegmLCByteImage::copy( int32, int32, const eim_Image&, "
      "const ets_IntRect&, const eim_YuvSampleType& ):  ";
  eim_ByteImage grey = greyRow({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 4);
  EXPECT_EQ(errorText([&] {
              part.copy(0, 0, grey, ets_IntRect(0, 0, 4, 4), eim_UV_SAMPLE_FAST);
            }),
            op + "log2SizeRatioE != 0, do 'log2SizeRatio( 0 )' first!");
  eim_SegmLCByteImage dst = numbered(4, 4, 0);
  eim_SegmLCByteImage before = dst;
  // A paste at a negative position is clipped: only the lower right 2 x 2 of the grey image, 11 12
  // 15 16, lands in the upper left corner. Grey carries no colour, so chroma turns neutral there
  // and stays as it was elsewhere.
  dst.copy(-2, -2, grey, ets_IntRect(0, 0, 4, 4), eim_UV_SAMPLE_FAST);
  EXPECT_EQ(bytesOf(*dst.yImagePtrE),
            std::vector<int>({11, 12, 6, 9, 15, 16, 18, 21, 24, 27, 30, 33, 36,
                              39, 42, 45}));
  EXPECT_EQ(dst.uvImagePtrE->pixels()[5], ebs_UVByte(128, 128));
  EXPECT_EQ(dst.uvImagePtrE->pixels()[2], before.uvImagePtrE->pixels()[2]);
  EXPECT_EQ(errorText([&] {
              dst.copy(4, 0, grey, ets_IntRect(0, 0, 4, 4), eim_UV_SAMPLE_FAST);
            }),
            op + "no section shared by destination and source rectangle");
  // A subsampled source pasted into full resolution goes through ratio 0.
  eim_SegmLCByteImage full = numbered(8, 2, 0), viaRatio0 = src;
  // The source is brought to full resolution before the paste, so copy receives chroma on the same
  // grid as the destination and the whole plane must arrive unchanged.
  viaRatio0.log2SizeRatio(0, eim_UV_SAMPLE_FAST);
  full.copy(0, 0, viaRatio0, eim_UV_SAMPLE_FAST);
  EXPECT_TRUE(*full.uvImagePtrE == *viaRatio0.uvImagePtrE);
  // Aligned pastes keep the chroma grid.
  eim_SegmLCByteImage target = numbered(8, 2, 1);
  ets_IntRect out;
  // Position 1 is not a multiple of 2, the block side at ratio 1. The find result is compared with
  // the length of the expected message prefix, which fixes where the position text starts.
  EXPECT_EQ(errorText([&] {
              target.copyAligned(1, 0, src, ets_IntRect(0, 0, 2, 2), out);
            }).find("(1,0) is not an aligned position"),
            std::string("ert_Error eim_SegmLCByteImage::").size() +
                std::string(" copyAligned( int32, int32, const "
                            "eim_SegmLCByteImage&, const ets_IntRect&, "
                            "ets_IntRect& ): ")
                    .size());
  // Column 2 is chroma column 2 >> 1 = 1, so whole chroma pixels can be moved without mixing
  // neighbours.
  target.copyAligned(2, 0, src, ets_IntRect(0, 0, 2, 2), out);
  EXPECT_EQ(out, ets_IntRect(2, 0, 4, 2));
  EXPECT_EQ(target.uvImagePtrE->pixels()[1], src.uvImagePtrE->pixels()[0]);
  EXPECT_EQ(target.yImagePtrE->pixels()[2], src.yImagePtrE->pixels()[0]);
}

TEST_F(SegmLCByteImageTest, RescaleHalvesThenInterpolates) {
  eim_SegmLCByteImage src = numbered(9, 2, 0), dst;
  ets_IntRect used = dst.rescale(src, 2, 2);
  // Halving 9 columns gives 4 and loses the ninth, so only columns 0 to 7 count as used. The 2
  // rows are not twice the target of 2 and are not halved.
  EXPECT_EQ(used, ets_IntRect(0, 0, 8, 2));
  EXPECT_EQ(dst.width(), 2);
  // 9 -> 4 -> 2, pairs averaged rounding up.
  const unsigned char* y = src.yImagePtrE->pixels();
  // With luminance 0, 3, 6, 9 the pairs give 2 and 8, and these give (2 + 8 + 1) >> 1 = 5.
  int c0 = (((y[0] + y[1] + 1) >> 1) + ((y[2] + y[3] + 1) >> 1) + 1) >> 1;
  EXPECT_EQ(dst.yImagePtrE->pixels()[0], c0);
  eim_SegmLCByteImage sub = numbered(8, 4, 1), scaled;
  // The 7 x 4 section is less than twice 5 x 3 in both directions, so no halving takes place and
  // interpolation alone makes the result. It comes out with full-resolution chroma although the
  // source is subsampled.
  scaled.rescale(sub, ets_IntRect(1, 0, 8, 4), 5, 3);
  EXPECT_EQ(scaled.width(), 5);
  EXPECT_EQ(scaled.log2SizeRatio(), 0);
  EXPECT_EQ(scaled.uvImagePtrE->widthE, 5);
  EXPECT_EQ(errorText([&] { scaled.rescale(eim_ByteImage(2, 2, false), 1, 1); }),
            "ert_Error eim_SegmLCByteImage::rescale( const eim_Image&, const "
            "ets_IntRect&, int32, int32 ): only color image types are "
            "supported");
}

TEST_F(SegmLCByteImageTest, StoredFormsRoundTripAndRefuseBadGeometry) {
  eim_SegmLCByteImage image = numbered(5, 3, 1);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_TRUE(kernel_testing::roundTrip(image, kind) == image);
  }
  std::string text = kernel_testing::text(image);
  EXPECT_NE(text.find("luminance image (y):\n"), std::string::npos);
  EXPECT_NE(text.find("log2SizeRatio = 1\nuvOffsetX = 0\nuvOffsetY = 0\n"
                      "chrominance image (uv):\n"),
            std::string::npos);
  // Ratio 31 is above the allowed maximum. Offset 2 would need ceil((2 + 5) / 2) = 4 chroma
  // columns where the stored plane has 3.
  for (const char* bad : {"log2SizeRatio = 31", "uvOffsetX = 2"}) {
    std::string broken = text;
    const std::string field = std::string(bad).substr(0, std::string(bad).find(' '));
    size_t at = broken.find(field + " = ");
    // Replaces the whole field up to the end of its line and leaves the rest of the stored text
    // valid, so the refusal can only come from this value.
    broken.replace(at, broken.find('\n', at) - at, bad);
    eim_SegmLCByteImage target = numbered(2, 2, 0), before = target;
    kernel_testing::ByteInStream in(broken, esm_IO_ASCII);
    EXPECT_NE(errorText([&] { target.read(in); }), "no error");
    EXPECT_TRUE(target == before) << bad;
  }
  eim_SegmLCByteImage narrow = numbered(5, 3, 1);
  narrow.uvImagePtrE->size(2, 2);  // below the size rule's 3 x 2
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    kernel_testing::ByteInStream in(kernel_testing::text(narrow, kind), kind);
    eim_SegmLCByteImage target;
    EXPECT_NE(errorText([&] { target.read(in); }), "no error");
    EXPECT_EQ(target.width(), 0);
  }
  // The position starts at a value outside the image to show that it is set even when no pixel
  // differs.
  ets_Int2DVec pos(5, 5);
  EXPECT_EQ(eim_maxUVDiff(image, image, pos), 0);
  EXPECT_EQ(pos, ets_Int2DVec(0, 0));
  eim_SegmLCByteImage a = numbered(3, 3, 0), b = a;
  // Indices 5 and 6 both differ by 3 + 4 = 7. Index 5 in a 3-wide image is (2, 1) and comes first
  // in row order, so the tie must keep it.
  b.uvImagePtrE->pixels()[5].uE += 3;
  b.uvImagePtrE->pixels()[5].vE -= 4;
  b.uvImagePtrE->pixels()[6].uE += 3;
  b.uvImagePtrE->pixels()[6].vE -= 4;
  EXPECT_EQ(eim_maxUVDiff(a, b, pos), 7);
  EXPECT_EQ(pos, ets_Int2DVec(2, 1));
}


TEST_F(SegmLCByteImageTest, PaintImageFilesAndOlderForms) {
  kernel_testing::RecordingGraphics g;
  numbered(4, 2, 1).paint(g, 3, 5);
  EXPECT_EQ(g.calls,
            std::vector<std::string>{"blit 3 5 4 2 <bitmap 4 x 2> 0 0 4 2"});
  // Image files carry the colour image: back at full-resolution chroma.
  eim_SegmLCByteImage half = numbered(4, 2, 1);
  eim_SegmLCByteImage fromFile =
      kernel_testing::roundTrip(half, esm_IO_BMP);
  // The expected image takes the same route through a colour image, so the comparison allows for
  // what that conversion loses.
  eim_SegmLCByteImage expected(
      static_cast<const eim_Image&>(eim_RGBByteImage(static_cast<const eim_Image&>(half))));
  EXPECT_TRUE(fromFile == expected);
  EXPECT_EQ(fromFile.log2SizeRatio(), 0);
  // PGM streams take the object form: the class header and version first.
  EXPECT_EQ(kernel_testing::text(half, esm_IO_PGM).substr(2, 6),
            kernel_testing::text(half, esm_IO_BINARY).substr(2, 6));
  // Version 1.00: no ratio or offsets; the ratio follows from the planes.
  std::string text = kernel_testing::text(numbered(6, 4, 1));
  text.replace(text.find("version = 1.01"), 14, "version = 1.00");
  // Cuts the ratio and both offset lines, which stand between the luminance plane and the chroma
  // heading.
  text.erase(text.find("log2SizeRatio ="),
             text.find("chrominance image") - text.find("log2SizeRatio ="));
  eim_SegmLCByteImage old = kernel_testing::readText<eim_SegmLCByteImage>(text);
  EXPECT_EQ(old.log2SizeRatio(), 1);
  EXPECT_EQ(old.uvImagePtrE->widthE, 3);
  std::string noChroma = text;
  // The luminance width is 6, so the first "width = 3" belongs to the chroma plane. Everything
  // from there on, pixels included, is replaced by an empty plane, from which no ratio can be
  // derived.
  const size_t at = noChroma.find("width = 3");
  noChroma.replace(at, noChroma.size() - at, "width = 0\nheight = 0\n");
  eim_SegmLCByteImage target;
  kernel_testing::ByteInStream in(noChroma, esm_IO_ASCII);
  EXPECT_EQ(errorText([&] { target.read(in); }),
            "ert_Error void eim_SegmLCByteImage::determineLog2SizeRatio(): Y "
            "image size 6x4 / UV image size 0x0 is inconsistent");
  // The fuzz target's seeds read.
  const std::string corpus = std::string(IMAGE_SOURCE_DIR) +
                             "/Kernel_common_src_Image_read_fuzzer_corpus/";
  for (auto seed : {std::make_pair("lc_image.txt", esm_IO_ASCII),
                    std::make_pair("lc_image.bin", esm_IO_BINARY)}) {
    kernel_testing::ByteInStream seedIn(
        kernel_testing::readFile(corpus + seed.first), seed.second);
    eim_SegmLCByteImage image;
    EXPECT_EQ(errorText([&] { image.read(seedIn); }), "no error");
    // Both seeds store a non-zero offset, so this also checks that the offset is really read and
    // not left at its initial 0.
    EXPECT_EQ(image.uvOffsetXE, 1) << seed.first;
  }
}

}  // namespace
