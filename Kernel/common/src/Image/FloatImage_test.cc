/*
 * Checks float images by building tiny pictures from literal values and comparing the resulting
 * pixels exactly, which works because the chosen numbers make exact or predictable floats. The
 * cases cover conversion and arithmetic across pixel kinds, extremes, geometry, painting and the
 * stored text and binary forms. Failures are compared as text made of the error class and its
 * message, so changing either in the implementation breaks a test. Several cases also look at the
 * destination after a refused call to see that it kept its content.
 */
#include "Kernel/common/src/Image/FloatImage.h"

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Kernel/common/src/Graphics/testing/RecordingGraphics.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::text;

class FloatImageTest : public ::testing::Test {
 protected:
  // Runs before each test, so a single test can also be started on its own.
  void SetUp() override { eim_init(); }
};

// Repeats the values cyclically until the image is full, so {5} makes a constant image. The list
// must not be empty when there are pixels, as its size is the divisor.
eim_FloatImage make(int32 wA, int32 hA, std::vector<float> valuesA) {
  eim_FloatImage image(wA, hA, false);
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i] = valuesA[i % valuesA.size()];
  }
  return image;
}

std::vector<float> pixels(const eim_FloatImage& imageA) {
  return std::vector<float>(imageA.pixels(), imageA.pixels() + imageA.size());
}

TEST_F(FloatImageTest, ConversionsBothWays) {
  eim_IntImage ints(1, 1, false);
  // 2^24 + 1 is the first positive integer a float cannot hold; it rounds to 2^24.
  ints.pixels()[0] = 16777217;
  EXPECT_EQ(pixels(eim_FloatImage(ints)), std::vector<float>{16777216.0f});
  // Byte conversion truncates to an integer and keeps the low eight bits: -1 becomes 255, and
  // 256.7 becomes 256 and then 0.
  eim_ByteImage bytes(eim_FloatImage(make(3, 1, {-1.0f, 256.7f, 1e20f})));
  EXPECT_EQ(bytes.pixels()[0], 255);
  EXPECT_EQ(bytes.pixels()[1], 0);
  EXPECT_EQ(bytes.pixels()[2], 0);  // beyond int32
  // Int conversion truncates towards zero, and a value above the int range comes out as INT_MIN.
  eim_IntImage back(make(3, 1, {2.7f, -2.7f, 3.0e9f}));
  EXPECT_EQ(back.pixels()[0], 2);
  EXPECT_EQ(back.pixels()[1], -2);
  EXPECT_EQ(back.pixels()[2], INT_MIN);
  // Arithmetic across the kinds: this image minus the source.
  eim_FloatImage five = make(1, 1, {5.0f});
  eim_ByteImage three(1, 1, false);
  three.pixels()[0] = 3;
  EXPECT_EQ(pixels(five - three), std::vector<float>{2.0f});
  EXPECT_EQ(pixels(five - make(1, 1, {3.0f})), std::vector<float>{2.0f});
  eim_IntImage i3(1, 1, false);
  i3.pixels()[0] = 3;
  EXPECT_EQ(pixels(five - i3), std::vector<float>{2.0f});
  // Int and byte images with float operands.
  eim_IntImage p = ints;
  p.pixels()[0] = 3;
  // 3 * 0.5 = 1.5 is truncated to 1 when stored back.
  p *= make(1, 1, {0.5f});
  EXPECT_EQ(p.pixels()[0], 1);
  eim_ByteImage b(1, 1, false);
  b.pixels()[0] = 200;
  // 200 + 100.9 = 300.9, truncated to 300, wraps to 300 - 256 = 44.
  b += make(1, 1, {100.9f});
  EXPECT_EQ(b.pixels()[0], 44);
  eim_ByteImage scaled;
  // The two numbers are the limits mapped to 0 and 255. With equal limits, as in the second
  // import, the result is 0.
  scaled.import(make(2, 1, {10.0f, 20.0f}), 10.0f, 20.0f);
  EXPECT_EQ(scaled.pixels()[1], 255);
  scaled.import(make(2, 1, {10.0f, 20.0f}), 5.0f, 5.0f);
  EXPECT_EQ(scaled.pixels()[1], 0);
  EXPECT_EQ(errorText([&] { five += make(2, 1, {1.0f}); }),
            "ert_RangeError eim_Image& eim_FloatImage::operator+=( const "
            "eim_Image& imageA ): sizes do not fit");
}

TEST_F(FloatImageTest, EqualityExtremesAndDifference) {
  EXPECT_TRUE(make(1, 1, {0.0f}) == make(1, 1, {-0.0f}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(make(1, 1, {nan}) == make(1, 1, {nan}));
  // Start values other than 0 show that range() really writes both results for an empty image.
  float lo = 7, hi = 8;
  kernel_testing::WarningCollector warnings;
  eim_FloatImage().range(lo, hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 0.0f);
  EXPECT_EQ(warnings.texts, std::vector<std::string>{"range: image is empty"});
  make(3, 1, {2, -4, 9}).range(lo, hi);
  EXPECT_EQ(lo, -4.0f);
  EXPECT_EQ(hi, 9.0f);
  eim_FloatImage d;
  d.difference(make(2, 2, {5}), make(2, 2, {1.5f}));
  EXPECT_EQ(pixels(d), std::vector<float>(4, 3.5f));
  EXPECT_EQ(errorText([&] { d.difference(make(2, 2, {5}), make(2, 3, {1})); }),
            "ert_Error oor_DoGPyr::difference(): src images must be same size");
  // The refused call must leave the earlier 2x2 result in place.
  EXPECT_EQ(d.size(), 4);
}

TEST_F(FloatImageTest, Geometry) {
  eim_FloatImage six = make(3, 2, {1, 2, 3, 4, 5, 6}), out;
  // The result 3 is the mean of 1, 2, 4 and 5. The returned rectangle names just this 2x2 area, as
  // the third column does not contribute.
  EXPECT_EQ(out.rescale(six, 1, 1), ets_IntRect(0, 0, 2, 2));
  EXPECT_EQ(pixels(out), std::vector<float>{3.0f});
  out.rescale(make(2, 1, {0, 10}), 3, 1);
  EXPECT_EQ(pixels(out), (std::vector<float>{0, 5, 10}));
  // This section has no width and lies below the two rows, yet the target gets its requested size,
  // filled with zeros.
  out.rescale(six, ets_IntRect(2, 2, 2, 4), 2, 1);
  EXPECT_EQ(pixels(out), (std::vector<float>{0, 0}));
  EXPECT_EQ(errorText([&] { out.rescale(six, 2, -3); }),
            "ert_RangeError ets_IntRect eim_FloatImage::rescale( const "
            "eim_Image&, const ets_IntRect&, int32, int32 ): negative size 2 "
            "x -3");
  EXPECT_EQ(pixels(out), (std::vector<float>{0, 0}));
  // Rows -1 and 0 both read the top row, and columns past the right edge repeat its last pixel 3.
  out.copy(six, ets_IntRect(1, -1, 5, 1));
  EXPECT_EQ(pixels(out), (std::vector<float>{2, 3, 3, 3, 2, 3, 3, 3}));
  eim_FloatImage dst = make(2, 2, {9});
  // At x = 2 the source just touches the 2-wide destination, so nothing is pasted and nothing
  // thrown; one pixel further is an error.
  dst.copy(2, 0, make(1, 1, {7}));
  EXPECT_EQ(pixels(dst), std::vector<float>(4, 9.0f));
  EXPECT_EQ(errorText([&] { dst.copy(3, 0, make(1, 1, {7})); }),
            "ert_Error eim_FloatImage::copy( int32, int32, const eim_Image& ): "
            "no section shared by destination and source rectangle");
  eim_FloatImage turned;
  turned.rotate(six, 0.0f, 10, 1);  // centre moved onto the last column
  EXPECT_TRUE(turned == six);
  ets_Float2DAlt identity;
  identity.matE = ets_Float2DMat(1, 0, 0, 1);
  out.warp(six, identity, 3, 2);
  EXPECT_TRUE(out == six);
  ets_Float2DAlt far = identity;
  far.vecE = ets_Float2DVec(5.0f, 5.0f);  // target (0, 0) reads (-5, -5)
  // The position lies outside the source, so the nearest corner pixel, 1, is taken.
  out.warp(six, far, 1, 1);
  EXPECT_EQ(pixels(out), std::vector<float>{1.0f});
  eim_FloatImage m = make(5, 1, {1, 2, 3, 4, 5});
  m.mirrorX();
  EXPECT_EQ(pixels(m), (std::vector<float>{5, 4, 3, 2, 1}));
  // Painting scales min..max to 0..255: the target sees those bytes.
  struct Capture : kernel_testing::RecordingGraphics {
    using RecordingGraphics::blit;
    // Records the first bitmap row on top of the base class's own recording, which is enough for
    // the images one pixel high painted here. The list is mutable because blit() is const.
    void blit(int xA, int yA, int wA, int hA, const egr_Bitmap& bitmapA,
              int sxA, int syA, int swA, int shA) const override {
      RecordingGraphics::blit(xA, yA, wA, hA, bitmapA, sxA, syA, swA, shA);
      for (int x = 0; x < bitmapA.widthE; ++x) bytes.push_back(bitmapA.pixel(x, 0));
    }
    mutable std::vector<uint32> bytes;
  } g;
  make(2, 1, {0.0f, 1.0f}).paint(g, 0, 0);
  EXPECT_EQ(g.bytes, (std::vector<uint32>{0, 255}));
  g.bytes.clear();
  make(2, 1, {7.0f, 7.0f}).paint(g, 0, 0);
  EXPECT_EQ(g.bytes, (std::vector<uint32>{0, 0}));
  EXPECT_EQ(errorText([&] { six.paint(g, 0, 0, 2, 2); }),
            "ert_NotImplementedError eim_FloatImage::paint( egr_Graphics& "
            "graphicsA, int32, int32,int32, int32 ) not implemented");
  EXPECT_EQ(errorText([&] { out.rotate(eim_ByteImage(1, 1, false), 1, 0, 0); }),
            "ert_Error rotate: only eim_FloatImage allowed as first argument");
}

TEST_F(FloatImageTest, StoredForms) {
  eim_FloatImage image = make(2, 2, {1.5f, -2.25f, 0.0f, 1e-3f});
  EXPECT_EQ(text(image),
            "eim_FloatImage 1.00 width = 2\nheight = 2\n1.5, -2.25\n0, 0.001\n");
  // Both forms must restore exactly equal pixels, including 0.001, which has no exact binary
  // value.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteInStream in(text(image, kind), kind);
    eim_FloatImage back;
    back.read(in);
    EXPECT_TRUE(back == image);
  }
  eim_FloatImage held = make(1, 1, {4});
  // The three inputs are a huge height followed by something that is no number, a different
  // version, and a row that lacks its second value.
  for (const char* bad :
       {"eim_FloatImage 1.00 width = 1\nheight = 300000000\nx\n",
        "eim_FloatImage 1.01 width = 1\nheight = 1\n2\n",
        "eim_FloatImage 1.00 width = 2\nheight = 1\n2\n"}) {
    EXPECT_NE(errorText([&] {
                ByteInStream in(bad);
                held.read(in);
              }),
              "no error")
        << bad;
  }
  // None of the failed reads may have touched the image.
  EXPECT_TRUE(held == make(1, 1, {4}));
}

}  // namespace
