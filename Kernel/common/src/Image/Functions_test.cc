/*
 * Checks the warps, the halving, the crop rectangles and the Gaussian kernel. The core is
 * referenceWarp(), a slow second implementation of the warp rules whose output must match byte for
 * byte, on random images and transforms as well as on chosen pre-scale levels. Other tests pin the
 * size limits, exact error texts, warping an image into itself, and that a refused transform
 * leaves the destination alone. Random data comes from generators with fixed seeds. A deliberate
 * change of rounding in the warp has to be made in the reference too.
 */
#include "Kernel/common/src/Image/Functions.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// gtest builds a new fixture for each test, so eim_init() runs before every one of them and is
// called many times in one process.
class FunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override { eim_init(); }
};

// Takes the matrix row by row and then the translation, whereas the ets_Float2DAlt constructor
// wants the translation first.
ets_Float2DAlt alt(float aA, float bA, float cA, float dA, float txA,
                   float tyA) {
  return ets_Float2DAlt(ets_Float2DVec(txA, tyA),
                        ets_Float2DMat(aA, bA, cA, dA));
}

// The warp written out directly from its rules: each position computed from
// scratch in 64 bits, every pixel through the edge rules, the pre-scale
// level chosen as the rules say unless forcedL >= 0.
std::vector<uint8> referenceWarp(const std::vector<uint8>& srcA, int64 wA,
                                 int64 hA, int cA, const ets_Float2DAlt& altA,
                                 int64 outWA, int64 outHA, float thresholdA,
                                 bool interpA, bool adjustA, int forcedL = -1) {
  // Starts as zeros, which is already the expected result for an empty source or a singular
  // matrix.
  std::vector<uint8> out(size_t(outWA * outHA * cA), 0);
  if (wA == 0 || hA == 0 || altA.matE.det() == 0.0f) return out;
  ets_Float2DAlt inv = altA.inverted();
  // Stays in single precision on purpose, since double could round differently from the code under
  // test. There is no range check, so callers must pass transforms whose inverse fits 16.16.
  auto fix = [](float v) { return int64(int32(v * 65536.0f + 0.5f)); };
  int64 fa = fix(inv.matE.m00E), fb = fix(inv.matE.m01E);
  int64 fc = fix(inv.matE.m10E), fd = fix(inv.matE.m11E);
  int64 tx = fix(inv.vecE.xE), ty = fix(inv.vecE.yE);
  if (interpA && adjustA) {
    tx += (fa + fb - 65535) >> 1;
    ty += (fc + fd - 65535) >> 1;
  }
  std::vector<uint8> work = srcA;
  int64 ww = wA, wh = hA;
  int l = 0;
  int64 x0 = 0, y0 = 0, rw = 0, rh = 0;
  if (thresholdA > 0) {
    uint64 s = uint32(int64(65536.0f * thresholdA));
    // The step per destination pixel is the larger component along each axis, and the smaller of
    // the two axes counts.
    uint64 m = uint64(std::min(std::max(std::llabs(fa), std::llabs(fc)),
                               std::max(std::llabs(fb), std::llabs(fd))));
    while ((m >> l) > s) ++l;
    while (l > 0 && (wA >> l) < 2) --l;
    while (l > 0 && (hA >> l) < 2) --l;
    // The region is worked out even when l is already 0, because forcedL may still switch halving
    // on below. Forcing a level above 0 therefore needs a threshold above 0, otherwise rw and rh
    // stay 0.
    std::vector<int64> xs, ys;
    for (int64 cy : {int64(0), outHA}) {
      for (int64 cx : {int64(0), outWA}) {
        xs.push_back(fa * cx + fb * cy + tx);
        ys.push_back(fc * cx + fd * cy + ty);
      }
    }
    // Floors through floating point instead of a shift, so the region is checked by a different
    // route. Values of this size are exact in double.
    auto floor16 = [](int64 v) {
      return int64(std::floor(double(v) / 65536.0));
    };
    x0 = std::min(std::max(floor16(*std::min_element(xs.begin(), xs.end())), int64(0)), wA);
    y0 = std::min(std::max(floor16(*std::min_element(ys.begin(), ys.end())), int64(0)), hA);
    rw = std::min(std::max(floor16(*std::max_element(xs.begin(), xs.end())), int64(-2)) + 2, wA) - x0;
    rh = std::min(std::max(floor16(*std::max_element(ys.begin(), ys.end())), int64(-2)) + 2, hA) - y0;
    while (l > 0 && (rw >> l) < 2) --l;
    while (l > 0 && (rh >> l) < 2) --l;
  }
  // Overrides the computed level after the region is known, including the reductions for narrow
  // sides, so a test can ask what another level would have produced.
  if (forcedL >= 0) l = forcedL;
  if (l > 0) {
    // The region is cut out first and each halving goes into a new vector. The real code reads
    // with a row stride and halves in place, so a mistake in either would show as a difference.
    std::vector<uint8> region(size_t(rw * rh * cA));
    for (int64 y = 0; y < rh; ++y) {
      std::memcpy(&region[size_t(y * rw * cA)], &srcA[size_t(((y0 + y) * wA + x0) * cA)],
                  size_t(rw * cA));
    }
    ww = rw;
    wh = rh;
    work = region;
    for (int i = 0; i < l; ++i) {
      std::vector<uint8> half(size_t((ww / 2) * (wh / 2) * cA));
      for (int64 j = 0; j < wh / 2; ++j) {
        for (int64 k = 0; k < ww / 2; ++k) {
          for (int ch = 0; ch < cA; ++ch) {
            auto p = [&](int64 x, int64 y) { return int(work[size_t((y * ww + x) * cA + ch)]); };
            // The sum is never negative, so dividing by 4 equals the shift by 2 used in the code
            // under test.
            half[size_t((j * (ww / 2) + k) * cA + ch)] = uint8(
                (p(2 * k, 2 * j) + p(2 * k + 1, 2 * j) + p(2 * k, 2 * j + 1) +
                 p(2 * k + 1, 2 * j + 1) + 2) / 4);
          }
        }
      }
      work = half;
      ww /= 2;
      wh /= 2;
    }
    fa >>= l;
    fb >>= l;
    fc >>= l;
    fd >>= l;
    tx = (tx - x0 * 65536) >> l;
    ty = (ty - y0 * 65536) >> l;
  }
  for (int64 y = 0; y < outHA; ++y) {
    for (int64 x = 0; x < outWA; ++x) {
      // Computed by multiplication for each pixel, which checks the running additions of the real
      // loop.
      const int64 px = fa * x + fb * y + tx, py = fc * x + fd * y + ty;
      for (int ch = 0; ch < cA; ++ch) {
        // Blends run in 64 bits here, so an overflow in the 32-bit arithmetic under test would
        // give a different byte.
        auto p = [&](int64 i, int64 j) { return uint64(work[size_t((j * ww + i) * cA + ch)]); };
        uint64 v;
        if (!interpA) {
          int64 rx = ((px >> 15) + 1) >> 1, ry = ((py >> 15) + 1) >> 1;
          v = p(std::min(std::max(rx, int64(0)), ww - 1),
                std::min(std::max(ry, int64(0)), wh - 1));
        } else {
          const int64 ix = px >> 16, iy = py >> 16;
          const uint64 fx = uint64(px & 0xffff), fy = uint64(py & 0xffff);
          // Row edges are tested before column edges, the reverse nesting of the real code; in the
          // corners both come down to the same single pixel.
          if (py < 0 || iy >= wh - 1) {
            int64 row = py < 0 ? 0 : wh - 1;
            if (px < 0) v = p(0, row);
            else if (ix >= ww - 1) v = p(ww - 1, row);
            else v = (p(ix, row) * (65536 - fx) + p(ix + 1, row) * fx + 32768) >> 16;
          } else if (px < 0 || ix >= ww - 1) {
            int64 col = px < 0 ? 0 : ww - 1;
            v = (p(col, iy) * (65536 - fy) + p(col, iy + 1) * fy + 32768) >> 16;
          } else {
            uint64 top = (p(ix, iy) * (65536 - fx) + p(ix + 1, iy) * fx + 2048) >> 12;
            uint64 bottom = (p(ix, iy + 1) * (65536 - fx) + p(ix + 1, iy + 1) * fx + 2048) >> 12;
            v = (top * (65536 - fy) + bottom * fy + 524288) >> 20;
          }
        }
        out[size_t((y * outWA + x) * cA + ch)] = uint8(v);
      }
    }
  }
  return out;
}

template <class Image>
std::vector<uint8> bytesOf(const Image& imageA) {
  // Views the pixels as raw bytes so that images of all three formats can be compared with the
  // reference's vector.
  const uint8* p = reinterpret_cast<const uint8*>(imageA.pixels());
  return std::vector<uint8>(p, p + size_t(imageA.size()) * sizeof(*imageA.pixels()));
}

// Overwrites every byte with generator output. Noise matters here: in a flat image, reading the
// wrong pixel would go unnoticed.
template <class Image>
Image randomImage(int32 wA, int32 hA, std::mt19937& rngA) {
  Image image(wA, hA, false);
  uint8* p = reinterpret_cast<uint8*>(image.pixels());
  for (size_t i = 0; i < size_t(image.size()) * sizeof(*image.pixels()); ++i) {
    p[i] = uint8(rngA());
  }
  return image;
}

TEST_F(FunctionsTest, WarpsMatchTheDirectRulesOnRandomCases) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int trial = 0; trial < 300; ++trial) {
    // Sides start at 1, so images without any right or lower neighbour occur as well.
    const int32 w = 1 + rng() % 40, h = 1 + rng() % 30;
    // Output sides run from 0 to 24; a zero side exercises the early return for an empty
    // destination.
    const int32 ow = rng() % 25, oh = rng() % 25;
    const float angle = unit(rng) * 6.3f;
    const float scale = 0.15f + unit(rng) * 2.0f;  // up to ~7:1 shrinking
    const float shear = (unit(rng) - 0.5f) * 0.4f;
    // Rotation and scale with a little shear, shifted by up to 20 pixels either way, so many
    // samples fall outside the source and meet the edge rules.
    ets_Float2DAlt a = alt(scale * std::cos(angle), -scale * std::sin(angle) + shear,
                           scale * std::sin(angle), scale * std::cos(angle),
                           (unit(rng) - 0.5f) * 40.0f, (unit(rng) - 0.5f) * 40.0f);
    // Threshold 0 turns pre-scaling off; the others let it start at different amounts of
    // shrinking.
    const float thresholds[] = {0.0f, 1.0f, 1.5f, 3.0f};
    const float t = thresholds[rng() % 4];
    const bool interp = rng() % 4 != 0, adjust = rng() % 2 == 0;
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    // Cycles through the three pixel formats, 100 trials each.
    switch (trial % 3) {
      case 0: {
        eim_ByteImage src = randomImage<eim_ByteImage>(w, h, rng), dst;
        ebs_ByteArr buf;
        eim_filterWarp(dst, src, a, ow, oh, buf, t, interp, adjust);
        EXPECT_EQ(bytesOf(dst), referenceWarp(bytesOf(src), w, h, 1, a, ow, oh,
                                              t, interp, adjust));
        break;
      }
      case 1: {
        eim_RGBByteImage src = randomImage<eim_RGBByteImage>(w, h, rng), dst;
        ebs_RGBByteArr buf;
        eim_filterWarp(dst, src, a, ow, oh, buf, t, interp, adjust);
        EXPECT_EQ(bytesOf(dst), referenceWarp(bytesOf(src), w, h, 3, a, ow, oh,
                                              t, interp, adjust));
        break;
      }
      default: {
        // Chroma always interpolates, since replication would throw, and this case also goes
        // through the overload without a work array.
        eim_UVByteImage src = randomImage<eim_UVByteImage>(w, h, rng), dst;
        eim_filterWarp(dst, src, a, ow, oh, t, true, adjust);
        EXPECT_EQ(bytesOf(dst), referenceWarp(bytesOf(src), w, h, 2, a, ow, oh,
                                              t, true, adjust));
      }
    }
  }
}

TEST_F(FunctionsTest, WarpLimitsSingularAndIdentity) {
  ebs_ByteArr buf;
  // The limit is inclusive: 32768 has to work as source width and as output width, and 32769 is
  // refused below.
  eim_ByteImage wide(32768, 1, false), dst;
  wide.init(5);
  eim_filterWarp(dst, wide, alt(1, 0, 0, 1, 0, 0), 32768, 1, buf, 0, true, false);
  EXPECT_EQ(dst.widthE, 32768);
  eim_ByteImage tooWide(32769, 1, false);
  // Compared in full to show that a call through eim_filterWarp reports the signature of the
  // interpolation function it was passed on to.
  EXPECT_EQ(errorText([&] {
              eim_filterWarp(dst, tooWide, alt(1, 0, 0, 1, 0, 0), 2, 2, buf, 0,
                             true, false);
            }),
            "ert_Error void eim_filterWarpInterpolation( eim_ByteImage& "
            "dstImageA, const eim_ByteImage& srcImageA, const ets_Float2DAlt& "
            "altA, int32 widthA, int32 heightA, ebs_ByteArr& bufA, float "
            "scaleThresholdA, bool coordAdjustA ):\nsrcImageA.width() (32769) "
            "> 32768");
  // The output size has the same limit as the source, checked here in replication mode.
  EXPECT_NE(errorText([&] {
              eim_filterWarp(dst, wide, alt(1, 0, 0, 1, 0, 0), 2, 32769, buf, 0,
                             false, false);
            }).find("heightA (32769) > 32768"),
            std::string::npos);
  std::mt19937 rng(3);
  eim_ByteImage src = randomImage<eim_ByteImage>(6, 5, rng);
  // The determinant is 1 * 4 - 2 * 2 = 0, so a 3 x 2 output must be six zero bytes rather than an
  // error.
  eim_filterWarp(dst, src, alt(1, 2, 2, 4, 0, 0), 3, 2, buf, 0, true, false);
  EXPECT_EQ(bytesOf(dst), std::vector<uint8>(6, 0));
  eim_filterWarp(dst, eim_ByteImage(), alt(1, 0, 0, 1, 0, 0), 2, 2, buf, 0,
                 false, false);
  EXPECT_EQ(bytesOf(dst), std::vector<uint8>(4, 0));
  // The identity must return the source unchanged with the centre adjustment too, since that works
  // out to (65536 - 65535) >> 1 = 0.
  for (bool adjust : {false, true}) {
    eim_filterWarp(dst, src, alt(1, 0, 0, 1, 0, 0), 6, 5, buf, 3.0f, true,
                   adjust);
    EXPECT_TRUE(dst == src);
  }
  // Beyond the source the last column and row repeat.
  eim_filterWarp(dst, src, alt(1, 0, 0, 1, 0, 0), 7, 5, buf, 0, true, false);
  // Column 6 of the 7-wide output lies one past the source's last column, 5, and repeats it.
  EXPECT_EQ(dst.pixels()[6], src.pixels()[5]);
}

TEST_F(FunctionsTest, WarpIntoItselfEqualsWarpingACopy) {
  std::mt19937 rng(11);
  // Threshold 0 takes the path that copies the source into the buffer, threshold 1 the path that
  // halves it; each must be done with the source before it is overwritten.
  for (float t : {0.0f, 1.0f}) {
    eim_ByteImage src = randomImage<eim_ByteImage>(32, 24, rng);
    eim_ByteImage copy = src, expected;
    ebs_ByteArr buf;
    ets_Float2DAlt a = alt(0.3f, 0.05f, -0.05f, 0.3f, 2.0f, 1.0f);
    eim_filterWarp(expected, copy, a, 9, 7, buf, t, true, true);
    eim_filterWarp(src, src, a, 9, 7, buf, t, true, true);
    EXPECT_TRUE(src == expected) << t;
  }
}

TEST_F(FunctionsTest, PreScalingLevels) {
  std::mt19937 rng(5);
  const int32 n = 64;
  eim_ByteImage src = randomImage<eim_ByteImage>(n, n, rng), dst;
  ebs_ByteArr buf;
  // Expected number of halvings per threshold and shrink factor. At threshold 1 a shrink of 4
  // halves twice (4, 2, 1), and 2 halves once because a step equal to the threshold is enough. At
  // threshold 3 a shrink of 3 is left alone.
  struct Case {
    float threshold, shrink;
    int level;
  } cases[] = {{1.0f, 4.0f, 2}, {1.0f, 1.9f, 1}, {1.0f, 2.0f, 1},
               {3.0f, 3.0f, 0}, {3.0f, 4.0f, 1}};
  for (const Case& c : cases) {
    ets_Float2DAlt a = alt(1 / c.shrink, 0, 0, 1 / c.shrink, 0, 0);
    const int32 side = int32(n / c.shrink);
    eim_filterWarp(dst, src, a, side, side, buf, c.threshold, true, false);
    EXPECT_EQ(bytesOf(dst), referenceWarp(bytesOf(src), n, n, 1, a, side, side,
                                          c.threshold, true, false, c.level))
        << c.shrink;
    // Also comparing with one level more proves that the images tell levels apart, so the match
    // above is not accidental.
    EXPECT_NE(bytesOf(dst), referenceWarp(bytesOf(src), n, n, 1, a, side, side,
                                          c.threshold, true, false, c.level + 1))
        << c.shrink;
  }
  // A source 3 wide never pre-scales.
  eim_ByteImage narrow = randomImage<eim_ByteImage>(3, 40, rng);
  // A shrink of 4 asks for two halvings, but 3 >> 2 is 0 and 3 >> 1 is 1, both below the 2 pixels
  // required, so the level drops to 0 although the height would allow more.
  ets_Float2DAlt quarter = alt(0.25f, 0, 0, 0.25f, 0, 0);
  eim_filterWarp(dst, narrow, quarter, 1, 10, buf, 1.0f, true, false);
  EXPECT_EQ(bytesOf(dst), referenceWarp(bytesOf(narrow), 3, 40, 1, quarter, 1,
                                        10, 1.0f, true, false, 0));
}

TEST_F(FunctionsTest, UnsafeTransformsAreRefusedBeforeAnyChange) {
  std::mt19937 rng(9);
  eim_ByteImage src = randomImage<eim_ByteImage>(4, 4, rng);
  eim_ByteImage dst = src, before = src;
  ebs_ByteArr buf;
  // A NaN coefficient, an offset whose inverse of about -1e6 is beyond the 16.16 range, and a
  // scale of 1e-6 whose inverse is about 1e6. The last has a tiny but nonzero determinant, so it
  // is not treated as singular.
  for (const ets_Float2DAlt& a :
       {alt(NAN, 0, 0, 1, 0, 0), alt(1, 0, 0, 1, 1e6f, 0),
        alt(1e-6f, 0, 0, 1, 0, 0)}) {
    // rfind with position 0 can match at the start alone, so this tests that the text begins with
    // the error type.
    EXPECT_EQ(errorText([&] {
                eim_filterWarp(dst, src, a, 3, 3, buf, 1.0f, true, false);
              }).rfind("ert_RangeError", 0),
              0u);
    EXPECT_TRUE(dst == before);
  }
}

TEST_F(FunctionsTest, LuminanceChrominanceAndChromaFrontEnds) {
  std::mt19937 rng(13);
  eim_SegmLCByteImage lc(
      randomImage<eim_ByteImage>(20, 16, rng),
      randomImage<eim_UVByteImage>(20, 16, rng));
  eim_SegmLCByteImage dst(4, 4, 1, false);  // subsampled before the warp
  ets_Float2DAlt a = alt(0.5f, 0.1f, -0.1f, 0.5f, 1.0f, 2.0f);
  // Each plane must equal the same warp applied to it on its own, as computed below.
  eim_filterWarp(dst, lc, a, 9, 8, 1.0f, true, true);
  eim_ByteImage y;
  eim_UVByteImage uv;
  eim_filterWarp(y, *lc.yImagePtrE, a, 9, 8, 1.0f, true, true);
  eim_filterWarp(uv, *lc.uvImagePtrE, a, 9, 8, 1.0f, true, true);
  EXPECT_TRUE(*dst.yImagePtrE == y);
  EXPECT_TRUE(*dst.uvImagePtrE == uv);
  // The destination began with ratio 1, so the warp must have reset it.
  EXPECT_EQ(dst.log2SizeRatio(), 0);
  eim_SegmLCByteImage copy = dst;
  eim_filterWarp(dst, dst, a, 5, 4, 0.0f, true, false);  // into itself
  eim_filterWarp(copy, eim_SegmLCByteImage(copy), a, 5, 4, 0.0f, true, false);
  EXPECT_TRUE(dst == copy);
  const std::string lcSig =
      "ert_Error void eim_filterWarp( eim_SegmLCByteImage& dstImageA, .... "
      "):\n";
  EXPECT_EQ(errorText([&] { eim_filterWarp(dst, lc, a, 9, 8, 1.0f, false, true); }),
            lcSig + "Pixel replication is not implemented for this image "
                    "type. Use interpolation.");
  // Smaller chroma trips the size check, the first of the three.
  eim_SegmLCByteImage half = lc;
  half.log2SizeRatio(1, eim_UV_SAMPLE_FAST);
  EXPECT_EQ(errorText([&] { eim_filterWarp(dst, half, a, 9, 8, 1.0f, true, true); }),
            lcSig + "Luminance and crominance images differ in size.");
  // To reach the offset check the planes must be equal in size, so the chroma is set by hand to 19
  // x 16, the size of the cropped rectangle, with an offset of 1.
  eim_SegmLCByteImage shifted;
  shifted.copy(half, ets_IntRect(1, 0, 20, 16));
  shifted.log2SizeRatio(0, eim_UV_SAMPLE_FAST);
  shifted.uvOffsetXE = 1;
  shifted.uvImagePtrE->size(19, 16);
  EXPECT_EQ(errorText([&] { eim_filterWarp(dst, shifted, a, 9, 8, 1.0f, true, true); }),
            lcSig + "Offset between luminance and crominance image.");
  EXPECT_EQ(errorText([&] {
              eim_filterWarp(uv, *lc.uvImagePtrE, a, 9, 8, 1.0f, false, true);
            }),
            "ert_Error void eim_filterWarp( eim_UVByteImage& dstImageA, .... "
            "):\nPixel replication is not implemented for this image type. "
            "Use interpolation.");
}

TEST_F(FunctionsTest, DownscaleAndRectangles) {
  // Three rows of five pixels. Two 2x2 blocks fit, and the fifth column and third row must be
  // ignored.
  unsigned char block[15] = {1, 2, 9, 9, 9, 2, 2, 9, 9, 9, 7, 7, 7, 7, 7};
  unsigned char out[2] = {0, 0};
  eim_downscale(out, block, 5, 5, 3);
  EXPECT_EQ(out[0], 2);  // (1 + 2 + 2 + 2 + 2) >> 2
  EXPECT_EQ(out[1], 9);
  // Here the row length, 5, is larger than the width, 4, and the output goes over the input.
  eim_downscale(block, block, 5, 4, 2);  // in place
  EXPECT_EQ(block[0], 2);

  ets_IntRect box(10, 20, 30, 60);
  EXPECT_EQ(eim_regionOfInterest(box, 1.0, false), box);
  // The box is 20 x 40 around (20, 40), so the square has side 40.
  EXPECT_EQ(eim_regionOfInterest(box, 1.0, true), ets_IntRect(0, 20, 40, 60));
  EXPECT_EQ(errorText([&] { eim_regionOfInterest(box, 0.99, false); }),
            "ert_Error ets_IntRect eim_regionOfInterest( const ets_IntRect& "
            "boundingBoxA, double expansionFactorA, bool squareA ): "
            "expansionFactorA = 0.990000 < 1");
  // A box with no width would divide by zero; the largest float is returned instead.
  EXPECT_EQ(eim_expansionFactor(ets_IntRect(0, 0, 0, 5), box),
            double(FLT_MAX));
  EXPECT_DOUBLE_EQ(eim_expansionFactor(ets_IntRect(0, 0, 10, 10),
                                       ets_IntRect(0, 0, 20, 30)),
                   2.0);  // the height grew more: the width's factor
  EXPECT_EQ(eim_subBoundingBox(box, ets_FloatRect(0, 0, 1, 1)), box);
  // 10 + 0.25 * 20 = 15 and 20 + 0.5 * 40 = 40 for the min edge, 30 - 0.25 * 20 = 25 and 60 - 0
  // for the max edge.
  EXPECT_EQ(eim_subBoundingBox(box, ets_FloatRect(0.25f, 0.5f, 0.75f, 1.0f)),
            ets_IntRect(15, 40, 25, 60));

  ebs_FloatArr kernel;
  eim_createGaussKernel(0.05f, 3.0f, kernel);
  ASSERT_EQ(kernel.size(), 1);
  EXPECT_EQ(kernel[0], 1.0f);
  // Radius int(3 * 1 + 0.5) = 3, hence 7 values with the peak at index 3.
  eim_createGaussKernel(1.0f, 3.0f, kernel);
  ASSERT_EQ(kernel.size(), 7);
  float sum = 0;
  for (int32 i = 0; i < 7; ++i) sum += kernel[i];
  EXPECT_NEAR(sum, 1.0f, 1e-6f);
  // Exact equality is right here: both ends have the same squared distance, so they go through
  // identical arithmetic.
  EXPECT_EQ(kernel[0], kernel[6]);
  EXPECT_GT(kernel[3], kernel[2]);
}

}  // namespace
