#include <string>
#include <vector>

#include "frame_buffer/image_kernels.h"
#include "frame_buffer/test_util.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace brambeth_vision::image {
namespace {

using ::testing::HasSubstr;
using testing::ErrorCapture;
using testing::GrayFromRows;
using testing::Image;
using Rows = std::vector<std::vector<int>>;

Rows Resize(Image& src, int w, int h, float sx, float sy) {
  Image dst(w, h);
  EXPECT_EQ(gray_resize_halide(src.buf(), sx, sy, dst.buf()), 0);
  return dst.rows();
}

TEST(GrayResizeTest, HandComputedBilinear) {
  // The fraction 32768 of scale 0.5 becomes the weight 127; the last
  // columns clamp both taps to the last source column.
  Image row = GrayFromRows({{100, 200}});
  EXPECT_EQ(Resize(row, 4, 1, 0.5f, 1.0f), (Rows{{100, 150, 200, 200}}));

  Image ramp = GrayFromRows({{0, 255}});
  EXPECT_EQ(Resize(ramp, 4, 1, 0.5f, 1.0f), (Rows{{0, 127, 255, 255}}));

  // Both directions: each row is rounded to bytes before the vertical step,
  // so the centre is lerp8(127, 128, 127) = 127.
  Image cross = GrayFromRows({{0, 255}, {255, 0}});
  EXPECT_EQ(Resize(cross, 3, 3, 0.5f, 0.5f),
            (Rows{{0, 127, 255}, {127, 127, 128}, {255, 128, 0}}));

  // Scale 0 samples column 0 (and row 0) everywhere.
  Image src = GrayFromRows({{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(Resize(src, 3, 2, 0.0f, 1.0f), (Rows{{1, 1, 1}, {4, 4, 4}}));
  EXPECT_EQ(Resize(src, 2, 2, 0.0f, 0.0f), (Rows{{1, 1}, {1, 1}}));
}

TEST(GrayResizeTest, IntegerScalesCopyOrSubsample) {
  Image src(640, 480);
  testing::FillPattern(&src.pixels);

  Image same(640, 480);
  ASSERT_EQ(gray_resize_halide(src.buf(), 1.0f, 1.0f, same.buf()), 0);
  EXPECT_EQ(same.pixels, src.pixels);

  Image half(320, 240);
  ASSERT_EQ(gray_resize_halide(src.buf(), 2.0f, 2.0f, half.buf()), 0);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(half.at(x, y), src.at(2 * x, 2 * y)) << x << "," << y;
    }
  }
}

TEST(GrayResizeTest, WideRowsMatchNarrowPixels) {
  // A row wider than the column chunk interpolates each pixel from its own
  // two taps, as a one-pixel-wide image would.
  Image src(700, 2);
  testing::FillPattern(&src.pixels, 7);
  const float scale = 700.0f / 1000.0f;
  Image wide(1000, 3);
  ASSERT_EQ(gray_resize_halide(src.buf(), scale, 0.5f, wide.buf()), 0);
  const int32_t step = static_cast<int32_t>(scale * 65536.0f);
  for (int x : {0, 1, 255, 256, 257, 511, 512, 998, 999}) {
    const int32_t p = x * step;
    const int x0 = std::min(p >> 16, 699), x1 = std::min((p >> 16) + 1, 699);
    const int w = (p & 0xFFFF) / 257;
    auto lerp = [](int a, int b, int wt) {
      const int t = a * (255 - wt) + b * wt + 128;
      return (t + (t >> 8)) >> 8;
    };
    const int top = lerp(src.at(x0, 0), src.at(x1, 0), w);
    const int bottom = lerp(src.at(x0, 1), src.at(x1, 1), w);
    EXPECT_EQ(wide.at(x, 0), top) << x;
    EXPECT_EQ(wide.at(x, 1), lerp(top, bottom, 127)) << x;
    EXPECT_EQ(wide.at(x, 2), bottom) << x;
  }
}

Rows Rotate(Image& src, int angle, int w, int h, int* result = nullptr) {
  Image dst(w, h);
  const int r = gray_rotate_halide(src.buf(), angle, dst.buf());
  if (result != nullptr) *result = r;
  else EXPECT_EQ(r, 0) << angle;
  return dst.rows();
}

TEST(GrayRotateTest, HandComputedTurns) {
  enum { a = 1, b, c, d, e, f };
  Image src = GrayFromRows({{a, b, c}, {d, e, f}});
  EXPECT_EQ(Rotate(src, 90, 2, 3), (Rows{{c, f}, {b, e}, {a, d}}));
  EXPECT_EQ(Rotate(src, 270, 2, 3), (Rows{{d, a}, {e, b}, {f, c}}));
  EXPECT_EQ(Rotate(src, 180, 3, 2), (Rows{{f, e, d}, {c, b, a}}));
  EXPECT_EQ(Rotate(src, 0, 3, 2), (Rows{{a, b, c}, {d, e, f}}));
  // Other angles copy the top-left block when the source covers every turn.
  EXPECT_EQ(Rotate(src, 45, 2, 2), (Rows{{a, b}, {d, e}}));
  EXPECT_EQ(Rotate(src, -90, 1, 1), (Rows{{a}}));
  // A smaller destination takes the part touching its top-left corner.
  EXPECT_EQ(Rotate(src, 90, 1, 2), (Rows{{c}, {b}}));
}

TEST(GrayRotateTest, SourcesTooSmallForTheTurnFail) {
  enum { a = 1, b, c, d, e, f };
  Image src = GrayFromRows({{a, b, c}, {d, e, f}});
  ErrorCapture errors;
  int result = 0;
  Rotate(src, 45, 3, 2, &result);  // the union of the turns needs 3 rows
  EXPECT_EQ(result, -4);
  EXPECT_THAT(errors.last(), HasSubstr("Input buffer src_y"));
  EXPECT_THAT(errors.last(), HasSubstr("dimension 1"));
  Rotate(src, 0, 4, 2, &result);
  EXPECT_EQ(result, -4);
  Rotate(src, 90, 3, 2, &result);  // needs a source 3 rows high
  EXPECT_EQ(result, -4);
}

// Where source pixel (x, y) of a W x H image lands: the maps that callers
// use to bring detections back to the unrotated frame.
TEST(GrayRotateTest, PixelMapsOfTheQuarterTurns) {
  constexpr int W = 7, H = 5;
  Image src(W, H);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) src.at(x, y) = static_cast<uint8_t>(y * W + x);
  }
  struct Turn {
    int angle, w, h;
    int (*to_x)(int x, int y);
    int (*to_y)(int x, int y);
  };
  const Turn turns[] = {
      {90, H, W, [](int, int y) { return y; }, [](int x, int) { return W - 1 - x; }},
      {270, H, W, [](int, int y) { return H - 1 - y; }, [](int x, int) { return x; }},
      {180, W, H, [](int x, int) { return W - 1 - x; }, [](int, int y) { return H - 1 - y; }},
  };
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.angle);
    Image dst(t.w, t.h);
    ASSERT_EQ(gray_rotate_halide(src.buf(), t.angle, dst.buf()), 0);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        EXPECT_EQ(dst.at(t.to_x(x, y), t.to_y(x, y)), src.at(x, y)) << x << "," << y;
      }
    }
  }
}

TEST(GrayRotateTest, LargeQuarterTurnsCrossTiles) {
  // 70 x 45 spans several 32-pixel tiles with partial ones at both edges.
  constexpr int W = 70, H = 45;
  Image src(W, H);
  testing::FillPattern(&src.pixels, 3);
  Image r90(H, W), r270(H, W), back(W, H);
  ASSERT_EQ(gray_rotate_halide(src.buf(), 90, r90.buf()), 0);
  ASSERT_EQ(gray_rotate_halide(src.buf(), 270, r270.buf()), 0);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      ASSERT_EQ(r90.at(y, W - 1 - x), src.at(x, y));
      ASSERT_EQ(r270.at(H - 1 - y, x), src.at(x, y));
    }
  }
  // A quarter turn each way restores the source.
  ASSERT_EQ(gray_rotate_halide(r90.buf(), 270, back.buf()), 0);
  EXPECT_EQ(back.pixels, src.pixels);
}

TEST(GrayFlipTest, MirrorsAndTurnsUpsideDown) {
  enum { a = 1, b, c, d, e, f };
  Image src = GrayFromRows({{a, b, c}, {d, e, f}});
  Image h(3, 2), v(3, 2);
  ASSERT_EQ(gray_flip_halide(src.buf(), false, h.buf()), 0);
  ASSERT_EQ(gray_flip_halide(src.buf(), true, v.buf()), 0);
  EXPECT_EQ(h.rows(), (Rows{{c, b, a}, {f, e, d}}));
  EXPECT_EQ(v.rows(), (Rows{{d, e, f}, {a, b, c}}));

  ErrorCapture errors;
  Image wider(4, 2), narrower(2, 2);
  EXPECT_EQ(gray_flip_halide(src.buf(), false, wider.buf()), -8);
  EXPECT_THAT(errors.last(), HasSubstr("dst_y.extent.0"));
  EXPECT_EQ(gray_flip_halide(src.buf(), false, narrower.buf()), -4);
  EXPECT_THAT(errors.last(), HasSubstr("Output buffer dst_y"));
  EXPECT_THAT(errors.last(), HasSubstr("dimension 0"));
}

TEST(GrayKernelsTest, CroppedViewsAreReadThroughTheirRowStride) {
  // A 3 x 2 view at (2, 1) of a 6 x 4 image whose rows are 8 bytes apart.
  enum { a = 1, b, c, d, e, f };
  Image big(6, 4, 0, 8, 99);
  const Rows view = {{a, b, c}, {d, e, f}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) big.at(2 + x, 1 + y) = static_cast<uint8_t>(view[y][x]);
  }
  ASSERT_TRUE(internal::crop_buffer(2, 1, 4, 2, big.buf()));

  Image flipped(3, 2), rotated(2, 3), resized(3, 2);
  ASSERT_EQ(gray_flip_halide(big.buf(), false, flipped.buf()), 0);
  ASSERT_EQ(gray_rotate_halide(big.buf(), 90, rotated.buf()), 0);
  ASSERT_EQ(gray_resize_halide(big.buf(), 1.0f, 1.0f, resized.buf()), 0);
  EXPECT_EQ(flipped.rows(), (Rows{{c, b, a}, {f, e, d}}));
  EXPECT_EQ(rotated.rows(), (Rows{{c, f}, {b, e}, {a, d}}));
  EXPECT_EQ(resized.rows(), view);

  // Writing into a cropped view leaves the rest of the image alone.
  Image canvas(5, 5, 0, 0, 7);
  ASSERT_TRUE(internal::crop_buffer(1, 1, 3, 2, canvas.buf()));
  ASSERT_EQ(gray_flip_halide(flipped.buf(), false, canvas.buf()), 0);
  canvas.desc.Reset(canvas.pixels.data(), {{0, 5, 1}, {0, 5, 5}});
  EXPECT_EQ(canvas.rows(), (Rows{{7, 7, 7, 7, 7},
                                 {7, a, b, c, 7},
                                 {7, d, e, f, 7},
                                 {7, 7, 7, 7, 7},
                                 {7, 7, 7, 7, 7}}));
}

}  // namespace
}  // namespace brambeth_vision::image
