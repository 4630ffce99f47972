/*
 * Pins down how 16-bit images convert, calculate, rescale, copy sections, store and paint, mostly
 * by comparing whole pixel lists with values worked out by hand. Images are built by make and read
 * back through pixels, while errorText turns a thrown error into text so that its class and
 * message are compared literally. Many inputs sit where two rules would give different results,
 * such as wrapping against clamping or truncating against rounding.
 */
#include "Kernel/common/src/Image/ShortImage.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Graphics/testing/RecordingGraphics.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ComplexImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class ShortImageTest : public ::testing::Test {
 protected:
  // GoogleTest runs this before each test body, so no test creates an image ahead of eim_init.
  void SetUp() override { eim_init(); }
};

// Fills the image row by row and starts the list again when it runs out, so one value gives a
// uniform image. The list must not be empty if the image has pixels, because its length is the
// divisor of the index.
template <class I>
I make(int32 wA, int32 hA, std::vector<typename I::Pixel> valuesA) {
  I image(wA, hA, false);
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i] = valuesA[i % valuesA.size()];
  }
  return image;
}

// Copies the pixels into a vector so that a failed comparison prints the values and not a pointer.
std::vector<short> pixels(const eim_ShortImage& imageA) {
  return std::vector<short>(imageA.pixels(), imageA.pixels() + imageA.size());
}

TEST_F(ShortImageTest, ConversionsAndArithmeticKeepTheLow16Bits) {
  eim_ShortImage a;
  // The fraction is dropped first: 40000.7 becomes 40000, and 40000 - 65536 = -25536. The last
  // value is beyond int32 and is expected as 0, not as the low 16 bits of 3000000000, which would
  // be 24064.
  a = make<eim_FloatImage>(3, 1, {40000.7f, -2.7f, 3.0e9f});
  EXPECT_EQ(pixels(a), (std::vector<short>{-25536, -2, 0}));
  // 70000 - 65536 = 4464, while -5 fits and stays.
  a = make<eim_IntImage>(2, 1, {70000, -5});
  EXPECT_EQ(pixels(a), (std::vector<short>{4464, -5}));

  eim_ShortImage b = make<eim_ShortImage>(2, 1, {32767, 20000});
  b += 1;
  EXPECT_EQ(pixels(b), (std::vector<short>{-32768, 20001}));
  b = make<eim_ShortImage>(1, 1, {20000});
  // 20000 * 2.5 = 50000, which wraps to 50000 - 65536 = -15536.
  b *= 2.5f;
  EXPECT_EQ(pixels(b), (std::vector<short>{-15536}));

  // The difference always subtracts the argument, whatever its kind.
  const eim_ShortImage three = make<eim_ShortImage>(1, 1, {3});
  EXPECT_EQ(pixels(three - make<eim_ByteImage>(1, 1, {10})),
            (std::vector<short>{-7}));
  EXPECT_EQ(pixels(three - make<eim_IntImage>(1, 1, {10})),
            (std::vector<short>{-7}));
  // The product is 210000, and 210000 - 3 * 65536 = 13392 remains.
  EXPECT_EQ(pixels(three * make<eim_IntImage>(1, 1, {70000})),
            (std::vector<short>{static_cast<short>(210000 & 0xffff)}));
  eim_ShortImage c = make<eim_ShortImage>(1, 1, {30000});
  // 60000 wraps to -5536; the refused operations below must leave this value in place.
  c += make<eim_ShortImage>(1, 1, {30000});
  EXPECT_EQ(pixels(c), (std::vector<short>{-5536}));

  EXPECT_EQ(errorText([&] { c += make<eim_ShortImage>(2, 1, {1}); }),
            "ert_RangeError eim_Image& eim_ShortImage::operator+=( const "
            "eim_Image& imageA ): sizes do not fit");
  EXPECT_EQ(errorText([&] { c - eim_ComplexImage(1, 1, false); }),
            "ert_Error eim_ShortImage eim_ShortImage::operator-( const "
            "eim_Image& imageA ) const: attempt to subtract an unknown type");
  EXPECT_EQ(errorText([&] { c = eim_AbsPhaseImage(1, 1, false); }),
            "ert_Error eim_Image& eim_ShortImage::operator=( const eim_Image& "
            "imageA ): attempt to copy an unknown type");
  EXPECT_EQ(pixels(c), (std::vector<short>{-5536}));
}

TEST_F(ShortImageTest, LinearImportsRoundIntoTheSymmetricRange) {
  eim_ShortImage image;
  // The step is 65534 / 255, about 256.996, so 128 maps to 32895.5 - 32767 = 128.5 less a little,
  // which rounds to 128.
  image.import(make<eim_ByteImage>(3, 1, {0, 128, 255}), 0.0f, 255.0f);
  EXPECT_EQ(pixels(image), (std::vector<short>{-32767, 128, 32767}));

  // Colour and luminance-chrominance images go in through their grey values.
  eim_RGBByteImage colour = make<eim_RGBByteImage>(
      3, 1, {ebs_RGBByte(0, 0, 0), ebs_RGBByte(255, 255, 255),
             ebs_RGBByte(10, 20, 30)});
  // The plain mean of 10, 20 and 30 would be 20; the expected 18 shows that the grey value weights
  // the channels.
  image = colour;
  EXPECT_EQ(pixels(image), (std::vector<short>{0, 255, 18}));
  // Red is 10 in the third pixel, and 10 * 256.996 = 2569.96 rounds to 2570 above the lower end.
  image.import(colour, ebs_RED, 0.0f, 255.0f);
  EXPECT_EQ(pixels(image)[2], -32767 + 2570);
  // 5 stands for a colour type the import does not handle, so just the new size is checked and not
  // the pixels.
  image.import(make<eim_RGBByteImage>(2, 2, {ebs_RGBByte()}),
               static_cast<ebs_ColorType>(5), 0.0f, 1.0f);
  EXPECT_EQ(image.width(), 2);
  eim_SegmLCByteImage lc;
  // The cast selects the assignment from a general eim_Image.
  lc = static_cast<const eim_Image&>(make<eim_ByteImage>(2, 1, {0, 255}));
  image = lc;
  EXPECT_EQ(pixels(image), (std::vector<short>{0, 255}));

  // Complex parts are truncated, amplitude-phase values rounded.
  eim_ComplexImage complex(1, 1, false);
  // On [-1, 1] the value 0.00002 maps to 0.00002 * 32767, about 0.66: truncation gives 0 here and
  // rounding gives 1 for the amplitude-phase image below.
  complex.pixels()[0] = ebs_Complex(0.00002f, 0.0f);
  image.import(complex, ebs_REAL_PART, -1.0f, 1.0f);
  EXPECT_EQ(pixels(image), (std::vector<short>{0}));
  eim_AbsPhaseImage polar(1, 1, false);
  polar.pixels()[0].absE = 0.00002f;
  image.import(polar, ebs_MAGNITUDE, -1.0f, 1.0f);
  EXPECT_EQ(pixels(image), (std::vector<short>{1}));
  // Plain assignment of a complex image takes the magnitude: the root of 9 + 16 is 5.
  complex.pixels()[0] = ebs_Complex(3.0f, 4.0f);
  image = complex;
  EXPECT_EQ(pixels(image), (std::vector<short>{5}));

  // An interval without width gives zeros, not a cast of infinity.
  image.import(make<eim_FloatImage>(2, 1, {7.0f, 9.0f}), 7.0f, 7.0f);
  EXPECT_EQ(pixels(image), (std::vector<short>{0, 0}));

  const std::string sig =
      "eim_ShortImage& eim_ShortImage::import( const eim_Image& imageA, "
      "ebs_CmplConvType typeA, float minA, float maxA ): ";
  // The one-pixel width tells the two failures apart: it survives a source of the wrong kind, but
  // a wrong conversion type is noticed after the resize to 3 by 2.
  eim_ShortImage kept = make<eim_ShortImage>(1, 1, {4});
  EXPECT_EQ(errorText([&] {
              kept.import(eim_FloatImage(3, 3, false), ebs_REAL_PART, 0, 1);
            }),
            "ert_Error " + sig + "only complex valued images allowed");
  EXPECT_EQ(kept.width(), 1);
  EXPECT_EQ(errorText([&] {
              kept.import(eim_ComplexImage(3, 2, false),
                          static_cast<ebs_CmplConvType>(0), 0, 1);
            }),
            "ert_Error " + sig + "wrong conversion type");
  EXPECT_EQ(kept.width(), 3);
}

TEST_F(ShortImageTest, HalvingRoundsHalvesUpward) {
  // The pair means are -1.5 and 1.5; rounding halves upward gives -1 and 2, where rounding away
  // from zero would give -2.
  eim_ShortImage src = make<eim_ShortImage>(4, 2, {-3, 0, 3, 0});
  eim_ShortImage dst(2, 2, false);
  eim_ShortImage::sampleWidthDownBy2(src, dst);
  EXPECT_EQ(pixels(dst), (std::vector<short>{-1, 2, -1, 2}));
  // The sum 65534 does not fit 16 bits, so the mean is right only if the pair is added in a wider
  // type.
  src = make<eim_ShortImage>(1, 2, {32767, 32767});
  dst.size(1, 1);
  eim_ShortImage::sampleHeightDownBy2(src, dst);
  EXPECT_EQ(pixels(dst), (std::vector<short>{32767}));

  eim_ShortImage out;
  // Rescaling to half the width uses the same rounding: 1.5 gives 2 and 5.5 gives 6.
  out.rescale(make<eim_ShortImage>(4, 1, {1, 2, 5, 6}), 2, 1);
  EXPECT_EQ(pixels(out), (std::vector<short>{2, 6}));
  EXPECT_EQ(out.rescale(src, 0, 5).vecMaxE.yE, 2);
  EXPECT_EQ(out.width(), 0);
}

TEST_F(ShortImageTest, SectionCopiesWarnInsteadOfThrowingAndRefuseInts) {
  eim_ShortImage dst = make<eim_ShortImage>(2, 2, {9});
  {
    kernel_testing::WarningCollector warnings;
    // Column 3 lies outside the destination, which is 2 wide, so nothing can be copied and a
    // warning is collected.
    dst.copy(3, 0, make<eim_ShortImage>(1, 1, {7}));
    ASSERT_EQ(warnings.texts.size(), 1u);
    EXPECT_EQ(warnings.texts[0],
              "void eim_ShortImage::copy( int32 xA, int32 yA, const "
              "eim_Image& imageA, const ets_IntRect& sectionA ): no section "
              "shared by destination and source rectangle");
  }
  EXPECT_EQ(pixels(dst), (std::vector<short>{9, 9, 9, 9}));
  EXPECT_EQ(errorText([&] { dst.copy(0, 0, make<eim_IntImage>(1, 1, {1})); }),
            "ert_Error void eim_ShortImage::copy( int32 xA, int32 yA, const "
            "eim_Image& imageA, const ets_IntRect& sectionA ): source image "
            "type unknown");
  // -4.9 is truncated to -4, and the copy starts at column 1, so column 0 keeps its 9.
  dst.copy(1, 0, make<eim_FloatImage>(1, 1, {-4.9f}), ets_IntRect(0, 0, 2, 2));
  EXPECT_EQ(pixels(dst), (std::vector<short>{9, -4, 9, -4}));
  EXPECT_EQ(errorText([&] { dst.rotate(make<eim_IntImage>(1, 1, {1}), 0, 0, 0); }),
            "ert_Error rotate: only eim_ShortImage allowed as first argument");
}

TEST_F(ShortImageTest, StoredFormsAndPainting) {
  // -32768 is the lowest 16-bit value, so the round trips below also cover the end of the range.
  eim_ShortImage image = make<eim_ShortImage>(2, 1, {7, -32768});
  EXPECT_EQ(text(image),
            "eim_ShortImage 1.00 width = 2\nheight = 1\n7 -32768 \n");
  EXPECT_EQ(text(image, esm_IO_BINARY).size(), 6u + 4 + 8 + 4);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_TRUE(roundTrip(image, kind) == image);
  }

  kernel_testing::RecordingGraphics g;
  // 300 - 256 = 44 are the low 8 bits that reach the bitmap.
  make<eim_ShortImage>(1, 1, {300}).paint(g, 5, 6);
  ASSERT_EQ(g.calls.size(), 1u);
  EXPECT_EQ(g.lastBitmap.pixel(0, 0), 44u);
  // The sized form delivers a bitmap already scaled to 4 by 4; a uniform source keeps 300, hence
  // 44, in the far corner too.
  make<eim_ShortImage>(2, 2, {300}).paint(g, ets_IntRect(0, 0, 4, 4));
  ASSERT_EQ(g.calls.size(), 2u);
  EXPECT_EQ(g.lastBitmap.widthE, 4);
  EXPECT_EQ(g.lastBitmap.pixel(3, 3), 44u);
  // The call count stays at 2 because an image without pixels draws nothing.
  eim_ShortImage().paint(g, 0, 0);
  EXPECT_EQ(g.calls.size(), 2u);

  // The byte image takes the low 8 bits of a 16-bit image.
  eim_ByteImage bytes;
  bytes = make<eim_ShortImage>(2, 1, {300, -1});
  EXPECT_EQ(bytes.pixels()[0], 44);
  EXPECT_EQ(bytes.pixels()[1], 255);
  // 100 lies halfway in [0, 200] and maps to 127.5; the byte import truncates to 127, unlike the
  // rounding 16-bit import.
  bytes.import(make<eim_ShortImage>(1, 1, {100}), 0.0f, 200.0f);
  EXPECT_EQ(bytes.pixels()[0], 127);
}

}  // namespace
