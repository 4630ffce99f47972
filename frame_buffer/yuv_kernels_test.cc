/*
 * These tests run the YUV 4:2:0 resize, rotate and flip kernels on small images whose pixel values
 * encode their own coordinates, so a pixel fetched from the wrong place shows up as a wrong
 * number. A source is filled, an unfilled destination in the same chroma layout is passed with it,
 * and the result is compared with source pixels picked by index arithmetic. Failing calls are
 * checked by return code and, in most cases, by the captured message. The last test covers the
 * argv entry point and the argument metadata.
 */
#include <string>
#include <utility>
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

// Channel 0 is V and channel 1 is U in every layout; only the place in memory differs, so the
// tests index chroma the same way throughout.
enum class Layout { kPairs, kPlanar, kUBeforeV };

// A YUV 4:2:0 image: luma (x, y) = 16 * y + x, chroma V = 100 + 10 * y + x,
// U = 200 + 10 * y + x, in the given chroma layout.
struct Yuv {
  // Chroma extents round up, so a 5 x 3 image gets 3 x 2 chroma rather than 2 x 1.
  Yuv(int width, int height, Layout layout, bool numbered = true)
      : y(width, height), uv((width + 1) / 2, (height + 1) / 2, 2) {
    const int cw = (width + 1) / 2, ch = (height + 1) / 2, plane = cw * ch;
    switch (layout) {
      case Layout::kPairs:
        break;
      case Layout::kPlanar:
        // Each dimension is min, extent, stride. For 5 x 3 luma, plane is 6: V fills bytes 0 to 5
        // and U bytes 6 to 11, so (2, 1, 1) lies at 2 + 3 + 6 = 11.
        uv.desc.Reset(uv.pixels.data(), {{0, cw, 1}, {0, ch, cw}, {0, 2, plane}});
        break;
      case Layout::kUBeforeV:
        // The base points at the second plane and the channel stride is negative, so channel 0 (V)
        // starts at byte 6 and channel 1 (U) steps back to byte 0. This exercises kernels with a
        // stride below zero.
        uv.desc.Reset(uv.pixels.data() + plane, {{0, cw, 1}, {0, ch, cw}, {0, 2, -plane}});
        break;
    }
    // Destinations stop here; their pixels get no coordinate values that could be mistaken for a
    // correct result.
    if (!numbered) return;
    for (int j = 0; j < height; ++j) {
      for (int i = 0; i < width; ++i) y.at(i, j) = static_cast<uint8_t>(16 * j + i);
    }
    for (int j = 0; j < ch; ++j) {
      for (int i = 0; i < cw; ++i) {
        uv.at(i, j, 0) = static_cast<uint8_t>(100 + 10 * j + i);
        uv.at(i, j, 1) = static_cast<uint8_t>(200 + 10 * j + i);
      }
    }
  }
  Image y;
  Image uv;
};

TEST(YuvResizeTest, LumaAndChromaUseTheLumaSteps) {
  for (Layout layout : {Layout::kPairs, Layout::kPlanar}) {
    Yuv src(4, 4, layout);
    Yuv dst(2, 2, layout, false);
    ASSERT_EQ(yuv_resize_halide(src.y.buf(), src.uv.buf(), 2.0f, 2.0f, dst.y.buf(), dst.uv.buf()),
              0);
    for (int j = 0; j < 2; ++j) {
      // With step 2 the samples fall exactly on source pixels, so no blending enters: output (1,
      // 1) is source (2, 2), which is 16 * 2 + 2 = 34.
      for (int i = 0; i < 2; ++i) EXPECT_EQ(dst.y.at(i, j), src.y.at(2 * i, 2 * j));
    }
    EXPECT_EQ(dst.uv.at(0, 0, 0), src.uv.at(0, 0, 0));
    EXPECT_EQ(dst.uv.at(0, 0, 1), src.uv.at(0, 0, 1));

    Yuv same(4, 4, layout, false);
    ASSERT_EQ(
        yuv_resize_halide(src.y.buf(), src.uv.buf(), 1.0f, 1.0f, same.y.buf(), same.uv.buf()), 0);
    // Whole buffers can be compared because source and destination share one layout, hence one
    // byte order.
    EXPECT_EQ(same.y.pixels, src.y.pixels);
    EXPECT_EQ(same.uv.pixels, src.uv.pixels);
  }
  // Chroma is interpolated per channel with the luma step: 0.5 stretches
  // [100, 101] to [100, 100, 101, 101] (weight 127 rounds down to 100).
  Yuv src(4, 2, Layout::kPairs);
  Yuv dst(8, 2, Layout::kPairs, false);
  ASSERT_EQ(yuv_resize_halide(src.y.buf(), src.uv.buf(), 0.5f, 1.0f, dst.y.buf(), dst.uv.buf()), 0);
  std::vector<int> v, u;
  for (int i = 0; i < 4; ++i) {
    v.push_back(dst.uv.at(i, 0, 0));
    u.push_back(dst.uv.at(i, 0, 1));
  }
  // The last output samples at 3 * 0.5 = 1.5, beyond the last chroma column 1, and must still give
  // 101: the edge value repeats.
  EXPECT_EQ(v, (std::vector<int>{100, 100, 101, 101}));
  EXPECT_EQ(u, (std::vector<int>{200, 200, 201, 201}));
}

TEST(YuvRotateTest, OddSizesRotateChromaAsItsOwnPlane) {
  // 5 x 3 has 3 x 2 chroma; a quarter turn gives 3 x 5 with 2 x 3 chroma.
  // Each plane follows the grey rotation with its own extents.
  struct Turn {
    int angle, w, h;
    // Maps a destination position back to its source position, given the source extents. For 90
    // with a 5 x 3 source, (0, 0) maps to (4, 0), so the right column becomes the top row; for 270
    // it maps to (0, 2).
    std::pair<int, int> (*map)(int x, int y, int src_w, int src_h);
  };
  const Turn turns[] = {
      {90, 3, 5, [](int x, int y, int w, int) { return std::pair(w - 1 - y, x); }},
      {270, 3, 5, [](int x, int y, int, int h) { return std::pair(y, h - 1 - x); }},
      {180, 5, 3, [](int x, int y, int w, int h) { return std::pair(w - 1 - x, h - 1 - y); }},
      {0, 5, 3, [](int x, int y, int, int) { return std::pair(x, y); }},
  };
  for (Layout layout : {Layout::kPairs, Layout::kPlanar, Layout::kUBeforeV}) {
    for (const Turn& t : turns) {
      SCOPED_TRACE(t.angle);
      Yuv src(5, 3, layout);
      Yuv dst(t.w, t.h, layout, false);
      ASSERT_EQ(
          yuv_rotate_halide(src.y.buf(), src.uv.buf(), t.angle, dst.y.buf(), dst.uv.buf()), 0);
      for (int j = 0; j < t.h; ++j) {
        for (int i = 0; i < t.w; ++i) {
          const auto [sx, sy] = t.map(i, j, 5, 3);
          ASSERT_EQ(dst.y.at(i, j), src.y.at(sx, sy));
        }
      }
      for (int j = 0; j < (t.h + 1) / 2; ++j) {
        for (int i = 0; i < (t.w + 1) / 2; ++i) {
          // The same map runs with the chroma extents 3 x 2. At 90 degrees destination (0, 0) then
          // reads chroma (2, 0), so V is 102 and U is 202.
          const auto [sx, sy] = t.map(i, j, 3, 2);
          ASSERT_EQ(dst.uv.at(i, j, 0), src.uv.at(sx, sy, 0));
          ASSERT_EQ(dst.uv.at(i, j, 1), src.uv.at(sx, sy, 1));
        }
      }
    }
  }
  // A chroma source too small for the turn fails like the luma would.
  Yuv src(5, 3, Layout::kPairs);
  Yuv same_shape(5, 3, Layout::kPairs, false);
  ErrorCapture errors;
  // At 90 degrees the output column selects the source row, so 5 output columns ask for rows 0 to
  // 4 of a source with 3. Halide's code for access out of bounds is -4.
  EXPECT_EQ(yuv_rotate_halide(src.y.buf(), src.uv.buf(), 90, same_shape.y.buf(),
                              same_shape.uv.buf()),
            -4);
}

TEST(YuvFlipTest, KeepsChromaPairsTogether) {
  for (Layout layout : {Layout::kPairs, Layout::kPlanar, Layout::kUBeforeV}) {
    Yuv src(5, 3, layout);
    Yuv h(5, 3, layout, false), v(5, 3, layout, false);
    // The flag chooses the direction: false mirrors columns, true mirrors rows.
    ASSERT_EQ(yuv_flip_halide(src.y.buf(), src.uv.buf(), false, h.y.buf(), h.uv.buf()), 0);
    ASSERT_EQ(yuv_flip_halide(src.y.buf(), src.uv.buf(), true, v.y.buf(), v.uv.buf()), 0);
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 3; ++i) {
        // V stays in channel 0 (100s), U in channel 1 (200s).
        ASSERT_EQ(h.uv.at(i, j, 0), src.uv.at(2 - i, j, 0));
        ASSERT_EQ(h.uv.at(i, j, 1), src.uv.at(2 - i, j, 1));
        ASSERT_EQ(v.uv.at(i, j, 0), src.uv.at(i, 1 - j, 0));
        ASSERT_EQ(v.uv.at(i, j, 1), src.uv.at(i, 1 - j, 1));
      }
    }
    EXPECT_EQ(h.y.at(0, 1), src.y.at(4, 1));
    EXPECT_EQ(v.y.at(3, 0), src.y.at(3, 2));
  }
}

TEST(YuvKernelsTest, ChromaMustHaveHalfTheLumaSize) {
  Yuv src(4, 4, Layout::kPairs);
  Yuv dst(4, 4, Layout::kPairs, false);
  Image wide_uv(3, 2, 2);  // should be 2 x 2
  ErrorCapture errors;
  // Luma width 4 requires chroma width (4 + 1) / 2 = 2, so 3 breaks an equality constraint, which
  // Halide reports as -8.
  EXPECT_EQ(yuv_resize_halide(src.y.buf(), src.uv.buf(), 1.0f, 1.0f, dst.y.buf(), wide_uv.buf()),
            -8);
  EXPECT_THAT(errors.last(),
              HasSubstr("dst_uv.extent.0 (3) == ((dst_y.extent.0 + 1)/2) (2)"));
  Image small_uv(2, 1, 2);  // too small for the region: reported first
  // This buffer also breaks the half-size rule, yet -4 is expected rather than -8, which pins the
  // order of the checks.
  EXPECT_EQ(yuv_flip_halide(src.y.buf(), small_uv.buf(), false, dst.y.buf(), dst.uv.buf()), -4);
  EXPECT_THAT(errors.last(), HasSubstr("Input buffer src_uv"));
  EXPECT_EQ(yuv_flip_halide(src.y.buf(), src.uv.buf(), false, dst.y.buf(), nullptr), -12);
  EXPECT_THAT(errors.last(), HasSubstr("dst_uv"));
  // Halide's code for a parameter below its minimum is -9, and the message must name scale_y
  // although scale_x is extreme too.
  EXPECT_EQ(yuv_resize_halide(src.y.buf(), src.uv.buf(), 2000.0f, -1.0f, dst.y.buf(),
                              dst.uv.buf()),
            -9);
  EXPECT_THAT(errors.last(), HasSubstr("scale_y"));
}

TEST(YuvKernelsTest, ArgvAndMetadata) {
  Yuv src(6, 4, Layout::kPlanar);
  Yuv plain(4, 6, Layout::kPlanar, false), argv(4, 6, Layout::kPlanar, false);
  int angle = 270;
  // The argv form takes the arguments in signature order, buffers as their own pointers and
  // scalars by address, which is why angle is a variable.
  void* args[] = {src.y.buf(), src.uv.buf(), &angle, argv.y.buf(), argv.uv.buf()};
  ASSERT_EQ(yuv_rotate_halide(src.y.buf(), src.uv.buf(), angle, plain.y.buf(), plain.uv.buf()), 0);
  ASSERT_EQ(yuv_rotate_halide_argv(args), 0);
  EXPECT_EQ(argv.y.pixels, plain.y.pixels);
  EXPECT_EQ(argv.uv.pixels, plain.uv.pixels);

  // Chroma buffers carry the channel extent estimate 2; nothing else does.
  for (const halide_filter_metadata_t* md :
       {yuv_rotate_halide_metadata(), yuv_rgb_halide_metadata(), rgb_yuv_halide_metadata()}) {
    SCOPED_TRACE(md->name);
    for (int i = 0; i < md->num_arguments; ++i) {
      const halide_filter_argument_t& a = md->arguments[i];
      if (a.kind == halide_argument_kind_input_scalar) continue;
      const bool chroma = std::string(a.name).find("uv") != std::string::npos;
      if (chroma) {
        EXPECT_EQ(a.dimensions, 3);
      }
      // Estimates alternate min and extent, so dimension d uses slots 2 * d and 2 * d + 1; the
      // chroma channel extent sits in slot 5. A null pointer means no estimate was given.
      for (int d = 0; d < a.dimensions; ++d) {
        EXPECT_EQ(*a.buffer_estimates[2 * d], 0);
        if (chroma && d == 2) {
          ASSERT_NE(a.buffer_estimates[2 * d + 1], nullptr);
          EXPECT_EQ(*a.buffer_estimates[2 * d + 1], 2);
        } else {
          EXPECT_EQ(a.buffer_estimates[2 * d + 1], nullptr);
        }
      }
    }
  }
  EXPECT_STREQ(yuv_rgb_halide_metadata()->arguments[2].name, "halve");
  EXPECT_STREQ(rgb_gray_halide_metadata()->arguments[1].name, "convert");
}

}  // namespace
}  // namespace brambeth_vision::image
