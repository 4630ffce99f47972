/*
 * Runs small literal pixel arrays through the colorspace conversions and compares the resulting
 * bytes with values that follow from the fixed-point formulas. One helper builds a source whose
 * height comes from its data, another flattens a result into a vector so that length and content
 * are compared together. The cases move from separate outputs to in-place and overlapping ones,
 * then to single and subsampled planes, and end with refusals, judged by return value, logged text
 * and an untouched output.
 */
#include "image/base/colorspace_transformations.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/logging_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "image/base/raw_image.h"
#include "image/base/simple_image.h"

namespace image_base {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A raw image of `width` pixels per row holding `values`.
class TestImage : public RawImage {
 public:
  // The height follows from the data: 15 values at width 5 in RGB give 15 / (5 * 3) = 1 row. The
  // number of values must be a whole multiple of width * channels, because all of them are copied
  // into a buffer sized for whole rows.
  TestImage(int width, SimpleImage::Colorspace colorspace,
            const std::vector<uint8_t>& values) {
    const int channels = NumberOfChannels(colorspace);
    const int height = static_cast<int>(values.size()) / (width * channels);
    CHECK(Resize(width, height, colorspace));
    std::copy(values.begin(), values.end(), pixels());
  }
};

std::vector<uint8_t> Bytes(const SimpleImage& image) {
  return std::vector<uint8_t>(image.pixels(),
                              image.pixels() + image.NumBytes());
}

// The weights add up to 1024, so white stays 255. For 100, 150, 200 the sum is 30600 + 90150 +
// 23400 + 512 = 144662, and >> 10 gives 141.
TEST(ColorspaceTransformationsTest, GreyWeights) {
  const TestImage rgb(
      5, SimpleImage::RGB,
      {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 100, 150, 200});
  RawImage grey;
  ASSERT_TRUE(ColorspaceTransformations::CopyAsGrayscale(rgb, &grey));
  EXPECT_EQ(grey.colorspace(), SimpleImage::GRAYSCALE);
  EXPECT_THAT(Bytes(grey), ElementsAre(255, 76, 150, 29, 141));

  // Alpha is carried along.
  const TestImage rgba(1, SimpleImage::RGBA, {255, 0, 0, 9});
  ASSERT_TRUE(ColorspaceTransformations::CopyAsGrayscale(rgba, &grey));
  EXPECT_EQ(grey.colorspace(), SimpleImage::GRAYSCALE_ALPHA);
  EXPECT_THAT(Bytes(grey), ElementsAre(76, 9));
}

// Black and white land on the ends of the luma range, 16 and 235, with chroma 128 because the Cb
// and Cr weights each add up to 0. Red gives Cb = (-309570 + 1052672) >> 13 = 90 and Cr = (917490
// + 1052672) >> 13 = 240.
TEST(ColorspaceTransformationsTest, StudioRangeYuv) {
  const TestImage rgb(
      5, SimpleImage::RGB,
      {0, 0, 0, 255, 255, 255, 100, 150, 200, 255, 0, 0, 0, 0, 255});
  RawImage yuv;
  ASSERT_TRUE(ColorspaceTransformations::CopyAsDigitalYUV(rgb, &yuv));
  EXPECT_EQ(yuv.colorspace(), SimpleImage::DIGITAL_YUV);
  EXPECT_THAT(Bytes(yuv), ElementsAreArray({16, 128, 128, 235, 128, 128, 137,
                                            157, 102, 81, 90, 240, 41, 240,
                                            110}));

  // Back to RGB, with values beyond the studio range clamped (the last
  // two pixels shift negative sums, which must floor to 0).
  const TestImage studio(
      5, SimpleImage::DIGITAL_YUV,
      {16, 128, 128, 235, 128, 128, 137, 157, 102, 235, 240, 240, 16, 240,
       16});
  RawImage back;
  // The third pixel shows that the round trip loses precision: 100, 150, 200 became 137, 157, 102
  // and returns as 99, 151, 199. In the last pixel the R sum is 152608 + 209184 - 1821962 =
  // -1460170, which clamps to 0.
  ASSERT_TRUE(ColorspaceTransformations::CopyAsRGB(studio, &back));
  EXPECT_EQ(back.colorspace(), SimpleImage::RGB);
  EXPECT_THAT(Bytes(back), ElementsAreArray({0, 0, 0, 255, 255, 255, 99, 151,
                                             199, 255, 120, 255, 0, 47, 226}));
}

TEST(ColorspaceTransformationsTest, GreyToRgbAndAlphaLayouts) {
  const TestImage grey_alpha(2, SimpleImage::GRAYSCALE_ALPHA, {10, 1, 20, 2});
  RawImage rgba;
  ASSERT_TRUE(ColorspaceTransformations::CopyAsRGB(grey_alpha, &rgba));
  EXPECT_EQ(rgba.colorspace(), SimpleImage::RGBA);
  EXPECT_THAT(Bytes(rgba), ElementsAre(10, 10, 10, 1, 20, 20, 20, 2));

  RawImage rgb;
  // The alphas 1 and 2 are lost for good here, so the channel added further down has to be 255 and
  // cannot echo them.
  ASSERT_TRUE(ColorspaceTransformations::CopyWithoutAlphaChannel(rgba, &rgb));
  EXPECT_EQ(rgb.colorspace(), SimpleImage::RGB);
  EXPECT_THAT(Bytes(rgb), ElementsAre(10, 10, 10, 20, 20, 20));

  // A new alpha channel is opaque.
  RawImage with_alpha;
  ASSERT_TRUE(ColorspaceTransformations::CopyWithAlphaChannel(rgb, &with_alpha));
  EXPECT_EQ(with_alpha.colorspace(), SimpleImage::RGBA);
  EXPECT_THAT(Bytes(with_alpha), ElementsAre(10, 10, 10, 255, 20, 20, 20, 255));
  TestImage grey(2, SimpleImage::GRAYSCALE, {5, 6});
  ASSERT_TRUE(ColorspaceTransformations::AddAlphaChannel(&grey));
  EXPECT_EQ(grey.colorspace(), SimpleImage::GRAYSCALE_ALPHA);
  EXPECT_THAT(Bytes(grey), ElementsAre(5, 255, 6, 255));
  ASSERT_TRUE(ColorspaceTransformations::RemoveAlphaChannel(&grey));
  EXPECT_THAT(Bytes(grey), ElementsAre(5, 6));
}

// Each conversion depends on the colorspace the previous one left behind. Black and white survive
// the trip through YUV exactly, so the grey step sees 0 and 255 again.
TEST(ColorspaceTransformationsTest, InPlaceConversions) {
  TestImage image(2, SimpleImage::RGB, {0, 0, 0, 255, 255, 255});
  ASSERT_TRUE(ColorspaceTransformations::ConvertToDigitalYUV(&image));
  EXPECT_THAT(Bytes(image), ElementsAre(16, 128, 128, 235, 128, 128));
  ASSERT_TRUE(ColorspaceTransformations::ConvertToRGB(&image));
  EXPECT_THAT(Bytes(image), ElementsAre(0, 0, 0, 255, 255, 255));
  ASSERT_TRUE(ColorspaceTransformations::ConvertToGrayscale(&image));
  EXPECT_THAT(Bytes(image), ElementsAre(0, 255));

  // The string-backed image takes the result by copy.
  RawImageString text;
  ASSERT_TRUE(text.Resize(1, 1, SimpleImage::RGB));
  text.pixels()[0] = 255;
  text.pixels()[1] = 0;
  text.pixels()[2] = 0;
  ASSERT_TRUE(ColorspaceTransformations::ConvertToGrayscale(&text));
  EXPECT_EQ(text.colorspace(), SimpleImage::GRAYSCALE);
  EXPECT_EQ(text.GetValue(0, 0, 0), 76);

  // A failed conversion leaves the image as it was.
  TestImage grey(1, SimpleImage::GRAYSCALE, {7});
  EXPECT_FALSE(ColorspaceTransformations::ConvertToDigitalYUV(&grey));
  EXPECT_EQ(grey.colorspace(), SimpleImage::GRAYSCALE);
  EXPECT_THAT(Bytes(grey), ElementsAre(7));
}

TEST(ColorspaceTransformationsTest, OutputMayBeTheInput) {
  TestImage image(2, SimpleImage::RGB, {255, 0, 0, 0, 0, 255});
  // The result needs 2 bytes and the source has 6, so replacing the output's buffer too early
  // would destroy pixels still to be converted.
  ASSERT_TRUE(ColorspaceTransformations::CopyAsGrayscale(image, &image));
  EXPECT_THAT(Bytes(image), ElementsAre(76, 29));

  // A view over the output's own pixels.
  TestImage rgb(1, SimpleImage::RGB, {0, 255, 0});
  // The view is a different object from `rgb`, so comparing the addresses of the two images would
  // not reveal the overlap. The result needs a larger buffer, after which the view is stale; hence
  // `rgb` alone is read below.
  SimpleImageView view(rgb.pixels(), 1, 1, SimpleImage::RGB);
  ASSERT_TRUE(ColorspaceTransformations::CopyWithAlphaChannel(view, &rgb));
  EXPECT_THAT(Bytes(rgb), ElementsAre(0, 255, 0, 255));
}

TEST(ColorspaceTransformationsTest, OneYuvChannelMatchesTheFullConversion) {
  const std::vector<uint8_t> values = {0,   0,   0,   255, 255, 255,
                                       100, 150, 200, 12,  200, 99};
  const TestImage rgb(2, SimpleImage::RGB, values);
  RawImage yuv;
  ASSERT_TRUE(ColorspaceTransformations::CopyAsDigitalYUV(rgb, &yuv));
  // The order matters: index c is also the channel in the interleaved YUV image, with Y at 0, Cb
  // at 1 and Cr at 2.
  const char kChannels[] = {'Y', 'U', 'V'};
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(std::string(1, kChannels[c]));
    RawImage plane;
    ASSERT_TRUE(
        ColorspaceTransformations::CopyOneYUVChannel(rgb, kChannels[c], &plane));
    EXPECT_EQ(plane.colorspace(), SimpleImage::GRAYSCALE);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(plane.GetValue(i % 2, i / 2, 0), yuv.GetValue(i % 2, i / 2, c));
    }
  }
  RawImage plane;
  // The source is one that worked above, so the unknown channel letter alone makes this fail.
  EXPECT_FALSE(ColorspaceTransformations::CopyOneYUVChannel(rgb, 'X', &plane));
}

TEST(ColorspaceTransformationsTest, Yuv420TakesTheTopLeftOfEachBlock) {
  std::vector<uint8_t> values(5 * 3 * 3, 0);
  // Pixel (2, 0) is white: the second U/V sample comes from it.
  values[6] = values[7] = values[8] = 255;
  // Pixel (3, 1) is white too, but is no block's top-left.
  values[(3 + 5) * 3] = values[(3 + 5) * 3 + 1] = values[(3 + 5) * 3 + 2] =
      255;
  // Black and white both have chroma 128, so this red pixel is the one that would pull a sample
  // away from 128 if the second row were averaged in or sampled.
  values[(0 + 5) * 3] = 255;  // Pixel (0, 1), not sampled.
  const TestImage rgb(5, SimpleImage::RGB, values);
  RawImage y, u, v;
  ASSERT_TRUE(ColorspaceTransformations::CopyRGBAsYUV420(rgb, &y, &u, &v));
  EXPECT_EQ(y.width(), 5);
  EXPECT_EQ(y.height(), 3);
  EXPECT_EQ(y.GetValue(2, 0, 0), 235);
  // 5 / 2 and 3 / 2 round down, so the odd last column and row have luma but no chroma sample.
  EXPECT_EQ(u.width(), 2);
  EXPECT_EQ(u.height(), 1);
  EXPECT_EQ(v.width(), 2);
  EXPECT_EQ(v.height(), 1);
  EXPECT_THAT(Bytes(u), ElementsAre(128, 128));
  EXPECT_THAT(Bytes(v), ElementsAre(128, 128));
  // A red block corner shows in V.
  TestImage red(2, SimpleImage::RGB,
                           {255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // The planes are reused and must shrink to 2 x 2 and 1 x 1. Averaging the block would give
  // values nearer to 128 than 90 and 240.
  ASSERT_TRUE(ColorspaceTransformations::CopyRGBAsYUV420(red, &y, &u, &v));
  EXPECT_THAT(Bytes(u), ElementsAre(90));
  EXPECT_THAT(Bytes(v), ElementsAre(240));
  EXPECT_FALSE(
      ColorspaceTransformations::CopyRGBAsYUV420(red, &y, nullptr, &v));
}

// A 1 x 4 source gives chroma planes of width 1 / 2 = 0 and height 2. RawImage::Resize checks the
// height first, which passes, so the message is the one for the width.
TEST(ColorspaceTransformationsDeathTest, Yuv420NeedsTwoByTwoPixels) {
  const TestImage narrow(1, SimpleImage::RGB,
                                    std::vector<uint8_t>(1 * 4 * 3, 9));
  RawImage y, u, v;
  EXPECT_DEATH(ColorspaceTransformations::CopyRGBAsYUV420(narrow, &y, &u, &v),
               "Width must be positive.");
}

TEST(ColorspaceTransformationsTest, UnsupportedSourcesAndNullOutputs) {
  const TestImage bgra(1, SimpleImage::BGRA, {1, 2, 3, 4});
  const TestImage grey(1, SimpleImage::GRAYSCALE, {1});
  const TestImage grey_alpha(1, SimpleImage::GRAYSCALE_ALPHA, {1, 2});
  RawImage out;
  struct Case {
    const char* name;
    bool result;
    const char* error;
  };
  // The capture must exist before the table, whose initialisers make the calls; the loop only
  // looks at stored results.
  base::testing::ScopedLogCapture capture;
  const Case kCases[] = {
      {"grey of BGRA", ColorspaceTransformations::CopyAsGrayscale(bgra, &out),
       "Unsupported colorspace."},
      {"RGB of BGRA", ColorspaceTransformations::CopyAsRGB(bgra, &out),
       "Unsupported colorspace."},
      {"YUV of grey", ColorspaceTransformations::CopyAsDigitalYUV(grey, &out),
       "Unsupported colorspace."},
      {"no alpha of BGRA",
       ColorspaceTransformations::CopyWithoutAlphaChannel(bgra, &out),
       "Unsupported color space."},
      {"alpha of BGRA",
       ColorspaceTransformations::CopyWithAlphaChannel(bgra, &out),
       "Unsupported color space."},
      // One- and two-channel sources have no R, G, B to read.
      {"Y of grey", ColorspaceTransformations::CopyOneYUVChannel(grey, 'Y', &out),
       "Unsupported colorspace."},
      {"U of grey and alpha",
       ColorspaceTransformations::CopyOneYUVChannel(grey_alpha, 'U', &out),
       "Unsupported colorspace."},
      {"null output", ColorspaceTransformations::CopyAsRGB(grey, nullptr),
       "NULL image."},
      {"null in place", ColorspaceTransformations::ConvertToRGB(nullptr),
       "NULL image."},
  };
  // Contains finds a message but not the call that logged it, so the count after the loop adds
  // that the nine calls logged nine errors in total.
  const std::vector<std::string> errors = capture.Messages(google::ERROR);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.result);
    EXPECT_THAT(errors, Contains(c.error));
  }
  EXPECT_EQ(errors.size(), std::size(kCases));
  EXPECT_EQ(out.colorspace(), SimpleImage::COLORSPACE_NONE);
}

}  // namespace
}  // namespace image_base
