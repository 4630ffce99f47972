/*
 * Does the arithmetic of a scan over a scale pyramid, apart from the scanner that holds the state.
 * Scales rise from step to step while the source pixels are halved in place, a window walks the
 * region at each scale, and its position is turned into an index and later back into input pixels.
 * Hits of one scale are finally thinned by overlap. Sums and products that could exceed 32 bits
 * are mostly formed in 64 bits, and an ended walk or pyramid is reported as 0.
 */
#include "Kernel/common/src/bit_image_detectors/ScanWalk.h"

#include <cmath>
#include <cstdlib>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/detector_interfaces/OverlapRemoval.h"

bool vbf_usableScale(float scaleA) {
  return std::isfinite(scaleA) && scaleA > 0;
}

float vbf_largestScale(int32 wA, int32 hA, int32 pwA, int32 phA,
                       float maxScaleA) {
  // The + 1 leaves room for at least one position, as the walk stops before width - pwA. For 120 x
  // 100 and a 16 x 32 patch the scales are 120 / 17 = 7.06 and 100 / 33 = 3.03, so 3.03 is the
  // largest.
  const float byWidth = float(wA) / float(pwA + 1);
  const float byHeight = float(hA) / float(phA + 1);
  float largest = byWidth < byHeight ? byWidth : byHeight;
  if (maxScaleA >= 0 && maxScaleA < largest) largest = maxScaleA;
  return largest;
}

float vbf_nextScale(float scaleA, float stepA, float largestA) {
  const float t = scaleA * stepA;
  // A NaN fails both comparisons and an infinite product fails the first, so both end the pyramid.
  return (t < largestA && t > scaleA) ? t : 0.0f;
}

bool vbf_scaleMoves(float targetA, float scaleA, float largestA,
                    bool& refusedA) {
  refusedA = false;
  // Tested first, so staying at the present scale is never refused, even if it lies beyond the
  // largest.
  if (targetA == scaleA) return false;
  // Must precede the comparisons below: a NaN would fail both and be taken for a move.
  if (!vbf_usableScale(targetA)) {
    refusedA = true;
    return false;
  }
  // Going back is impossible because vbf_halveTo overwrites the finer pixels.
  if (targetA < scaleA) {
    throw ert_Error(
        "%s:\nscaleA < scaleE: This function can only handle increasing "
        "scales",
        "void goToScale( float scaleA ) const");
  }
  if (targetA > largestA) {
    refusedA = true;
    return false;
  }
  return true;
}

void vbf_halveTo(float scaleA, std::vector<uint8>& pixelsA, int32& wA,
                 int32& hA, int32& halvingsA) {
  // 2^31 already halves any image to nothing.
  while (halvingsA < 31 && scaleA > std::ldexp(1.0f, halvingsA + 1)) {
    const int32 w = wA / 2, h = hA / 2;
    const int32 stride = wA;
    uint8* p = pixelsA.data();
    for (int32 y = 0; y < h; ++y) {
      for (int32 x = 0; x < w; ++x) {
        const uint8* q = p + int64(2 * y) * stride + 2 * x;
        // Writing in place works because the target index y * w + x never passes the source index
        // 2 * y * stride + 2 * x, so unread pixels stay intact. The + 2 rounds: a block sum of 7
        // gives 9 >> 2 = 2.
        p[int64(y) * w + x] =
            uint8((q[0] + q[1] + q[stride] + q[stride + 1] + 2) >> 2);
      }
    }
    wA = w;
    hA = h;
    pixelsA.resize(size_t(w) * size_t(h));
    ++halvingsA;
  }
}

int32 vbf_positions(const ets_IntRect& regionA, int32 pwA, int32 phA) {
  const int64 w = int64(regionA.vecMaxE.xE) - regionA.vecMinE.xE - pwA;
  const int64 h = int64(regionA.vecMaxE.yE) - regionA.vecMinE.yE - phA;
  if (w < 0 || h < 0) return 0;
  // A count too large for int32 is capped instead of wrapping.
  return w * h > 0x7fffffff ? 0x7fffffff : int32(w * h);
}

int32 vbf_next(const ets_IntRect& regionA, int32 pwA, int32 phA, uint32 stepA,
               int32& xA, int32& yA) {
  if (stepA == 0) return 0;
  // With x from 0 to 10, a patch width of 4 and a step of 3, the walk visits 0 and 3; 6 is not
  // below 10 - 4, so it goes to the next row.
  if (int64(xA) + stepA < int64(regionA.vecMaxE.xE) - pwA) {
    xA += int32(stepA);
    return 1;
  }
  const int64 y = int64(yA) + stepA;
  if (y >= int64(regionA.vecMaxE.yE) - phA) return 0;
  xA = regionA.vecMinE.xE;
  yA = int32(y);
  return 2;
}

bool vbf_canGoTo(int32 xA, int32 yA, int32 wA, int32 hA, int32 pwA,
                 int32 phA) {
  return xA >= 0 && int64(xA) <= int64(wA) - pwA && yA >= 0 &&
         int64(yA) < int64(hA) - phA;
}

// A rectangle wholly outside ends with its min beyond its max, which vbf_positions counts as 0.
ets_IntRect vbf_clipRegion(const ets_IntRect& rectA, int32 wA, int32 hA) {
  ets_IntRect region = rectA;
  if (region.vecMinE.xE < 0) region.vecMinE.xE = 0;
  if (region.vecMinE.yE < 0) region.vecMinE.yE = 0;
  if (region.vecMaxE.xE > wA) region.vecMaxE.xE = wA;
  if (region.vecMaxE.yE > hA) region.vecMaxE.yE = hA;
  return region;
}

ets_IntRect vbf_regionAround(int32 indexA, int32 widthA, int32 heightA,
                             int32 pwA, int32 phA, int32 wA, int32 hA) {
  if (wA <= 0) return ets_IntRect(0, 0, 0, 0);
  const int32 cx = indexA % wA, cy = indexA / wA;
  const int32 x0 = cx - widthA / 2, y0 = cy - heightA / 2;
  // The walk excludes x1 - pwA. For column 26, width 3 and patch width 16, x0 = 25 and x1 = 44, so
  // columns 25 to 27 are visited.
  const int64 x1 = int64(cx) + widthA + pwA - 1;
  const int64 y1 = int64(cy) + heightA + phA - 1;
  return ets_IntRect(x0 > 0 ? x0 : 0, y0 > 0 ? y0 : 0,
                     int32(x1 < wA ? x1 : wA), int32(y1 < hA ? y1 : hA));
}

bool vbf_wholeRegion(const ets_IntRect& regionA, int32 wA, int32 hA) {
  return regionA.vecMinE.xE == 0 && regionA.vecMinE.yE == 0 &&
         regionA.vecMaxE.xE == wA && regionA.vecMaxE.yE == hA;
}

int32 vbf_scanIndex(const ets_IntRect& regionA, int32 xA, int32 yA) {
  // Counts in the region's own width, so vbf_pos needs the same region to undo it. With x from 10
  // to 50 and y from 5, (12, 7) gives 2 + 2 * 40 = 82, and 82 leads back to column 12, row 7.
  return (xA - regionA.vecMinE.xE) +
         (yA - regionA.vecMinE.yE) * (regionA.vecMaxE.xE - regionA.vecMinE.xE);
}

ets_Float3DVec vbf_pos(const ets_IntRect& regionA, int32 indexA, int32 bwA,
                       int32 bhA, float scaleA) {
  const int32 width = regionA.vecMaxE.xE - regionA.vecMinE.xE;
  const int32 column = regionA.vecMinE.xE + (width > 0 ? indexA % width : 0);
  const int32 row = (width > 0 ? indexA / width : 0) + regionA.vecMinE.yE;
  return ets_Float3DVec(float(column - bwA) * scaleA,
                        float(row - bhA) * scaleA, scaleA);
}

namespace {

// Hits at one scale as the overlap removal reaches them.
struct Hits {
  ebs_IntArr& indexE;
  ebs_FloatArr& actE;
  int32 bitWidthE, patchWidthE, patchHeightE;
  int64 limitE;
  float act(int32 iA) const { return actE[iA]; }
  void swap(int32 iA, int32 jA) {
    const int32 index = indexE[iA];
    indexE[iA] = indexE[jA];
    indexE[jA] = index;
    const float act = actE[iA];
    actE[iA] = actE[jA];
    actE[jA] = act;
  }
  void move(int32 fromA, int32 toA) {
    indexE[toA] = indexE[fromA];
    actE[toA] = actE[fromA];
  }
  bool overlaps(int32 weakerA, int32 keeperA) const {
    const int64 dx = std::llabs(int64(indexE[weakerA] % bitWidthE) -
                                indexE[keeperA] % bitWidthE);
    const int64 dy = std::llabs(int64(indexE[weakerA] / bitWidthE) -
                                indexE[keeperA] / bitWidthE);
    // Clamped at 0, since two negative extents would multiply to a positive area.
    const int64 w = patchWidthE - dx > 0 ? patchWidthE - dx : 0;
    const int64 h = patchHeightE - dy > 0 ? patchHeightE - dy : 0;
    return w * h > limitE;
  }
  // Nothing to combine: the keeper's position and activity stay as they are.
  void merge(int32, int32) {}
};

}  // namespace

int32 vbf_removeOverlaps(float maxOverlapA, int32 wA, int32 pwA, int32 phA,
                         ebs_IntArr& indexArrA, ebs_FloatArr& actArrA) {
  const int32 n = indexArrA.size();
  if (actArrA.size() != n) {
    throw ert_Error(
        "%s:\nactArrA has %i entries for %i hits",
        "int32 removeOverlaps( float maxOverlapA, ebs_IntArr& indexArrA, "
        "ebs_FloatArr& actArrA ) const",
        actArrA.size(), n);
  }
  // Even identical windows share no more than a whole patch, so nothing could go. The hits keep
  // their order here and are not sorted by activity.
  if (maxOverlapA >= 1.0f || wA <= 0) return n;
  const float limit = float(phA) * (float(pwA) * maxOverlapA);
  // For 16 x 32 and 0.25 the limit is 128 shared pixels, and a window 12 columns aside shares 4 *
  // 32 = 128 and stays. A NaN threshold gives -1, so any two windows count as overlapping.
  Hits hits{indexArrA, actArrA, wA, pwA, phA,
            std::isfinite(limit) ? int64(limit) : (limit > 0 ? INT64_MAX : -1)};
  const int32 k = vde_removeOverlapsOf(hits, n);
  indexArrA.shrink(false);
  actArrA.shrink(false);
  indexArrA.size(k, true);
  actArrA.size(k, true);
  return k;
}

