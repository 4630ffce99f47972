/*
 * Checks the equalisation on images small enough to work out by hand: the whole-image mapping, the
 * clipping and emptiness rules of regions, the type errors and the stored form. The helpers build
 * an image from a short value list and turn its pixels into a vector, so that each case compares
 * complete images.
 */
#include "Kernel/common/src/Image/HistEqualization.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class HistEqualizationTest : public ::testing::Test {
 protected:
  // Runs before each test body, but after eq has been constructed as a member.
  void SetUp() override { eim_init(); }
  eim_HistEqualization eq;
};

eim_ByteImage bytes(int32 wA, int32 hA, std::vector<unsigned char> valuesA) {
  eim_ByteImage image(wA, hA, false);
  for (int32 i = 0; i < image.size(); ++i) {
    // Repeats the list until the image is full, so {77} fills all six pixels of a 3 x 2 image. The
    // list must not be empty, since its size is the divisor.
    image.pixels()[i] = valuesA[i % valuesA.size()];
  }
  return image;
}

std::vector<int> pixels(const eim_ByteImage& imageA) {
  return std::vector<int>(imageA.pixels(), imageA.pixels() + imageA.size());
}

TEST_F(HistEqualizationTest, WholeImageMapping) {
  eim_ByteImage constant = bytes(3, 2, {77}), out;
  eq.equalize(constant, out);
  // All six counts lie at 77, so 255 * 6 / 6 = 255 for every pixel.
  EXPECT_EQ(pixels(out), std::vector<int>(6, 255));
  eim_ByteImage halves = bytes(4, 1, {0, 255, 255, 0});
  eq.equalize(halves, out);
  // Two of four pixels are 0, and 255 * 2 / 4 = 127 after integer division.
  EXPECT_EQ(pixels(out), (std::vector<int>{127, 255, 255, 127}));
  // In place gives what a copy gives.
  eim_ByteImage ramp = bytes(5, 3, {3, 9, 9, 40, 200, 17, 3});
  eq.equalize(ramp, out);
  eq.equalize(ramp);
  EXPECT_EQ(pixels(ramp), pixels(out));
  ebs_ObjectRef made = eq.process(bytes(2, 1, {5, 6}));
  EXPECT_EQ(pixels(static_cast<const eim_ByteImage&>(*made.get())),
            (std::vector<int>{127, 255}));
}

TEST_F(HistEqualizationTest, RegionsClipTheirMaxCornerToTheLastPixel) {
  // The last column and row (value 0) stay out of a whole-image rectangle.
  eim_ByteImage image = bytes(3, 3, {10, 20, 0, 30, 40, 0, 0, 0, 0});
  ebs_IntArr hist;
  eq.histogram(image, ets_IntRect(0, 0, 3, 3), hist);
  EXPECT_EQ(hist[0], 0);
  EXPECT_EQ(hist[10] + hist[20] + hist[30] + hist[40], 4);
  eim_ByteImage out;
  eq.equalize(image, ets_IntRect(0, 0, 3, 3), out);
  // Only the four values at columns and rows 0 and 1 are counted, giving steps of 255 / 4 rounded
  // down. The zeros lie below the lowest counted level and stay 0.
  EXPECT_EQ(pixels(out), (std::vector<int>{63, 127, 0, 191, 255, 0, 0, 0, 0}));

  // Wholly outside: nothing counted, so everything maps to 0.
  eq.histogram(image, ets_IntRect(10, 10, 20, 20), hist);
  int total = 0;
  for (int v = 0; v < 256; ++v) total += hist[v];
  EXPECT_EQ(total, 0);
  // The columns overlap the image after clipping, 0 to 2, but the rows run from 10 to 2; one
  // inverted side is enough to make the region empty.
  eq.equalize(image, ets_IntRect(-5, 10, 20, 20), out);
  EXPECT_EQ(pixels(out), std::vector<int>(9, 0));

  // A zero rectangle or polygon leaves an unchanged copy.
  eq.equalize(image, ets_IntRect(1, 1, 1, 3), out);
  EXPECT_EQ(pixels(out), pixels(image));
  eq.equalize(image, ets_FloatPolygon(), out);
  EXPECT_EQ(pixels(out), pixels(image));

  // A polygon counts the integer positions it contains.
  ets_FloatPolygon square(ets_FloatRect(-0.5f, -0.5f, 2.5f, 2.5f));
  eq.histogram(image, square, hist);
  EXPECT_EQ(hist[10] + hist[20] + hist[30] + hist[40], 4);
  // Has an area, yet no integer lies between 1.2 and 1.8, so the output is black and not a copy.
  ets_FloatPolygon far(ets_FloatRect(1.2f, 1.2f, 1.8f, 1.8f));
  eq.equalize(image, far, out);
  EXPECT_EQ(pixels(out), std::vector<int>(9, 0));
}

TEST_F(HistEqualizationTest, ByteImagesOnlyAndStoredForm) {
  eim_FloatImage floats(2, 2, false);
  eim_ByteImage grey = bytes(2, 2, {1});
  EXPECT_EQ(errorText([&] { eq.equalize(grey, floats); }),
            "ert_Error eim_HistEqualization::equalize( const eim_Image&, "
            "eim_Image& ): image type \"FloatImage\" not supported");
  EXPECT_EQ(errorText([&] { eq.equalize(floats, ets_IntRect(0, 0, 1, 1), grey); }),
            "ert_Error eim_HistEqualization::equalize( const eim_Image&, const "
            "ets_IntRect&, eim_Image& ): image type \"FloatImage\" not "
            "supported");
  // The failed call had grey as its output; its pixels are unchanged because the types are checked
  // before anything is written.
  EXPECT_EQ(pixels(grey), std::vector<int>(4, 1));
  EXPECT_TRUE(eq.supports(grey.pid(), grey.pid()));
  EXPECT_FALSE(eq.supports(grey.pid(), floats.pid()));
  EXPECT_EQ(text(eq), "eim_HistEqualization 1.00 ");
  EXPECT_TRUE(roundTrip(eq, esm_IO_BINARY) == eq);
  EXPECT_EQ(errorText([&] { eq = static_cast<const ebs_Object&>(grey); }),
            "ert_Error ebs_Object& eim_HistEqualization::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'eim_ByteImage&' "
            "into 'eim_HistEqualization&'");
  // Through the transform interface.
  eim_HistEqualization other;
  // Assigning through the base reference reaches the override by virtual dispatch. There is no
  // expectation: the step passes if it does not throw.
  eim_ImageTrafo& base = other;
  base = static_cast<const ebs_Object&>(eq);
}

}  // namespace
