// Every vector level gives the portable path's bytes on layouts the
// checksum table does not cover: odd channel counts, mixed and reversed
// chroma layouts, padded rows, partial rotations and arbitrary scales.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame_buffer/descriptor.h"
#include "frame_buffer/image_kernels.h"
#include "frame_buffer/kernel_dispatch.h"
#include "frame_buffer/test_util.h"
#include "gtest/gtest.h"

namespace brambeth_vision::image {
namespace {

using internal::SimdLevel;
using testing::FillPattern;
using testing::Image;

// Feeds twelve image kernels random cases drawn by Rng from a fixed seed, so a failing iteration
// comes up again on a rerun. Rand and Yuv build the buffers inside the callbacks, so a kernel
// starts from the same bytes at each level. ExpectLevelsAgree runs a callback level by level and
// takes the portable result, which has to come first, as the reference for return code and bytes.
// An iteration draws all its parameters before its first kernel call, so the sequence does not
// depend on what the kernels do.
struct Rng {
  uint32_t s;
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    // Multiplier and increment are both odd, so the lowest bit of s flips at each step; dropping
    // the low eight bits keeps In(0, 1) from simply alternating.
    return s >> 8;
  }
  // Both ends can be drawn, and hi must not be below lo, since hi - lo + 1 is the divisor. In(1,
  // 70) adds a remainder of 0 to 69 to 1.
  int In(int lo, int hi) { return lo + static_cast<int>(Next() % (hi - lo + 1)); }
};

// Luma plus chroma in one block with a chosen chroma layout: 0 interleaved
// V,U; 1 planar V then U; 2 interleaved U,V (channel stride -1); 3 planar U
// then V; 4 pixels 3 bytes apart with a padded row.
struct Yuv {
  Yuv(int w, int h, int layout, int pad, uint8_t fill) {
    // Halved rounding up, so an odd last column or row still has a chroma sample: w = 5 gives cw =
    // 3.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const int yrow = w + pad;
    const int crow = layout == 4 ? 3 * cw + pad : (layout == 0 || layout == 2 ? 2 * cw : cw);
    const size_t chroma_bytes =
        layout == 1 || layout == 3 ? 2 * static_cast<size_t>(cw) * ch : static_cast<size_t>(crow) * ch;
    // The 8 spare bytes belong to the compared vector, so a write just past the chroma shows up
    // when the levels differ in it.
    pixels.assign(static_cast<size_t>(yrow) * h + chroma_bytes + 8, fill);
    uint8_t* c = pixels.data() + static_cast<size_t>(yrow) * h;
    y.Reset(pixels.data(), {{0, w, 1}, {0, h, yrow}});
    switch (layout) {
      case 0: uv.Reset(c, {{0, cw, 2}, {0, ch, crow}, {0, 2, 1}}); break;
      case 1: uv.Reset(c, {{0, cw, 1}, {0, ch, crow}, {0, 2, cw * ch}}); break;
      // Channel 0 is V in every layout, so the base is V's byte, one past U, and stride -1 steps
      // back to U.
      case 2: uv.Reset(c + 1, {{0, cw, 2}, {0, ch, crow}, {0, 2, -1}}); break;
      // V is the second plane here: with cw = 3 and ch = 2 the base is c + 6, and the stride of -6
      // leads back to U at c.
      case 3: uv.Reset(c + cw * ch, {{0, cw, 1}, {0, ch, crow}, {0, 2, -cw * ch}}); break;
      default: uv.Reset(c, {{0, cw, 3}, {0, ch, crow}, {0, 2, 1}}); break;
    }
  }
  // Owns the bytes that y and uv point into, so it must not be resized once the constructor has
  // run.
  std::vector<uint8_t> pixels;
  internal::Descriptor<2> y;
  internal::Descriptor<3> uv;
};

Image Rand(int w, int h, int k, int pad, uint32_t seed) {
  // With padding the row stride is given in bytes, counting k = 0 (grey) as one byte per pixel: w
  // = 10, k = 3, pad = 4 gives 34. Without padding 0 is passed instead.
  Image image(w, h, k, pad ? w * (k ? k : 1) + pad : 0);
  FillPattern(&image.pixels, seed);
  return image;
}

// Runs `call` at every level; each returns the destination bytes and code.
void ExpectLevelsAgree(const std::string& what,
                       const std::function<std::vector<uint8_t>(int*)>& call) {
  std::vector<uint8_t> expected;
  int expected_code = 0;
  for (SimdLevel level : {SimdLevel::kPortable, SimdLevel::kSse2, SimdLevel::kAvx2}) {
    internal::ScopedSimdLevel scoped(level);
    int code = 0;
    const std::vector<uint8_t> got = call(&code);
    if (level == SimdLevel::kPortable) {
      expected = got;
      expected_code = code;
      continue;
    }
    // A failed ASSERT leaves this helper but not the calling test, so later kernels and iterations
    // still run and report.
    ASSERT_EQ(code, expected_code) << what << " at " << internal::SimdLevelName(level);
    ASSERT_EQ(got, expected) << what << " at " << internal::SimdLevelName(level);
  }
}

TEST(LevelsAgreeTest, RandomShapesAndLayouts) {
  testing::ErrorCapture quiet;
  Rng rng{12345};
  const int kAngles[] = {0, 90, 180, 270, 45, -90};
  for (int iter = 0; iter < 400; ++iter) {
    const int ws = rng.In(1, 70), hs = rng.In(1, 40);
    const int wd = rng.In(1, 70), hd = rng.In(1, 40);
    const int pad_s = rng.In(0, 1) * rng.In(1, 9), pad_d = rng.In(0, 1) * rng.In(1, 9);
    const int ks = rng.In(1, 5), kd = rng.In(1, 5);
    // One draw in four takes an arbitrary scale from 0 to 4, zero included; the others use the
    // ratio that maps the source onto the destination.
    const float sx = rng.In(0, 3) == 0 ? rng.In(0, 4000) / 1000.0f : static_cast<float>(ws) / wd;
    const float sy = rng.In(0, 3) == 0 ? rng.In(0, 4000) / 1000.0f : static_cast<float>(hs) / hd;
    const int angle = kAngles[rng.In(0, 5)];
    const bool flag = rng.In(0, 1);
    const int lay_s = rng.In(0, 4), lay_d = rng.In(0, 4);
    const uint32_t seed = rng.Next();
    // Rotations mostly into destinations the turned source covers.
    const bool quarter = angle == 90 || angle == 270 || angle == -90;
    // A quarter turn reads wd source rows and hd source columns, so the bounds swap: a 70x40
    // source covers at most a 40x70 destination.
    const int turned_w = quarter ? hs : ws, turned_h = quarter ? ws : hs;
    // -90 counts as both quarter and other; other wins below, because plane_ops.cc copies the
    // top-left block unrotated for such angles.
    const bool other = angle != 0 && angle != 90 && angle != 180 && angle != 270;
    const int fit = std::min(ws, hs);
    // One time in five the unrelated wd is used, which may exceed what the source covers; the
    // levels must then still agree on code and bytes. For other angles both sides stay within the
    // shorter source side.
    const int rw = rng.In(0, 4) == 0 ? wd : rng.In(1, other ? fit : turned_w);
    const int rh = rng.In(0, 4) == 0 ? hd : rng.In(1, other ? fit : turned_h);
    const std::string at = "iter " + std::to_string(iter) + " " + std::to_string(ws) + "x" +
                           std::to_string(hs) + "->" + std::to_string(wd) + "x" +
                           std::to_string(hd) + " k " + std::to_string(ks) + "->" +
                           std::to_string(kd) + " angle " + std::to_string(angle) +
                           " layouts " + std::to_string(lay_s) + "," + std::to_string(lay_d);
    ExpectLevelsAgree("gray_resize " + at, [&](int* code) {
      // The destination starts from a different pattern than the source, and all its bytes are
      // compared, so a stray write into the row padding at one level is caught.
      Image s = Rand(ws, hs, 0, pad_s, seed), d = Rand(wd, hd, 0, pad_d, seed + 1);
      *code = gray_resize_halide(s.buf(), sx, sy, d.buf());
      return d.pixels;
    });
    ExpectLevelsAgree("gray_rotate " + at, [&](int* code) {
      Image s = Rand(ws, hs, 0, pad_s, seed), d = Rand(rw, rh, 0, pad_d, seed + 1);
      *code = gray_rotate_halide(s.buf(), angle, d.buf());
      return d.pixels;
    });
    ExpectLevelsAgree("gray_flip " + at, [&](int* code) {
      Image s = Rand(ws, hs, 0, pad_s, seed), d = Rand(ws, hs, 0, pad_d, seed + 1);
      *code = gray_flip_halide(s.buf(), flag, d.buf());
      return d.pixels;
    });
    ExpectLevelsAgree("rgb_resize " + at, [&](int* code) {
      Image s = Rand(ws, hs, ks, pad_s, seed), d = Rand(wd, hd, kd, pad_d, seed + 1);
      *code = rgb_resize_halide(s.buf(), sx, sy, d.buf());
      return d.pixels;
    });
    ExpectLevelsAgree("rgb_rotate " + at, [&](int* code) {
      // A rotation copies as many channels per pixel as the destination has, so that count must
      // not exceed the source's.
      Image s = Rand(ws, hs, ks, pad_s, seed), d = Rand(rw, rh, std::min(ks, kd), pad_d, seed + 1);
      *code = rgb_rotate_halide(s.buf(), angle, d.buf());
      return d.pixels;
    });
    ExpectLevelsAgree("rgb_flip " + at, [&](int* code) {
      Image s = Rand(ws, hs, ks, pad_s, seed), d = Rand(ws, hs, ks, pad_d, seed + 1);
      *code = rgb_flip_halide(s.buf(), flag, d.buf());
      return d.pixels;
    });
    ExpectLevelsAgree("rgb_gray " + at, [&](int* code) {
      // Adding 2 gives 3 to 7 channels, enough for R, G and B. The destination is narrower than
      // the source from ws = 3 on: 70 becomes 47.
      Image s = Rand(ws, hs, ks + 2, pad_s, seed), d = Rand(ws - ws / 3, hs, 0, pad_d, seed + 1);
      *code = rgb_gray_halide(s.buf(), d.buf());
      return d.pixels;
    });
    ExpectLevelsAgree("rgb_yuv " + at, [&](int* code) {
      Image s = Rand(ws, hs, ks + 2, pad_s, seed);
      Yuv d(ws, hs, lay_d, pad_d, 0x5A);
      *code = rgb_yuv_halide(s.buf(), d.y.get(), d.uv.get());
      return d.pixels;
    });
    ExpectLevelsAgree("yuv_rgb " + at, [&](int* code) {
      Yuv s(ws, hs, lay_s, pad_s, 0);
      FillPattern(&s.pixels, seed);
      // With flag set the destination is half the source, rounded up like the chroma; otherwise it
      // keeps the height and loses up to a quarter of the width, 70 becoming 53.
      const int w = flag ? (ws + 1) / 2 : ws - ws / 4, h = flag ? (hs + 1) / 2 : hs;
      Image d(w, h, kd, pad_d ? w * kd + pad_d : 0, 0x5A);
      *code = yuv_rgb_halide(s.y.get(), s.uv.get(), flag, d.buf());
      return d.pixels;
    });
    ExpectLevelsAgree("yuv_resize " + at, [&](int* code) {
      // The two layouts are drawn independently, so interleaved sources also meet planar
      // destinations and the reverse.
      Yuv s(ws, hs, lay_s, pad_s, 0), d(wd, hd, lay_d, pad_d, 0x5A);
      FillPattern(&s.pixels, seed);
      *code = yuv_resize_halide(s.y.get(), s.uv.get(), sx, sy, d.y.get(), d.uv.get());
      return d.pixels;
    });
    ExpectLevelsAgree("yuv_rotate " + at, [&](int* code) {
      Yuv s(ws, hs, lay_s, pad_s, 0), d(rw, rh, lay_d, pad_d, 0x5A);
      FillPattern(&s.pixels, seed);
      *code = yuv_rotate_halide(s.y.get(), s.uv.get(), angle, d.y.get(), d.uv.get());
      return d.pixels;
    });
    ExpectLevelsAgree("yuv_flip " + at, [&](int* code) {
      Yuv s(ws, hs, lay_s, pad_s, 0), d(ws, hs, lay_d, pad_d, 0x5A);
      FillPattern(&s.pixels, seed);
      *code = yuv_flip_halide(s.y.get(), s.uv.get(), flag, d.y.get(), d.uv.get());
      return d.pixels;
    });
  }
}

}  // namespace
}  // namespace brambeth_vision::image
