/*
 * Checks how byte images are copied by section, rescaled, warped, rotated, mirrored and split into
 * labelled clusters. Small cases compare against bytes worked out by hand. Random cases compare
 * against plain scalar loops kept here as oracles, and for copying, rescaling and warping they run
 * again at each vector level from portable up to what the CPU offers. Comparisons are exact to the
 * byte, so an oracle must keep its order of float operations and its rounding. The random cases
 * draw from generators with fixed seeds, so an added or reordered draw changes the trials after
 * it.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/Geometry.h"
#include "Kernel/common/src/Graphics/testing/RecordingGraphics.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/Runtime/Simd.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

class ByteGeometryTest : public ::testing::Test {
 protected:
  // Runs before each test body, so eim_init() has been called even when a single test is run
  // alone.
  void SetUp() override { eim_init(); }
};

// Fills row by row and starts the values again when they run out, so make(4, 2, {1, 2}) gives 1,
// 2, 1, 2 in both rows. An image with pixels needs at least one value, since the index is taken
// modulo their number.
eim_ByteImage make(int32 wA, int32 hA, std::vector<int> valuesA) {
  eim_ByteImage image(wA, hA, false);
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i] = static_cast<unsigned char>(valuesA[i % valuesA.size()]);
  }
  return image;
}

// Widening to int makes a failed comparison print numbers instead of characters. The size is not
// part of the result: a 2 x 3 and a 3 x 2 image with the same bytes compare equal.
std::vector<int> pixels(const eim_ByteImage& imageA) {
  return std::vector<int>(imageA.pixels(), imageA.pixels() + imageA.size());
}

// Keeps the low eight bits of each draw. The sequence of mt19937 is fixed by the standard, so a
// seed stands for the same image on every platform.
eim_ByteImage random(int32 wA, int32 hA, unsigned seedA) {
  std::mt19937 gen(seedA);
  eim_ByteImage image(wA, hA, false);
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i] = static_cast<unsigned char>(gen());
  }
  return image;
}

TEST_F(ByteGeometryTest, SectionCopiesRepeatTheEdges) {
  eim_ByteImage src(4, 4, false);
  for (int32 i = 0; i < 16; ++i) src.pixels()[i] = static_cast<unsigned char>(i);
  eim_ByteImage dst = make(4, 4, {99});
  // Placed at (-2, -2), the 3 x 3 section overlaps dst in one pixel only. Its last one, with value
  // 2 * 4 + 2 = 10, lands on (0, 0) and the neighbours keep their 99.
  dst.copy(-2, -2, src, ets_IntRect(0, 0, 3, 3));
  EXPECT_EQ(pixels(dst)[0], 10);  // from (2, 2)
  EXPECT_EQ(pixels(dst)[1], 99);
  EXPECT_EQ(pixels(dst)[4], 99);
  eim_ByteImage row = make(3, 1, {0});
  // Columns -1, 0 and 1 are asked of a source two wide. Column -1 is clamped to 0, so 10 appears
  // twice.
  row.copy(0, 0, make(2, 1, {10, 20}), ets_IntRect(-1, 0, 2, 1));
  EXPECT_EQ(pixels(row), (std::vector<int>{10, 10, 20}));
  eim_ByteImage right;
  // Columns 5 and 6 both lie right of the source and clamp to column 1, which repeats 2 in the
  // first row and 4 in the second. The empty destination takes the size of the section.
  right.copy(make(2, 2, {1, 2, 3, 4}), ets_IntRect(5, 0, 7, 2));
  EXPECT_EQ(pixels(right), (std::vector<int>{2, 2, 4, 4}));
  row.copy(0, 0, eim_ByteImage());  // an empty source: nothing
  EXPECT_EQ(pixels(row), (std::vector<int>{10, 10, 20}));
  row.copy(1, 0, row);  // from itself: a copy is read
  EXPECT_EQ(pixels(row), (std::vector<int>{10, 10, 10}));
  // Without a target position the same image is refused, while the form with a position, just
  // above, accepts it.
  EXPECT_EQ(errorText([&] { row.copy(row, ets_IntRect(0, 0, 1, 1)); }),
            "ert_Error void eim_ByteImage::copy( const eim_Image& imageA, "
            "const ets_IntRect& sectionA ): destination and source is the "
            "same image");
  EXPECT_EQ(errorText([&] { row.copy(0, 0, eim_IntImage(1, 1, false)); }),
            "ert_NotImplementedError void eim_ByteImage::copy( int32 xA, int32 "
            "yA, const eim_Image& imageA, const ets_IntRect& sectionA ): "
            "cannot copy from 'eim_IntImage'");
  // The section runs from x = 3 back to x = 1. Only the kind of error is looked for, not its full
  // text.
  EXPECT_NE(errorText([&] { right.copy(src, ets_IntRect(3, 0, 1, 2)); })
                .find("ert_RangeError"),
            std::string::npos);
}

TEST_F(ByteGeometryTest, Rescaling) {
  eim_ByteImage out;
  // Shrinking three pixels to two samples at 0 and 1.5, and halfway between 20 and 30 is 25.
  // Enlarging two to three, next, samples at 0, 0.5 and 1, so the last output falls on the last
  // source pixel.
  out.rescale(make(3, 1, {10, 20, 30}), 2, 1);
  EXPECT_EQ(pixels(out), (std::vector<int>{10, 25}));
  out.rescale(make(2, 1, {0, 100}), 3, 1);
  EXPECT_EQ(pixels(out), (std::vector<int>{0, 50, 100}));
  EXPECT_EQ(out.rescale(make(8, 1, {10, 30}), 2, 1), ets_IntRect(0, 0, 8, 1));
  EXPECT_EQ(pixels(out), (std::vector<int>{20, 20}));
  // The returned rectangle is the part of the source that was used. Halving joins columns in
  // pairs, so the ninth column is left out and the width comes back as 8.
  EXPECT_EQ(out.rescale(make(9, 1, {10, 30}), 2, 1), ets_IntRect(0, 0, 8, 1));
  ets_IntRect empty(2, 2, 2, 5);
  // A section of zero width is returned unchanged, yet the output still gets its 3 x 2 pixels, all
  // zero.
  EXPECT_EQ(out.rescale(make(4, 4, {7}), empty, 3, 2), empty);
  EXPECT_EQ(pixels(out), (std::vector<int>(6, 0)));
  out.rescale(make(4, 4, {7}), 3, 0);
  EXPECT_EQ(out.size(), 0);
  // The work image is kept between calls and the halvings end in it.
  eim_ByteImage big = random(640, 480, 5);
  out.rescale(big, 160, 120);
  EXPECT_EQ(out.width(), 160);
  ASSERT_FALSE(out.rescaleImageE.isNull());
  eim_Image* work = out.rescaleImageE.ptr();
  out.rescale(big, 100, 75);
  EXPECT_EQ(out.rescaleImageE.ptr(), work);
  // paint with a size goes through the rescaling.
  kernel_testing::RecordingGraphics g;
  // The recorded call carries a bitmap that is already 2 x 1, so the scaling happens before the
  // blit and not in the graphics object.
  make(4, 2, {1, 2}).paint(g, 1, 2, 2, 1);
  EXPECT_EQ(g.calls,
            std::vector<std::string>{"blit 1 2 2 1 <bitmap 2 x 1> 0 0 2 1"});
  EXPECT_NE(errorText([&] { out.rescale(big, -1, 2); }).find("ert_RangeError"),
            std::string::npos);
}

// The section copy and the bilinear resampling as they were written first,
// one output at a time with its clamps and taps: the oracle of the row and
// vector paths.
eim_ByteImage plainSectionCopy(const eim_ByteImage& srcA, const ets_IntRect& sA) {
  // The maximum corner is exclusive: a section from -1 to 2 is three wide.
  const int32 w = sA.vecMaxE.xE - sA.vecMinE.xE, h = sA.vecMaxE.yE - sA.vecMinE.yE;
  eim_ByteImage out(w, h, false);
  for (int32 v = 0; v < h; ++v) {
    // Clamping to 0..height - 1 repeats the border row for positions outside, also when the whole
    // section lies outside. The source needs at least one pixel, or the upper bound would be -1.
    int64 sy = std::min<int64>(std::max<int64>(v + sA.vecMinE.yE, 0), srcA.height() - 1);
    for (int32 u = 0; u < w; ++u) {
      int64 sx = std::min<int64>(std::max<int64>(u + sA.vecMinE.xE, 0), srcA.width() - 1);
      out.pixels()[int64(v) * w + u] = srcA.pixels()[sy * srcA.width() + sx];
    }
  }
  return out;
}

eim_ByteImage plainBilinear(const eim_ByteImage& workA, int32 widthA, int32 heightA) {
  const int32 W = workA.width(), H = workA.height();
  const unsigned char* p = workA.pixels();
  eim_ByteImage out(widthA, heightA, false);
  const float sx = eim_geometry::step(widthA, W), sy = eim_geometry::step(heightA, H);
  // The position is summed step by step and not computed as i * sy. The two can round differently
  // in float, and one changed bit may change an output byte.
  float py = 0.0f;
  for (int32 i = 0; i < heightA; ++i, py += sy) {
    // A tap names two neighbouring rows and the weight f of the second; the first gets 1 - f.
    eim_geometry::Tap ty = eim_geometry::tap(py, H);
    const unsigned char* top = p + int64(ty.lo) * W;
    const unsigned char* bottom = p + int64(ty.hi) * W;
    float px = 0.0f;
    for (int32 j = 0; j < widthA; ++j, px += sx) {
      eim_geometry::Tap tx = eim_geometry::tap(px, W);
      float upper = static_cast<float>(top[tx.lo]) * (1.0f - tx.f) +
                    static_cast<float>(top[tx.hi]) * tx.f;
      float lower = static_cast<float>(bottom[tx.lo]) * (1.0f - tx.f) +
                    static_cast<float>(bottom[tx.hi]) * tx.f;
      // The cast cuts off the fraction: 15.5 becomes 15. The warp oracle further down rounds to
      // nearest instead.
      out.pixels()[int64(i) * widthA + j] = static_cast<unsigned char>(
          static_cast<int32>((1.0f - ty.f) * upper + ty.f * lower));
    }
  }
  return out;
}

// Random sections (reaching past every edge) copied and resampled to random
// sizes, smaller and larger: every vector level gives the oracle's bytes.
TEST_F(ByteGeometryTest, SectionCopyAndResamplingMatchThePlainLoopsAtEveryLevel) {
  std::mt19937 gen(1680);
  const eim_ByteImage src = random(97, 61, 9);
  for (int trial = 0; trial < 60; ++trial) {
    // x0 runs from -30 to 129 and y0 from -20 to 79 on a 97 x 61 source, so some sections miss the
    // image altogether.
    const int32 x0 = int32(gen() % 160) - 30, y0 = int32(gen() % 100) - 20;
    const int32 w = 1 + int32(gen() % 130), h = 1 + int32(gen() % 90);
    const ets_IntRect section(x0, y0, x0 + w, y0 + h);
    const eim_ByteImage copied = plainSectionCopy(src, section);
    const int32 ow = 1 + int32(gen() % 150), oh = 1 + int32(gen() % 50);
    // Targets under half the section go through halving first; the plain
    // resampling is compared where none happens.
    const bool direct = ow * 2 > w && oh * 2 > h;
    const eim_ByteImage expected = direct ? plainBilinear(copied, ow, oh) : eim_ByteImage();
    eim_ByteImage portable;
    {
      // The inner block ends the cap before the loop below sets its own. The portable result is
      // the reference for the other levels, also where halving rules out the plain oracle.
      ert_ScopedSimdLevel cap(ert_SIMD_PORTABLE);
      portable.rescale(src, section, ow, oh);
    }
    // An unchanged size is left out of this check as well, but the loop below still compares it
    // between levels.
    if (direct && !(ow == w && oh == h)) {
      ASSERT_EQ(pixels(portable), pixels(expected)) << "trial " << trial;
    }
    for (int level = ert_SIMD_PORTABLE; level <= ert_cpuSimdLevel(); ++level) {
      ert_ScopedSimdLevel cap(static_cast<ert_SimdLevel>(level));
      eim_ByteImage out;
      out.copy(src, section);
      ASSERT_EQ(pixels(out), pixels(copied)) << "trial " << trial << " level " << level;
      out.rescale(src, section, ow, oh);
      ASSERT_EQ(pixels(out), pixels(portable)) << "trial " << trial << " level " << level;
    }
  }
}

// The byte warp as it was written first, one sampled point at a time with
// the library's rounding: the oracle of the vector paths.
eim_ByteImage plainWarp(const eim_ByteImage& srcA, const ets_Float2DAlt& altA,
                        int32 widthA, int32 heightA) {
  const int32 w = srcA.width(), h = srcA.height();
  const unsigned char* p = srcA.pixels();
  // Subtracting 0.49999 and rounding to nearest comes close to a floor: 3.0 gives 2.50001 and so
  // 3, and 3.7 gives 3.20001 and also 3. The difference is formed in double and then narrowed,
  // which decides positions close to a whole number.
  auto index = [](float sA, int32 nA) {
    float t = static_cast<float>(static_cast<double>(sA) - 0.49999);
    // Written as a negated test so that NaN, for which every comparison is false, also returns -1.
    // Together with the next line it bounds t before the cast to int32, which is undefined for
    // values out of range.
    if (!(t > -2.0f)) return -1;
    if (t > static_cast<float>(nA) + 1.0f) return nA;
    return static_cast<int32>(std::nearbyint(t));
  };
  auto px = [&](int64 iA) { return static_cast<float>(p[iA]); };
  auto round = [](float vA) {
    return static_cast<unsigned char>(static_cast<int32>(std::nearbyint(vA)));
  };
  auto at = [&](float sxA, float syA) {
    const int32 ix = index(sxA, w), iy = index(syA, h);
    // For infinite or NaN positions these fractions are useless, but the branches below use fx
    // only when ix is inside the row and fy only when iy is inside the column.
    const float fx = sxA - ix, fy = syA - iy;
    // The last row has no row below to blend with, so it counts as an edge. With h = 1 this branch
    // is always taken, and row r1 is never read outside the buffer.
    if (iy < 0 || iy >= h - 1) {
      const int64 row = iy < 0 ? 0 : int64(h - 1) * w;
      if (ix < 0) return round(px(row));
      if (ix >= w - 1) return round(px(row + w - 1));
      return round((1.0f - fx) * px(row + ix) + fx * px(row + ix + 1));
    }
    const int64 r0 = int64(iy) * w, r1 = r0 + w;
    if (ix < 0) return round((1.0f - fy) * px(r0) + fy * px(r1));
    if (ix >= w - 1) {
      return round((1.0f - fy) * px(r0 + w - 1) + fy * px(r1 + w - 1));
    }
    return round((1.0f - fy) * ((1.0f - fx) * px(r0 + ix) + fx * px(r0 + ix + 1)) +
                 fy * ((1.0f - fx) * px(r1 + ix) + fx * px(r1 + ix + 1)));
  };
  // altA maps source to output, but the loop visits output pixels and needs their source position,
  // so the map is inverted once up front.
  const ets_Float2DAlt inv = altA.inverted();
  const float a = inv.matE.m00E, b = inv.matE.m01E, c = inv.matE.m10E,
              d = inv.matE.m11E;
  eim_ByteImage out(widthA, heightA, false);
  for (int32 y = 0; y < heightA; ++y) {
    // Each row starts afresh from y, so rounding errors add up only along a row. One step in x
    // moves the source position by (a, c).
    float sx = y * b + inv.vecE.xE, sy = y * d + inv.vecE.yE;
    for (int32 x = 0; x < widthA; ++x, sx += a, sy += c) {
      out.pixels()[int64(y) * widthA + x] = at(sx, sy);
    }
  }
  return out;
}

// Random similarities and shears, from inside the source to far outside,
// on sources down to one pixel: every vector level gives the oracle's bytes.
TEST_F(ByteGeometryTest, WarpMatchesThePointByPointSamplerAtEveryLevel) {
  std::mt19937 gen(168);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const int32 sizes[][2] = {{1, 1}, {2, 2}, {1, 9}, {9, 1}, {3, 2},
                            {37, 23}, {64, 48}, {160, 120}};
  for (const auto& size : sizes) {
    const eim_ByteImage src = random(size[0], size[1], unsigned(size[0] * 31 + size[1]));
    for (int trial = 0; trial < 12; ++trial) {
      // The scale lies between about 0.22 and 4.5, which covers both shrinking and enlarging.
      const float scale = std::exp(1.5f * unit(gen));
      // Every third one upright (the rows' taps from one window), the
      // others turned.
      const float angle = trial % 3 == 0 ? 0.0f : 3.2f * unit(gen);
      ets_Float2DAlt alt;
      alt.matE = ets_Float2DMat(scale * std::cos(angle) + 0.1f * unit(gen),
                                -scale * std::sin(angle),
                                scale * std::sin(angle),
                                scale * std::cos(angle) + 0.1f * unit(gen));
      // The first eight trials shift by at most one source size, the last four by up to forty,
      // where most output can come from the edges.
      const float reach = trial < 8 ? 1.0f : 40.0f;
      alt.vecE = ets_Float2DVec(reach * size[0] * unit(gen),
                                reach * size[1] * unit(gen));
      const int32 w = 1 + int32(gen() % 70), h = 1 + int32(gen() % 20);
      const eim_ByteImage expected = plainWarp(src, alt, w, h);
      for (int level = ert_SIMD_PORTABLE; level <= ert_cpuSimdLevel(); ++level) {
        ert_ScopedSimdLevel cap(static_cast<ert_SimdLevel>(level));
        eim_ByteImage out;
        out.warp(src, alt, w, h);
        ASSERT_EQ(pixels(out), pixels(expected))
            << size[0] << "x" << size[1] << " trial " << trial << " level " << level;
      }
    }
  }
  // Points at infinity and NaN take the edge rules.
  const eim_ByteImage src = random(20, 10, 5);
  // 3.0e9 is finite but above the largest int32, 2147483647, so it tests the bounds that come
  // before the conversion.
  for (float v : {std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN(), 3.0e9f}) {
    ets_Float2DAlt alt;
    alt.matE = ets_Float2DMat(1.0f, 0.0f, 0.0f, 1.0f);
    alt.vecE = ets_Float2DVec(v, 2.0f);
    const eim_ByteImage expected = plainWarp(src, alt, 24, 3);
    for (int level = ert_SIMD_PORTABLE; level <= ert_cpuSimdLevel(); ++level) {
      ert_ScopedSimdLevel cap(static_cast<ert_SimdLevel>(level));
      eim_ByteImage out;
      out.warp(src, alt, 24, 3);
      EXPECT_EQ(pixels(out), pixels(expected)) << v << " level " << level;
    }
  }
}

TEST_F(ByteGeometryTest, RotationWarpsAndMirrors) {
  eim_ByteImage image = random(9, 6, 1);
  eim_ByteImage out;
  // The result equals the 9 x 6 source, so 4 and 3 do not set the output size. The loop over
  // angles below likewise expects 300 * 4 = 1200 pixels after passing 299 and 3.
  out.rotate(image, 0.0f, 4, 3);
  EXPECT_TRUE(out == image);
  ets_Float2DAlt identity;
  identity.matE = ets_Float2DMat(1.0f, 0.0f, 0.0f, 1.0f);
  out.warp(image, identity, 9, 6);
  EXPECT_TRUE(out == image);
  // Points left of the image take column 0 of the nearest row.
  ets_Float2DAlt shift = identity;
  shift.vecE = ets_Float2DVec(5.0f, 0.0f);  // source moved 5 to the right
  out.warp(image, shift, 9, 6);
  for (int32 y = 0; y < 6; ++y) {
    for (int32 x = 0; x < 5; ++x) {
      EXPECT_EQ(out.pixels()[y * 9 + x], image.pixels()[y * 9]) << x << "," << y;
    }
    // Column 5 samples x = 0 exactly, the first position that needs no clamping.
    EXPECT_EQ(out.pixels()[y * 9 + 5], image.pixels()[y * 9]);
  }
  // warpInverse with a map shifting by (1, 0): left shift, last column kept.
  ets_Float2DAlt plusOne = identity;
  plusOne.vecE = ets_Float2DVec(1.0f, 0.0f);
  // Here the map is used as given, from output to source: column x reads x + 1, and column 8 would
  // read 9 and is clamped to 8.
  out.warpInverse(image, plusOne, 9, 6);
  for (int32 y = 0; y < 6; ++y) {
    for (int32 x = 0; x < 8; ++x) {
      EXPECT_EQ(out.pixels()[y * 9 + x], image.pixels()[y * 9 + x + 1]);
    }
    EXPECT_EQ(out.pixels()[y * 9 + 8], image.pixels()[y * 9 + 8]);
  }
  EXPECT_EQ(errorText([&] { out.warp(eim_IntImage(2, 2, false), shift, 2, 2); }),
            "ert_Error warp: only eim_RGBByteImage or eim_ByteImage allowed as "
            "first argument");
  // Large angles on a wide image read only inside the source (sanitizers
  // watch this loop).
  eim_ByteImage wide = random(300, 4, 2);
  for (float angle : {0.5f, 1.3f, 2.8f, -1.9f}) {
    out.rotate(wide, angle, 299, 3);
    EXPECT_EQ(out.size(), 1200);
  }
  eim_ByteImage m = make(5, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  m.mirrorX();
  m.mirrorX();
  EXPECT_EQ(pixels(m), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // The two rows change places while the order inside each row stays.
  m.mirrorY();
  EXPECT_EQ(pixels(m), (std::vector<int>{6, 7, 8, 9, 10, 1, 2, 3, 4, 5}));
}

// Labels by a flood fill: components numbered by their last pixel, from 1
// for the component that holds the image's last foreground pixel.
std::vector<int> floodLabels(const eim_ByteImage& imageA, int& countA) {
  const int w = imageA.width(), h = imageA.height();
  // -1 marks pixels that are background or not reached yet; other values index into last.
  std::vector<int> comp(w * h, -1);
  std::vector<int> last;
  for (int i = 0; i < w * h; ++i) {
    if (imageA.pixels()[i] == 0 || comp[i] >= 0) continue;
    int id = static_cast<int>(last.size()), maxIndex = i;
    std::queue<int> q;
    q.push(i);
    // Pixels are marked when pushed, not when popped, so none enters the queue twice. The centre
    // of the 3 x 3 neighbourhood is skipped for the same reason.
    comp[i] = id;
    while (!q.empty()) {
      int p = q.front();
      q.pop();
      maxIndex = std::max(maxIndex, p);
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          int x = p % w + dx, y = p / w + dy;
          if (x < 0 || y < 0 || x >= w || y >= h) continue;
          int n = y * w + x;
          if (imageA.pixels()[n] != 0 && comp[n] < 0) {
            comp[n] = id;
            q.push(n);
          }
        }
      }
    }
    last.push_back(maxIndex);
  }
  std::vector<int> order(last.size());
  for (size_t k = 0; k < last.size(); ++k) {
    int rank = 1;
    // The rank is one plus the number of components that end later. With single pixels at 0 and 8,
    // last is {0, 8} and the ranks are 2 and 1. No two components share a last pixel, so ranks are
    // unique.
    for (size_t j = 0; j < last.size(); ++j) rank += last[j] > last[k];
    order[k] = rank;
  }
  std::vector<int> labels(w * h, 0);
  for (int i = 0; i < w * h; ++i) labels[i] = comp[i] < 0 ? 0 : order[comp[i]];
  // The background counts as one more label, so a mask without foreground gives 1.
  countA = static_cast<int>(last.size()) + 1;
  return labels;
}

TEST_F(ByteGeometryTest, ClusterLabelling) {
  eim_ByteImage diagonal = make(3, 3, {0});
  // The three pixels touch only at their corners. They form one cluster because diagonal
  // neighbours are joined, which with the background makes 2.
  diagonal.pixels()[0] = diagonal.pixels()[2] = diagonal.pixels()[4] = 1;
  eim_IntImage labels;
  ebs_IntArr counts;
  EXPECT_EQ(eim_findCluster(diagonal, labels, counts), 2);
  ASSERT_EQ(counts.size(), 2);
  EXPECT_EQ(counts[0], 6);
  EXPECT_EQ(counts[1], 3);
  eim_ByteImage corners = make(3, 3, {0});
  corners.pixels()[0] = corners.pixels()[8] = 1;
  EXPECT_EQ(eim_findCluster(corners, labels, counts), 3);
  EXPECT_EQ(labels.pixels()[8], 1);
  EXPECT_EQ(labels.pixels()[0], 2);
  // Even an empty image reports the background label, with a count of 0.
  EXPECT_EQ(eim_findCluster(eim_ByteImage(), labels, counts), 1);
  ASSERT_EQ(counts.size(), 1);
  EXPECT_EQ(counts[0], 0);
  std::mt19937 gen(9);
  for (int round = 0; round < 200; ++round) {
    // One pixel in density becomes background, so the foreground share ranges from about a half to
    // five sixths.
    int w = 1 + gen() % 12, h = 1 + gen() % 9, density = 2 + gen() % 5;
    eim_ByteImage mask(w, h, false);
    for (int i = 0; i < w * h; ++i) {
      mask.pixels()[i] = gen() % density == 0 ? 0 : 1;
    }
    int expectedCount = 0;
    std::vector<int> expected = floodLabels(mask, expectedCount);
    ASSERT_EQ(eim_findCluster(mask, labels, counts), expectedCount) << round;
    EXPECT_EQ(std::vector<int>(labels.pixels(), labels.pixels() + w * h),
              expected)
        << round;
    // Each pixel has exactly one label, background included, so the counts must add up to the
    // area. Since counts is reused between rounds, entries left from an earlier mask would show
    // here.
    int total = 0;
    for (int k = 0; k < counts.size(); ++k) total += counts[k];
    EXPECT_EQ(total, w * h);
  }
}

}  // namespace
