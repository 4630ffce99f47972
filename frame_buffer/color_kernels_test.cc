/*
 * Checks the colour kernels through their public entry points, mostly against values worked out by
 * hand. Small helpers build uniform images and chroma planes of matching size, and the tests then
 * compare output pixels, return codes and error texts. Conversions are tested singly first, then
 * as a round trip with an error bound, and last with descriptors that must be refused. Outputs
 * with three or four channels are at least 16 pixels wide wherever YUV to RGB is expected to
 * succeed.
 */
#include <array>
#include <cstdlib>
#include <vector>

#include "frame_buffer/image_kernels.h"
#include "frame_buffer/test_util.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace brambeth_vision::image {
namespace {

using ::testing::HasSubstr;
using testing::ErrorCapture;
using testing::Image;
using Rgb = std::array<int, 3>;

// A width x height RGB(A) image of one colour.
Image Uniform(int width, int height, Rgb c, int channels = 3) {
  // The fill value 77 survives only in a fourth channel, since the loop sets three. A kernel that
  // mixed alpha in would then miss the expected values, for example on black.
  Image image(width, height, channels, 0, 77);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int k = 0; k < 3; ++k) image.at(x, y, k) = static_cast<uint8_t>(c[k]);
    }
  }
  return image;
}

// Interleaved V,U chroma for a luma plane of width x height.
Image Chroma(int width, int height, uint8_t fill = 0) {
  return Image((width + 1) / 2, (height + 1) / 2, 2, 0, fill);
}

// The table lists V before U, in the order the chroma plane stores them. Greys 127 and 128 sit on
// either side of the step where neutral chroma goes from 127 to 128.
TEST(RgbToYuvTest, HandComputedPixels) {
  struct Case {
    Rgb rgb;
    int y, v, u;
  };
  const Case cases[] = {
      {{0, 0, 0}, 0, 127, 127},       {{255, 255, 255}, 255, 128, 128},
      {{127, 127, 127}, 127, 127, 127}, {{128, 128, 128}, 128, 128, 128},
      {{255, 0, 0}, 76, 255, 84},     {{0, 255, 0}, 150, 20, 43},
      {{0, 0, 255}, 29, 107, 255},    {{200, 100, 50}, 124, 182, 85},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.rgb));
    for (int channels : {3, 4}) {  // alpha is ignored
      Image rgb = Uniform(3, 3, c.rgb, channels);
      Image y(3, 3);
      Image uv = Chroma(3, 3);
      ASSERT_EQ(rgb_yuv_halide(rgb.buf(), y.buf(), uv.buf()), 0);
      EXPECT_EQ(y.pixels, std::vector<uint8_t>(9, c.y));
      // Sample (1, 1) of the 2 x 2 chroma plane comes from pixel (2, 2), so the rounded-up last
      // column and row of an odd-sized image are covered.
      EXPECT_EQ(uv.at(1, 1, 0), c.v);
      EXPECT_EQ(uv.at(1, 1, 1), c.u);
    }
  }
}

TEST(RgbToYuvTest, ChromaComesFromTopLeftPixelOfEachBlock) {
  // 3 x 3: the chroma samples are pixels (0, 0), (2, 0), (0, 2), (2, 2);
  // every other pixel is a colour that would show if it were averaged in.
  Image rgb = Uniform(3, 3, {0, 0, 255});
  // Entry i goes to corner i, and corner (2x, 2y) feeds chroma sample (x, y): black at (2, 0) is
  // checked at uv (1, 0).
  const Rgb reds[] = {{255, 0, 0}, {0, 0, 0}, {255, 255, 255}, {200, 100, 50}};
  const int corners[][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) rgb.at(corners[i][0], corners[i][1], k) = reds[i][k];
  }
  Image y(3, 3);
  Image uv = Chroma(3, 3);
  ASSERT_EQ(rgb_yuv_halide(rgb.buf(), y.buf(), uv.buf()), 0);
  EXPECT_EQ(uv.at(0, 0, 0), 255);  // red
  EXPECT_EQ(uv.at(0, 0, 1), 84);
  EXPECT_EQ(uv.at(1, 0, 0), 127);  // black
  EXPECT_EQ(uv.at(0, 1, 0), 128);  // white
  EXPECT_EQ(uv.at(1, 1, 0), 182);  // (200, 100, 50)
  EXPECT_EQ(uv.at(1, 1, 1), 85);
  // Pixel (1, 1) was left blue, whose luma is 29.
  EXPECT_EQ(y.at(1, 1), 29);  // luma is per pixel
}

// For (10, 20, 30) the weighted sum is 195950 + 769380 + 224130 = 1189460, about 18.15 after
// scaling, hence 18. The widths include some below 16, as grey output has no minimum width.
TEST(RgbToGrayTest, TruncatedLuma) {
  const struct {
    Rgb rgb;
    int gray;
  } cases[] = {{{10, 20, 30}, 18}, {{255, 0, 0}, 76}, {{0, 0, 0}, 0}, {{255, 255, 255}, 255},
               {{77, 77, 77}, 77}};
  for (const auto& c : cases) {
    for (int width : {1, 5, 17}) {  // any width
      Image rgb = Uniform(width, 2, c.rgb, 4);
      Image gray(width, 2);
      ASSERT_EQ(rgb_gray_halide(rgb.buf(), gray.buf()), 0);
      EXPECT_EQ(gray.pixels, std::vector<uint8_t>(2 * width, c.gray))
          << ::testing::PrintToString(c.rgb);
    }
  }
}

// Converts uniform Y, U, V into a 16 x 2 image of `channels` channels.
std::vector<int> YuvPixel(int yv, int u, int v, int channels = 3) {
  // Sixteen columns is the narrowest size accepted for three and four channels, so one helper
  // serves every channel count tested.
  Image y(16, 2, 0, 0, static_cast<uint8_t>(yv));
  Image uv = Chroma(16, 2);
  for (int x = 0; x < 8; ++x) {
    uv.at(x, 0, 0) = static_cast<uint8_t>(v);
    uv.at(x, 0, 1) = static_cast<uint8_t>(u);
  }
  Image rgb(16, 2, channels);
  // EXPECT and not ASSERT, because a fatal GoogleTest assertion can only be used in a function
  // returning void.
  EXPECT_EQ(yuv_rgb_halide(y.buf(), uv.buf(), false, rgb.buf()), 0);
  std::vector<int> out;
  // Reads the last pixel, (15, 1), which depends on chroma sample (7, 0) and on the end of the row
  // being written.
  for (int k = 0; k < channels; ++k) out.push_back(rgb.at(15, 1, k));
  return out;
}

// Most cases push a channel past 0 or 255 to test the clamp. The last one tests flooring: chroma
// 127 gives terms of -2 for all three channels, and as green's is subtracted, luma 100 becomes 98,
// 102, 98.
TEST(YuvToRgbTest, HandComputedPixels) {
  const struct {
    int y, u, v;
    std::vector<int> rgb;
  } cases[] = {
      {128, 128, 128, {128, 128, 128}},
      {0, 128, 255, {178, 0, 0}},    // G would be -90
      {0, 128, 0, {0, 92, 0}},       // R would be -180
      {255, 0, 0, {75, 255, 28}},    // G would be 391
      {100, 127, 127, {98, 102, 98}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(YuvPixel(c.y, c.u, c.v), c.rgb) << c.y << " " << c.u << " " << c.v;
  }
  EXPECT_EQ(YuvPixel(0, 128, 255, 4), (std::vector<int>{178, 0, 0, 255}));  // opaque alpha
  // Two channels take the path with a runtime channel count, which drops blue.
  EXPECT_EQ(YuvPixel(0, 128, 255, 2), (std::vector<int>{178, 0}));
}

TEST(YuvToRgbTest, EachChromaSampleServesATwoByTwoBlock) {
  Image y(16, 2, 0, 0, 128);
  Image uv = Chroma(16, 2);
  for (int x = 0; x < 8; ++x) {
    // V rises by 10 per sample, which moves red by about 14. Over the range 100 to 170 red stays
    // between 88 and 186, so no clamp can make neighbouring blocks equal by accident.
    uv.at(x, 0, 0) = static_cast<uint8_t>(100 + 10 * x);
    uv.at(x, 0, 1) = 128;
  }
  Image rgb(16, 2, 3);
  ASSERT_EQ(yuv_rgb_halide(y.buf(), uv.buf(), false, rgb.buf()), 0);
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(rgb.at(x, 0, 0), rgb.at(x & ~1, 0, 0)) << x;
    EXPECT_EQ(rgb.at(x, 1, 0), rgb.at(x & ~1, 0, 0)) << x;
    if (x > 0 && x % 2 == 0) {
      EXPECT_NE(rgb.at(x, 0, 0), rgb.at(x - 1, 0, 0)) << x;
    }
  }
}

TEST(YuvToRgbTest, HalveSamplesTopLeftLumaOfEachBlock) {
  // Neutral chroma (128) leaves luma unchanged in all three channels.
  Image y(33, 5);
  for (int j = 0; j < 5; ++j) {
    // The largest value is 4 * 33 + 32 = 164, so every luma pixel has a distinct byte and a sample
    // taken from the wrong place shows up.
    for (int i = 0; i < 33; ++i) y.at(i, j) = static_cast<uint8_t>(j * 33 + i);
  }
  Image uv = Chroma(33, 5, 128);
  Image rgb(17, 3, 3);
  ASSERT_EQ(yuv_rgb_halide(y.buf(), uv.buf(), true, rgb.buf()), 0);
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 17; ++i) {
      for (int k = 0; k < 3; ++k) ASSERT_EQ(rgb.at(i, j, k), y.at(2 * i, 2 * j));
    }
  }
  // An output beyond the chroma's size is refused.
  Image bigger(18, 3, 3);
  ErrorCapture errors;
  EXPECT_EQ(yuv_rgb_halide(y.buf(), uv.buf(), true, bigger.buf()), -4);
}

TEST(ColorKernelsTest, RoundTripStaysWithinRounding) {
  // Per green level, 256 colours as 2 x 2 blocks of a 512 x 2 image.
  constexpr int kBlocks = 16;
  // 16 red levels times 16 blue levels give 256 blocks of two columns, 512 in all.
  constexpr int kSize = 2 * kBlocks * kBlocks;
  Image rgb(kSize, 2, 3);
  int worst = 0;
  for (int g : {0, 17, 34, 85, 128, 170, 238, 255}) {
    for (int block = 0; block < kBlocks * kBlocks; ++block) {
      // Steps of 17 reach both ends of the range, as 15 * 17 = 255. All four pixels of a block get
      // one colour, so sharing chroma costs nothing and the remaining error is arithmetic.
      const int r = (block % kBlocks) * 17, b = (block / kBlocks) * 17;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          rgb.at(2 * block + dx, dy, 0) = static_cast<uint8_t>(r);
          rgb.at(2 * block + dx, dy, 1) = static_cast<uint8_t>(g);
          rgb.at(2 * block + dx, dy, 2) = static_cast<uint8_t>(b);
        }
      }
    }
    Image y(kSize, 2);
    Image uv = Chroma(kSize, 2);
    Image back(kSize, 2, 3);
    ASSERT_EQ(rgb_yuv_halide(rgb.buf(), y.buf(), uv.buf()), 0);
    ASSERT_EQ(yuv_rgb_halide(y.buf(), uv.buf(), false, back.buf()), 0);
    for (size_t i = 0; i < rgb.pixels.size(); ++i) {
      worst = std::max(worst, std::abs(rgb.pixels[i] - back.pixels[i]));
    }
  }
  // Truncated luma and quantised chroma (scaled by up to 1.772, then
  // floored) leave every channel within 3.
  EXPECT_LE(worst, 3);
  // Greys come back within the 2 that the floor of the offset chroma costs.
  for (int v : {0, 1, 64, 127, 128, 200, 254, 255}) {
    Image grey = Uniform(16, 2, {v, v, v});
    Image y(16, 2);
    Image uv = Chroma(16, 2);
    Image back(16, 2, 3);
    ASSERT_EQ(rgb_yuv_halide(grey.buf(), y.buf(), uv.buf()), 0);
    ASSERT_EQ(yuv_rgb_halide(y.buf(), uv.buf(), false, back.buf()), 0);
    for (uint8_t p : back.pixels) EXPECT_LE(std::abs(p - v), 2) << v;
  }
}

// Two return codes are told apart: -4 when a kernel would need elements outside a buffer, and -8
// when a rule on strides or extents is broken.
TEST(ColorKernelsTest, RefusesBadDescriptors) {
  ErrorCapture errors;
  {  // Fewer than three channels.
    Image rgb(4, 4, 2);
    Image gray(4, 4);
    EXPECT_EQ(rgb_gray_halide(rgb.buf(), gray.buf()), -4);
    EXPECT_THAT(errors.last(), HasSubstr("Input buffer rgb"));
    EXPECT_THAT(errors.last(), HasSubstr("dimension 2"));
  }
  {  // Planar rather than interleaved.
    Image rgb(4, 4, 3);
    // Describes the same 48 bytes as three 4 x 4 planes. The pixel step is then 1 where the kernel
    // demands the channel count, 3.
    rgb.desc.Reset(rgb.pixels.data(), {{0, 4, 1}, {0, 4, 4}, {0, 3, 16}});
    Image y(4, 4);
    Image uv = Chroma(4, 4);
    EXPECT_EQ(rgb_yuv_halide(rgb.buf(), y.buf(), uv.buf()), -8);
    EXPECT_THAT(errors.last(), HasSubstr("rgb.stride.0"));
  }
  {  // Chroma of the wrong size.
    Image rgb(4, 4, 3);
    Image y(4, 4);
    // Luma 4 wide needs (4 + 1) / 2 = 2 chroma columns, so 3 is refused even though it is larger.
    Image uv(3, 2, 2);
    EXPECT_EQ(rgb_yuv_halide(rgb.buf(), y.buf(), uv.buf()), -8);
    EXPECT_THAT(errors.last(), HasSubstr("dst_uv.extent.0 (3) == ((dst_y.extent.0 + 1)/2) (2)"));
  }
  {  // Three- and four-channel outputs narrower than 16 pixels.
    Image y(15, 2);
    Image uv = Chroma(15, 2);
    for (int channels : {3, 4}) {
      Image rgb(15, 2, channels);
      EXPECT_EQ(yuv_rgb_halide(y.buf(), uv.buf(), false, rgb.buf()), -4);
      EXPECT_THAT(errors.last(), HasSubstr("Output buffer rgb"));
      EXPECT_THAT(errors.last(), HasSubstr("dimension 0"));
    }
    // The minimum width applies to three and four channels only, so one channel at 15 columns
    // succeeds.
    Image one_channel(15, 2, 1);
    EXPECT_EQ(yuv_rgb_halide(y.buf(), uv.buf(), false, one_channel.buf()), 0);
  }
}

}  // namespace
}  // namespace brambeth_vision::image
