#include "Kernel/common/src/Image/BoundaryExtractor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class BoundaryExtractorTest : public ::testing::Test {
 protected:
  void SetUp() override { eim_init(); }
  eim_BoundaryExtractor extractor;
};

eim_ByteImage mask(int32 wA, int32 hA, const ets_IntRect& brightA) {
  eim_ByteImage image(wA, hA, false);
  image.init(0);
  for (int32 y = brightA.vecMinE.yE; y < brightA.vecMaxE.yE; ++y) {
    for (int32 x = brightA.vecMinE.xE; x < brightA.vecMaxE.xE; ++x) {
      image.pixels()[y * wA + x] = 200;
    }
  }
  return image;
}

TEST_F(BoundaryExtractorTest, TracesDownTheLeftSideFirst) {
  eim_ByteImage image = mask(10, 10, ets_IntRect(2, 3, 6, 7));
  ets_IntPolygon polygon;
  extractor.extract(image, polygon);
  // The ring's corners: down the left side, along the bottom, up the right.
  ASSERT_EQ(polygon.size(), 4);
  EXPECT_EQ(polygon[0], ets_Int2DVec(2, 3));
  EXPECT_EQ(polygon[1], ets_Int2DVec(2, 6));
  EXPECT_EQ(polygon[2], ets_Int2DVec(5, 6));
  EXPECT_EQ(polygon[3], ets_Int2DVec(5, 3));
  // The extractor holds no reference to the image after the call.
  EXPECT_TRUE(extractor.workImageE.isNull());
}

TEST_F(BoundaryExtractorTest, SinglePixelsConstantsAndSmallImages) {
  ets_IntPolygon polygon;
  extractor.extract(mask(5, 5, ets_IntRect(2, 1, 3, 2)), polygon);
  ASSERT_EQ(polygon.size(), 1);
  EXPECT_EQ(polygon[0], ets_Int2DVec(2, 1));
  eim_ByteImage constant(6, 4, false);
  constant.init(90);
  extractor.extract(constant, polygon);
  EXPECT_EQ(polygon.size(), 0);
  extractor.extract(eim_ByteImage(), polygon);
  EXPECT_EQ(polygon.size(), 0);
  EXPECT_EQ(errorText([&] { extractor.extract(mask(2, 5, ets_IntRect()), polygon); }),
            "ert_RangeError eim_convolution: kernel too large for this image");
  // Other image types are converted first.
  eim_FloatImage floats(mask(5, 5, ets_IntRect(2, 1, 3, 2)));
  extractor.extract(floats, polygon);
  EXPECT_EQ(polygon.size(), 1);
}

TEST_F(BoundaryExtractorTest, ConvolutionWrapsAroundTheBorders) {
  eim_FloatImage kernel(3, 3, false);
  for (int32 i = 0; i < 9; ++i) kernel.pixels()[i] = static_cast<float>(i + 1);
  eim_ByteImage image(3, 3, false);
  image.init(0);
  image.pixels()[0] = 1;
  eim_FloatImage out;
  eim_convolution(out, image, kernel);
  // The mirrored kernel: the pixel at (0, 0) reaches (2, 2) through the
  // wrap with the kernel's first element.
  EXPECT_EQ(out.pixels()[0], 5.0f);
  EXPECT_EQ(out.pixels()[1], 6.0f);
  EXPECT_EQ(out.pixels()[8], 1.0f);
}

TEST_F(BoundaryExtractorTest, ManyForksAreTracedWithoutRecursion) {
  // A comb: a long spine with a tooth at every other column forks at each
  // tooth; the explicit stack keeps the tracing off the call stack.
  const int32 w = 400, h = 6;
  eim_ByteImage comb(w, h, false);
  comb.init(0);
  for (int32 x = 1; x < w - 1; ++x) comb.pixels()[2 * w + x] = 200;
  for (int32 x = 1; x < w - 1; x += 2) comb.pixels()[3 * w + x] = 200;
  ets_IntPolygon polygon;
  extractor.extract(comb, polygon);
  // The longest branch runs along the spine; at the last fork the tooth and
  // the spine's end tie and the tooth, looked at first, wins.
  ASSERT_GE(polygon.size(), 2);
  EXPECT_EQ(polygon[0], ets_Int2DVec(1, 2));
  int32 right = 0;
  for (int32 i = 0; i < polygon.size(); ++i) right = std::max(right, polygon[i].xE);
  EXPECT_EQ(right, w - 3);
}

TEST_F(BoundaryExtractorTest, StoredFormAndAssignment) {
  extractor.maxArcErrorE = 1.5f;
  EXPECT_EQ(text(extractor),
            "eim_BoundaryExtractor eim_BoundaryExtractor version = 1.00 \nmax "
            "arc error = 1.5\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(roundTrip(extractor, kind).maxArcErrorE, 1.5f);
  }
  eim_BoundaryExtractor other(extractor);
  EXPECT_EQ(other.maxArcErrorE, 1.5f);
  EXPECT_EQ(errorText([&] { other = static_cast<const ebs_Object&>(eim_ByteImage()); }),
            "ert_Error ebs_Object& eim_BoundaryExtractor::operator=( const "
            "ebs_Object& objectA ): cannot convert class 'eim_ByteImage&' "
            "into 'eim_BoundaryExtractor&'");
}

}  // namespace
