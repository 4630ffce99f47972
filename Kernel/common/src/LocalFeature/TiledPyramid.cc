// The tiled detector's pyramid, rotations, position mapping, quadrant
// choice and blind regions.
#include <cmath>

#include "Kernel/common/src/LocalFeature/TiledDetector.h"

// Resamples by bilinear interpolation in 16.16 fixed point: each output pixel steps factorA source
// pixels, so a factor above 1 shrinks the image. The result is built in a separate image and
// assigned last, so srcA and dstA may be the same object.
void vlf_TiledDetector::scale(const eim_ByteImage& srcA, double factorA,
                              eim_ByteImage& dstA) {
  // The negated comparison also refuses a NaN factor.
  const int32 w = srcA.widthE, h = srcA.heightE;
  // A smaller factor gives a zero step (a division by zero), a larger side
  // overflows the 16.16 width.
  if (!(factorA >= 1.0 / 65536.0) || w >= 32768 || h >= 32768) {
    throw ert_Error(
        "static void vlf_TiledDetector::scale( const eim_ByteImage& srcA, double "
        "factorA, eim_ByteImage& dstA ):\nfactor %g or size %i x %i out of range",
        factorA, w, h);
  }
  // The fraction is cut off, not rounded. Factor 1.5 gives step 98304, and a width of 640 then
  // gives 41943040 / 98304 = 426 columns.
  const uint64 step = static_cast<uint64>(factorA * 65536.0);
  const uint32 dw = static_cast<uint32>((static_cast<uint64>(static_cast<uint32>(w) * 65536u)) / step);
  const uint32 dh = static_cast<uint32>((static_cast<uint64>(static_cast<uint32>(h) * 65536u)) / step);
  eim_ByteImage out(static_cast<int32>(dw), static_cast<int32>(dh), false);
  std::vector<uint16> row(static_cast<size_t>(w) + 1, 0);
  const uint8* src = srcA.pixels();
  uint8* dst = out.pixels();
  for (uint32 y = 0; y < dh; ++y) {
    const uint64 p = y * step;
    const uint64 r = p >> 16;
    const uint32 f = static_cast<uint32>(p & 0xFFFF);
    const uint64 r0 = r < static_cast<uint64>(h - 1) ? r : static_cast<uint64>(h - 1);
    // The row below is clamped to the last one, so the bottom edge blends with itself instead of
    // reading past the image.
    const uint64 r1 = r + 1 < static_cast<uint64>(h - 1) ? r + 1 : static_cast<uint64>(h - 1);
    for (int32 x = 0; x < w; ++x) {
      // An 8-bit pixel times a 16-bit weight needs 24 bits; dropping 10 leaves 14, which fits
      // uint16 and keeps the second pass within 32 bits. White gives 255 * 65536 >> 10 = 16320,
      // and the final shift by 22 brings it back to 255.
      row[x] = static_cast<uint16>((src[r0 * w + x] * (65536u - f) + src[r1 * w + x] * f) >> 10);
    }
    // The last column can be c = w - 1 when enlarging, so row[c + 1] needs this duplicate of the
    // edge pixel.
    if (w > 0) row[w] = row[w - 1];
    for (uint32 x = 0; x < dw; ++x) {
      const uint64 q = x * step;
      const uint64 c = q >> 16;
      const uint32 g = static_cast<uint32>(q & 0xFFFF);
      dst[static_cast<uint64>(y) * dw + x] =
          static_cast<uint8>((row[c] * (65536u - g) + row[c + 1] * g) >> 22);
    }
  }
  dstA = out;
}

// Halves the image in place by averaging 2 x 2 blocks; an odd last row or column is dropped.
void vlf_TiledDetector::downScaleBy2(eim_ByteImage& imageA) {
  imageA.shrink(false);
  const int32 w = imageA.widthE, h = imageA.heightE;
  const int32 hw = w / 2, hh = h / 2;
  uint8* p = imageA.pixels();
  for (int32 i = 0; i < hh; ++i) {
    for (int32 j = 0; j < hw; ++j) {
      const uint8* a = p + (2 * i) * w + 2 * j;
      // The write index never passes the top left pixel of the block just read, so no unread pixel
      // is overwritten. Adding 2 rounds halves up: 10, 10, 11, 11 gives 44 >> 2 = 11.
      p[i * hw + j] = static_cast<uint8>((a[0] + a[1] + a[w] + a[w + 1] + 2) >> 2);
    }
  }
  imageA.size(hw, hh);
}

// Turns the image clockwise: source pixel (x, y) lands at (h - 1 - y, x), so the top left corner
// becomes the top right. origPos undoes this turn as quadrant 1.
void vlf_TiledDetector::rollR90(const eim_ByteImage& srcA, eim_ByteImage& dstA) {
  const int32 w = srcA.widthE, h = srcA.heightE;
  eim_ByteImage out(h, w, false);
  for (int32 y = 0; y < w; ++y) {
    for (int32 x = 0; x < h; ++x) out.pixels()[y * h + x] = srcA.pixels()[(h - 1 - x) * w + y];
  }
  dstA = out;
}

// Turns the image counterclockwise: source pixel (x, y) lands at (y, w - 1 - x). origPos undoes
// this turn as quadrant 3.
void vlf_TiledDetector::rollL90(const eim_ByteImage& srcA, eim_ByteImage& dstA) {
  const int32 w = srcA.widthE, h = srcA.heightE;
  eim_ByteImage out(h, w, false);
  for (int32 y = 0; y < w; ++y) {
    for (int32 x = 0; x < h; ++x) out.pixels()[y * h + x] = srcA.pixels()[x * w + (w - 1 - y)];
  }
  dstA = out;
}

void vlf_TiledDetector::roll180(const eim_ByteImage& srcA, eim_ByteImage& dstA) {
  const int32 w = srcA.widthE, h = srcA.heightE;
  eim_ByteImage out(w, h, false);
  for (int32 y = 0; y < h; ++y) {
    for (int32 x = 0; x < w; ++x) {
      out.pixels()[y * w + x] = srcA.pixels()[(h - 1 - y) * w + (w - 1 - x)];
    }
  }
  dstA = out;
}

// Maps a position in a rotated, scaled image back to the unrotated one. widthA and heightA are the
// sides of the rotated image, before scaling back. Quadrant 1, width 100, position (30, 20) and
// scale 2 give (40, 140).
ets_Float2DVec vlf_TiledDetector::origPos(const ets_Float2DVec& posA, int32 widthA,
                                          int32 heightA, int32 quadrantA, float scaleA) {
  const float w = static_cast<float>(widthA), h = static_cast<float>(heightA);
  switch (quadrantA) {
    case 1:
      return ets_Float2DVec(posA.yE * scaleA, (w - posA.xE) * scaleA);
    case 2:
      return ets_Float2DVec((w - posA.xE) * scaleA, (h - posA.yE) * scaleA);
    case 3:
      return ets_Float2DVec((h - posA.yE) * scaleA, posA.xE * scaleA);
    default:
      return ets_Float2DVec(posA.xE * scaleA, posA.yE * scaleA);
  }
}

namespace {

// A double converted to int32 rounding to nearest, ties to even; values
// beyond int32 saturate.
int32 roundEven(double vA) {
  const double r = std::nearbyint(vA);
  // The negated test sends NaN to the minimum as well.
  if (!(r > -2147483648.0)) return -2147483647 - 1;
  if (r >= 2147483647.0) return 2147483647;
  return static_cast<int32>(r);
}

}  // namespace

// Works in 256 steps per full turn, as 0.7111 is 256 / 360. Each step of the roll range is counted
// for exactly one 90 degree quadrant, centred on 0, -90, 180 and 90 degrees for flags 0 to 3.
ebs_BoolArr vlf_TiledDetector::quadrantsSelection(float rollStartA, float rollSpanA) const {
  const int32 a = roundEven(rollStartA * 0.7111111111111111);
  int32 n = roundEven(rollSpanA * 0.7111111111111111);
  // More than a full turn would count the same angles twice.
  if (n > 256) n = 256;
  int32 counts[4] = {0, 0, 0, 0};
  for (int32 i = 0; i < n; ++i) {
    // Angles wrap at 256; a saturated start must not overflow on the way.
    const uint8 theta = static_cast<uint8>(static_cast<uint32>(a) + static_cast<uint32>(i));
    if (static_cast<uint8>(theta + 32) < 64) ++counts[0];
    if (static_cast<uint8>(theta + 96) < 64) ++counts[1];
    if (static_cast<uint8>(theta + 96) >= 192) ++counts[2];
    if (static_cast<uint8>(theta - 32) < 64) ++counts[3];
  }
  ebs_BoolArr flags;
  flags.size(4, false);
  bool any = false;
  for (int32 k = 0; k < 4; ++k) {
    // A quadrant needs at least 17 steps, about 24 degrees. Start -60 and span 120 give steps -43
    // to 41, hence counts 64, 11, 0 and 10, and only quadrant 0 is set.
    flags[k] = counts[k] > 16;
    any = any || flags[k];
  }
  // A narrow or empty range still selects one quadrant, the fullest; ties go to the lower index.
  // Start 35 and span 20 split 7 to 7 between quadrants 0 and 3, so 0 wins.
  if (!any) {
    int32 best = 0;
    for (int32 k = 1; k < 4; ++k) {
      if (counts[k] > counts[best]) best = k;
    }
    flags[best] = true;
  }
  return flags;
}

// Gives the blind regions that overlap regionA in the coordinates of its scaled and rotated image,
// the reverse direction of origPos. Without an overlap outA is empty and the result false.
// Rectangles are not clipped, so they may reach outside the region.
bool vlf_TiledDetector::getScaledBlindRegions(const ets_IntRect& regionA, float scaleA,
                                              int32 quadrantA,
                                              std::vector<ets_IntRect>& outA) const {
  outA.clear();
  const auto touches = [&](const ets_IntRect& rA) {
    const int64 x0 = std::max(rA.vecMinE.xE, regionA.vecMinE.xE);
    const int64 x1 = std::min(rA.vecMaxE.xE, regionA.vecMaxE.xE);
    const int64 y0 = std::max(rA.vecMinE.yE, regionA.vecMinE.yE);
    const int64 y1 = std::min(rA.vecMaxE.yE, regionA.vecMaxE.yE);
    // Strict comparisons: a rectangle that only shares an edge with the region does not count.
    return x1 > x0 && y1 > y0;
  };
  int32 count = 0;
  for (const ets_IntRect& r : blindRegionsE) count += touches(r) ? 1 : 0;
  if (count == 0) return false;
  const float k = scaleA > 0.0f ? 1.0f / scaleA : 0.0f;
  const auto scaled = [&](float vA) { return roundEven(static_cast<double>(vA * k)); };
  const int32 wr = scaled(static_cast<float>(regionA.vecMaxE.xE - regionA.vecMinE.xE));
  const int32 hr = scaled(static_cast<float>(regionA.vecMaxE.yE - regionA.vecMinE.yE));
  for (const ets_IntRect& r : blindRegionsE) {
    if (!touches(r)) continue;
    const int32 x0 = scaled(static_cast<float>(r.vecMinE.xE - regionA.vecMinE.xE));
    const int32 y0 = scaled(static_cast<float>(r.vecMinE.yE - regionA.vecMinE.yE));
    const int32 x1 = scaled(static_cast<float>(r.vecMaxE.xE - regionA.vecMinE.xE));
    const int32 y1 = scaled(static_cast<float>(r.vecMaxE.yE - regionA.vecMinE.yE));
    // The corners swap roles under rotation, so minimum and maximum are reordered to keep min
    // below max. A 200 x 100 region at scale 2 has hr = 50; a blind area (20, 10) to (60, 30) from
    // its corner becomes (10, 5) to (30, 15), and in quadrant 1 (35, 10) to (45, 30).
    switch (quadrantA) {
      case 1:
        outA.push_back(ets_IntRect(hr - y1, x0, hr - y0, x1));
        break;
      case 2:
        outA.push_back(ets_IntRect(wr - x1, hr - y1, wr - x0, hr - y0));
        break;
      case 3:
        outA.push_back(ets_IntRect(y0, wr - x1, y1, wr - x0));
        break;
      default:
        outA.push_back(ets_IntRect(x0, y0, x1, y1));
    }
  }
  return true;
}

// Collects the x ranges blind on row yA as consecutive start, end pairs, the layout blindPosition
// expects. The pairs are neither sorted nor merged.
bool vlf_TiledDetector::getBlindRowInfo(const std::vector<ets_IntRect>& rectsA, int32 yA,
                                        ebs_IntArr& intervalsA) const {
  intervalsA.size(0, true);
  for (const ets_IntRect& r : rectsA) {
    if (r.vecMinE.yE <= yA && yA < r.vecMaxE.yE) {
      intervalsA.add(r.vecMinE.xE);
      intervalsA.add(r.vecMaxE.xE);
    }
  }
  return intervalsA.size() > 0;
}

// Ranges are half open: 10, 30 covers 10 but not 30. Every pair is tried until one matches, so
// overlapping pairs do no harm.
bool vlf_TiledDetector::blindPosition(const ebs_IntArr& intervalsA, int32 xA) const {
  for (int32 i = 0; i + 1 < intervalsA.size(); i += 2) {
    if (intervalsA[i] <= xA && xA < intervalsA[i + 1]) return true;
  }
  return false;
}
