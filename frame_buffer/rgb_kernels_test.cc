/*
 * Runs the RGB flip, rotate and resize kernels on small images and compares the results with
 * hand-worked coordinates or values. Sources mostly carry values that reveal their position, so a
 * misplaced pixel shows up as a wrong number. Calls that should fail are compared with exact
 * negative codes, with an ErrorCapture alive around them to hold the message.
 */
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

// An image whose channel c of pixel (x, y) is 60 * c + 8 * y + x.
Image Numbered(int width, int height, int channels) {
  Image image(width, height, channels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        // Within one channel the values are distinct for widths up to 8. The largest image here, 8
        // x 8 with 4 channels, peaks at 180 + 56 + 7 = 243, so nothing wraps in a byte.
        image.at(x, y, c) = static_cast<uint8_t>(60 * c + 8 * y + x);
      }
    }
  }
  return image;
}

// Expects dst(x, y, c) == src(map(x, y), c) for every output pixel and its
// channels.
template <typename Map>
void ExpectMapped(Image& dst, Image& src, Map map) {
  // The loops follow the output's extents, so map must return a valid source position for each
  // output pixel. A failed ASSERT leaves only this helper, and the calling test carries on.
  const halide_buffer_t* b = dst.buf();
  for (int y = 0; y < b->dim[1].extent; ++y) {
    for (int x = 0; x < b->dim[0].extent; ++x) {
      const auto [sx, sy] = map(x, y);
      for (int c = 0; c < b->dim[2].extent; ++c) {
        ASSERT_EQ(dst.at(x, y, c), src.at(sx, sy, c)) << x << "," << y << "," << c;
      }
    }
  }
}

TEST(RgbFlipTest, MirrorsWholePixels) {
  for (int channels : {3, 4}) {
    Image src = Numbered(5, 3, channels);
    Image h(5, 3, channels), v(5, 3, channels), back(5, 3, channels);
    ASSERT_EQ(rgb_flip_halide(src.buf(), false, h.buf()), 0);
    ASSERT_EQ(rgb_flip_halide(src.buf(), true, v.buf()), 0);
    ExpectMapped(h, src, [](int x, int y) { return std::pair(4 - x, y); });
    ExpectMapped(v, src, [](int x, int y) { return std::pair(x, 2 - y); });
    // Mirroring twice must restore the source, which also compares every byte without relying on
    // the map.
    ASSERT_EQ(rgb_flip_halide(h.buf(), false, back.buf()), 0);
    EXPECT_EQ(back.pixels, src.pixels);
  }
  // A single pixel is its own mirror image, the smallest case for the width - 1 - x arithmetic.
  Image one = Numbered(1, 1, 3), out(1, 1, 3);
  ASSERT_EQ(rgb_flip_halide(one.buf(), false, out.buf()), 0);
  EXPECT_EQ(out.pixels, one.pixels);
}

TEST(RgbFlipTest, OutputMustMatchTheSource) {
  Image src = Numbered(4, 3, 4);
  ErrorCapture errors;
  Image smaller(3, 3, 4), larger(5, 3, 4), fewer_channels(4, 3, 3);
  // Too small and too large fail differently: columns 0 to 3 do not fit in 3, giving the bounds
  // code -4, while 5 columns hold them but break the equal-extent constraint, giving -8.
  EXPECT_EQ(rgb_flip_halide(src.buf(), false, smaller.buf()), -4);
  EXPECT_EQ(rgb_flip_halide(src.buf(), false, larger.buf()), -8);
  EXPECT_THAT(errors.last(), HasSubstr("dst_rgb.extent.0"));
  // The footprint asks for channels 0 to 3 and the output has three, so the bounds error names the
  // channel dimension.
  EXPECT_EQ(rgb_flip_halide(src.buf(), false, fewer_channels.buf()), -4);
  EXPECT_THAT(errors.last(), HasSubstr("dimension 2"));
}

TEST(RgbRotateTest, QuarterAndHalfTurns) {
  Image src = Numbered(4, 3, 3);
  Image r90(3, 4, 3), r270(3, 4, 3), r180(4, 3, 3);
  ASSERT_EQ(rgb_rotate_halide(src.buf(), 90, r90.buf()), 0);
  ASSERT_EQ(rgb_rotate_halide(src.buf(), 270, r270.buf()), 0);
  ASSERT_EQ(rgb_rotate_halide(src.buf(), 180, r180.buf()), 0);
  // The source's top right pixel lands at the top left, so 90 degrees turns counter-clockwise; its
  // channel 1 is 60 + 3 = 63. The 270 degree case brings the bottom left pixel there instead.
  EXPECT_EQ(r90.at(0, 0, 1), src.at(3, 0, 1));
  EXPECT_EQ(r90.at(2, 3, 2), src.at(0, 2, 2));
  EXPECT_EQ(r270.at(0, 0, 0), src.at(0, 2, 0));
  ExpectMapped(r90, src, [](int x, int y) { return std::pair(3 - y, x); });
  ExpectMapped(r270, src, [](int x, int y) { return std::pair(y, 2 - x); });
  ExpectMapped(r180, src, [](int x, int y) { return std::pair(3 - x, 2 - y); });

  ErrorCapture errors;
  Image same_shape(4, 3, 3);  // a quarter turn needs the source 4 rows high
  EXPECT_EQ(rgb_rotate_halide(src.buf(), 90, same_shape.buf()), -4);
}

TEST(RgbRotateTest, OtherAnglesCopyWhenTheSourceCoversEveryTurn) {
  // A 4 x 4 output needs 4 source columns even for a plain copy: the 4-wide source just suffices
  // and the 3-wide one fails.
  Image big = Numbered(8, 8, 3), tall = Numbered(4, 8, 3), narrow = Numbered(3, 8, 3);
  Image out(4, 4, 3);
  ASSERT_EQ(rgb_rotate_halide(big.buf(), 45, out.buf()), 0);
  ExpectMapped(out, big, [](int x, int y) { return std::pair(x, y); });
  EXPECT_EQ(rgb_rotate_halide(tall.buf(), 45, out.buf()), 0);
  ErrorCapture errors;
  EXPECT_EQ(rgb_rotate_halide(narrow.buf(), 45, out.buf()), -4);
}

TEST(RgbRotateTest, DropsAlphaButCannotAddIt) {
  Image rgba = Numbered(4, 3, 4);
  Image rgb(3, 4, 3);
  ASSERT_EQ(rgb_rotate_halide(rgba.buf(), 90, rgb.buf()), 0);
  // The helper visits the output's three channels, so the source's alpha is never compared.
  ExpectMapped(rgb, rgba, [](int x, int y) { return std::pair(3 - y, x); });

  Image rgb_src = Numbered(4, 3, 3);
  Image rgba_out(3, 4, 4);
  ErrorCapture errors;
  // Rotation does not repeat a missing channel as resize does, so asking for channel 3 of an RGB
  // source is out of bounds.
  EXPECT_EQ(rgb_rotate_halide(rgb_src.buf(), 90, rgba_out.buf()), -4);
}

TEST(RgbResizeTest, HandComputedBilinear) {
  // Row [0, 255] stretched by 0.5: weight 127 at x = 1, clamped taps after.
  Image row(2, 1, 3);
  for (int c = 0; c < 3; ++c) row.at(1, 0, c) = 255;
  Image out(4, 1, 3);
  // At x = 1 the position is 32768, and 32768 / 257 truncates to weight 127, so blending 0 and 255
  // gives 127. At x = 2 the position is exactly column 1. At x = 3 the right neighbour would be
  // column 2, so it is clamped to 1 and 255 blends with itself.
  ASSERT_EQ(rgb_resize_halide(row.buf(), 0.5f, 1.0f, out.buf()), 0);
  EXPECT_EQ(out.pixels,
            (std::vector<uint8_t>{0, 0, 0, 127, 127, 127, 255, 255, 255, 255, 255, 255}));

  // Halving samples src(2x, 2y) exactly; scale 1 copies; scale 0 repeats
  // pixel (0, 0).
  for (int channels : {3, 4}) {
    Image src = Numbered(8, 8, channels);
    testing::FillPattern(&src.pixels, channels);
    // Whole-number steps leave no fraction, so the second sample has weight 0 and the results are
    // exact copies. The 3 x 2 output at scale 0 shows that size does not depend on the scale.
    Image half(4, 4, channels), same(8, 8, channels), zero(3, 2, channels);
    ASSERT_EQ(rgb_resize_halide(src.buf(), 2.0f, 2.0f, half.buf()), 0);
    ASSERT_EQ(rgb_resize_halide(src.buf(), 1.0f, 1.0f, same.buf()), 0);
    ASSERT_EQ(rgb_resize_halide(src.buf(), 0.0f, 0.0f, zero.buf()), 0);
    ExpectMapped(half, src, [](int x, int y) { return std::pair(2 * x, 2 * y); });
    EXPECT_EQ(same.pixels, src.pixels);
    ExpectMapped(zero, src, [](int, int) { return std::pair(0, 0); });
  }
}

TEST(RgbResizeTest, WideOutputsAndChannelCounts) {
  // Wider than one column chunk, with a one-pixel-high source: rows repeat.
  Image src(70, 1, 4);
  testing::FillPattern(&src.pixels, 5);
  Image wide(140, 2, 4);
  // Row 1 sits at source position 0.5, but the row below is clamped to row 0, so equal values are
  // blended. Even columns fall on whole source columns, x = 138 on column 69; odd ones are blends
  // and are checked only for equal rows.
  ASSERT_EQ(rgb_resize_halide(src.buf(), 0.5f, 0.5f, wide.buf()), 0);
  for (int x = 0; x < 140; ++x) {
    for (int c = 0; c < 4; ++c) ASSERT_EQ(wide.at(x, 1, c), wide.at(x, 0, c));
    if (x % 2 == 0) {
      for (int c = 0; c < 4; ++c) ASSERT_EQ(wide.at(x, 0, c), src.at(x / 2, 0, c));
    }
  }
  // Three channels into four: the fourth repeats the third. Four into
  // three drops alpha.
  Image rgb = Numbered(5, 5, 3);
  Image rgba(5, 5, 4);
  ASSERT_EQ(rgb_resize_halide(rgb.buf(), 1.0f, 1.0f, rgba.buf()), 0);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(rgba.pixels[4 * i + 3], rgba.pixels[4 * i + 2]);
  Image back(5, 5, 3);
  ASSERT_EQ(rgb_resize_halide(rgba.buf(), 1.0f, 1.0f, back.buf()), 0);
  // Scale 1 in both directions must return the original bytes once the repeated fourth channel is
  // dropped.
  EXPECT_EQ(back.pixels, rgb.pixels);

  ErrorCapture errors;
  // The upper limit is inclusive: 1024.5 is too large (-10), -0.25 too small (-9), and 1024
  // passes. There the positions beyond the first pixel lie far outside the 5 x 5 source and are
  // clamped to its last column.
  EXPECT_EQ(rgb_resize_halide(rgb.buf(), 1024.5f, 1.0f, back.buf()), -10);
  EXPECT_EQ(rgb_resize_halide(rgb.buf(), -0.25f, 1.0f, back.buf()), -9);
  EXPECT_EQ(rgb_resize_halide(rgb.buf(), 1024.0f, 1.0f, back.buf()), 0);
}

}  // namespace
}  // namespace brambeth_vision::image
