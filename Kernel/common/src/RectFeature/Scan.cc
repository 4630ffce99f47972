/*
 * Slides a feature's window over an integral image at a series of scales and reports the windows
 * by position, scale and activity. Scan features take their scales and steps from reference
 * distances: scaleGrid prepares them, scanGrid visits the windows, and the callers keep either the
 * positive ones or the best. The best multi scans fall back to a single, optionally refined window
 * when nothing is positive. Centred scans instead search around a given point, with ranges and
 * steps that grow with the scale. Entries with the same index in the output arrays belong
 * together.
 */
#include <algorithm>
#include <cfloat>

#include "Kernel/common/src/RectFeature/Feature.h"
#include "Kernel/common/src/RectFeature/Functions.h"
#include "Kernel/common/src/RectFeature/ScanParam.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Start value for the best activity. It remains in the result when no window fits the image.
const float kMostNegative = -FLT_MAX;

// Called before the scale parameters are checked, so an early return or an exception leaves empty
// outputs instead of the entries of an earlier scan.
void clearOutputs(ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA) {
  ulsArrA.shrink(false);
  ulsArrA.size(0, false);
  actArrA.shrink(false);
  actArrA.size(0, false);
}

// The scale grid of a scan feature for the caller's range of reference
// distances: scales s0, s0 f, s0 f^2, ... below sMax, where s0 and f come
// from the feature's preferred parameters.
struct ScaleGrid {
  // Distance between the first two reference points at scale 1; s times d is their distance in a
  // window of scale s.
  float refDistanceE = 0.0f;  // d
  float sMaxE = 1.0f;
  float s0E = 1.0f;
  float stepE = 1.0f;  // f
  int32 widthE = 0;    // patch size
  int32 heightE = 0;
  // Grid step as a fraction of the scaled reference distance: 0.1 at scale 2 with d = 30 gives a
  // step of 6 pixels.
  float gridBaseE = 0.0f;
};

// False (nothing to scan, nothing evaluated) for a feature with fewer than
// two reference points. Scale parameters that could never leave the scale
// loop are refused before any window is looked at.
bool scaleGrid(const char* signatureA, const erf_ScanFeature& featureA,
               const erf_ScanParam& paramA, ScaleGrid& gridA) {
  const ege_Cluster2D& cluster = featureA.refCluster();
  if (cluster.size() < 2) return false;
  float d = static_cast<float>((cluster[1] - cluster[0]).norm());
  // With coinciding reference points (d = 0) both limits and the start scale stay 1. As the upper
  // limit is exclusive, no window is then visited.
  float sMin = 1.0f, sMax = 1.0f;
  if (d > 0.0f) {
    sMin = paramA.minRefDistanceE / d;
    sMax = paramA.maxRefDistanceE / d;
  }
  // The feature's preferred parameters fix the series of scales, and the caller's distances only
  // cut a range out of it. With s0 = 0.5, f = 2 and sMin = 1.5 the start moves through 1 to 2, so
  // scans with different ranges still share the same scales.
  const erf_ScanParam& preferred = featureA.preferredScanParam();
  float f = preferred.scaleStepFactorE;
  float s0 = d > 0.0f ? preferred.minRefDistanceE / d : 1.0f;
  // Written as negated comparisons so that NaN is refused too. The loop raising s0 to sMin and the
  // one in scanGrid both rely on a positive start and a factor above 1.
  if (!(f > 1.0f) || !(s0 > 0.0f)) {
    throw ert_Error(
        "%s:\nthe scale cannot grow: preferred scale step factor %g, start "
        "scale %g (a factor above 1 and a positive start are needed)",
        signatureA, double(f), double(s0));
  }
  while (s0 < sMin) s0 *= f;
  gridA.refDistanceE = d;
  gridA.sMaxE = sMax;
  gridA.s0E = s0;
  gridA.stepE = f;
  gridA.widthE = featureA.patchWidth();
  gridA.heightE = featureA.patchHeight();
  // The base of the position step comes from the caller's parameters, unlike the scale step.
  gridA.gridBaseE = paramA.refGridBaseE;
  return true;
}

// Every grid window (x, y, s) of the scale grid, scales ascending, then
// rows, then columns. A window never touches the right or bottom edge; the
// scale loop ends where the window no longer fits.
template <class Visit>
void scanGrid(const eim_IntImage& imageA, const ScaleGrid& gridA,
              Visit visitA) {
  int32 width = imageA.width(), height = imageA.height();
  for (float s = gridA.s0E; s < gridA.sMaxE; s *= gridA.stepE) {
    // The size is rounded once per scale and bounds all positions of that scale. Since scales
    // ascend, the first size that does not fit ends the scan.
    int32 pw = erf_round16(s * float(gridA.widthE));
    int32 ph = erf_round16(s * float(gridA.heightE));
    // A size beyond 16 bits wraps negative: such a window fits nowhere.
    if (pw > width || ph > height || pw < 0 || ph < 0) break;
    int32 step = erf_round16(gridA.gridBaseE * s * gridA.refDistanceE);
    // Small scales or a small base can round to 0, which would keep the loops below from
    // advancing.
    if (step < 1) step = 1;
    // The counters are 64 bits wide so that adding the step cannot overflow. With a width of 100,
    // a 20 pixel window and a step of 20, x takes 0, 20, 40 and 60 but not 80.
    for (int64 y = 0; y < height - ph; y += step) {
      for (int64 x = 0; x < width - pw; x += step) {
        visitA(int32(x), int32(y), s);
      }
    }
  }
}

// The single entry of a best scan that found nothing positive: the best
// window, refined at step 1 within plus or minus one grid step when asked.
template <class Activity>
void refine(const eim_IntImage& imageA, const ScaleGrid& gridA,
            bool refineA, ets_Float3DVec& bestA, float& bestActA,
            Activity activityA) {
  // Scale and position are copied first because bestA changes during the search; the area searched
  // stays around the original window.
  float bs = bestA.zE;
  int32 t = erf_round16(gridA.gridBaseE * bs * gridA.refDistanceE);
  // Here the step is not raised to 1 as in scanGrid: a step that rounds to 0 means every pixel was
  // already visited.
  if (t <= 0 || !refineA) return;
  int64 bx = static_cast<int64>(bestA.xE), by = static_cast<int64>(bestA.yE);
  // The end is exclusive and also limited as in scanGrid. For a best x of 40 and t = 4 the columns
  // 36 to 43 are tried, at the same scale only.
  int64 yEnd = std::min<int64>(
      by + t, imageA.height() - erf_round16(float(gridA.heightE) * bs));
  int64 xEnd = std::min<int64>(
      bx + t, imageA.width() - erf_round16(float(gridA.widthE) * bs));
  for (int64 y = std::max<int64>(by - t, 0); y < yEnd; ++y) {
    for (int64 x = std::max<int64>(bx - t, 0); x < xEnd; ++x) {
      float a = activityA(int32(x), int32(y), bs);
      // Only a strictly better activity moves the window, so on a tie the grid's choice stays.
      if (a > bestActA) {
        bestA = ets_Float3DVec(float(x), float(y), bs);
        bestActA = a;
      }
    }
  }
}

}  // namespace

int32 erf_multiScan(const eim_IntImage& imageA,
                    const erf_ScanFeature& featureA,
                    const erf_ScanParam& paramA, ets_Float3DVecArr& ulsArrA,
                    ebs_FloatArr& actArrA, float overlapA) {
  clearOutputs(ulsArrA, actArrA);
  ScaleGrid grid;
  if (!scaleGrid("int32 erf_multiScan( const eim_IntImage& imageA, const "
                 "erf_ScanFeature& featureA, const erf_ScanParam& paramA, "
                 "ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA, float "
                 "overlapA )",
                 featureA, paramA, grid)) {
    return 0;
  }
  scanGrid(imageA, grid, [&](int32 xA, int32 yA, float sA) {
    float a = featureA.activity(imageA, xA, yA, sA);
    // Zero is no detection; only strictly positive activities are kept, each with its window's
    // upper left corner and scale.
    if (a > 0.0f) {
      erf_add(ulsArrA, ets_Float3DVec(float(xA), float(yA), sA));
      actArrA.add(a);
    }
  });
  // With an overlapA of 1 or more all detections are returned as found, in scan order.
  if (overlapA < 1.0f) {
    return erf_removeOverlaps(overlapA, grid.widthE, grid.heightE, ulsArrA,
                              actArrA);
  }
  return ulsArrA.size();
}

ets_Float3DVec erf_singleScan(const eim_IntImage& imageA,
                              const erf_ScanFeature& featureA,
                              const erf_ScanParam& paramA, float* actA) {
  ScaleGrid grid;
  if (!scaleGrid("ets_Float3DVec erf_singleScan( const eim_IntImage& imageA, "
                 "const erf_ScanFeature& featureA, const erf_ScanParam& "
                 "paramA, float* actA )",
                 featureA, paramA, grid)) {
    return ets_Float3DVec(0.0f, 0.0f, 1.0f);
  }
  ets_Float3DVec best(0.0f, 0.0f, 1.0f);
  float bestAct = kMostNegative;
  scanGrid(imageA, grid, [&](int32 xA, int32 yA, float sA) {
    float a = featureA.activity(imageA, xA, yA, sA);
    // The strict comparison keeps the first of equal windows: the smallest scale, then the topmost
    // row, then the leftmost column.
    if (a > bestAct) {
      bestAct = a;
      best = ets_Float3DVec(float(xA), float(yA), sA);
    }
  });
  if (actA != nullptr) *actA = bestAct;
  return best;
}

namespace {

// The best multi scan over the mirror codes listed (one pass of the scale
// grid each); codeArrA null: the four-argument activity, one pass.
int32 bestScan(const char* signatureA, const eim_IntImage& imageA,
               const erf_ScanFeature& featureA, const erf_ScanParam& paramA,
               const ebs_IntArr* codeArrA, ets_Float3DVecArr& ulsArrA,
               ebs_FloatArr& actArrA, ebs_IntArr* codeOutArrA,
               float overlapA, bool refineA) {
  // The outputs are emptied before codeArrA is read, so the list of codes must not be the same
  // array as codeOutArrA.
  clearOutputs(ulsArrA, actArrA);
  if (codeOutArrA != nullptr) {
    codeOutArrA->shrink(false);
    codeOutArrA->size(0, false);
  }
  ScaleGrid grid;
  if (!scaleGrid(signatureA, featureA, paramA, grid)) return 0;
  ets_Float3DVec best(0.0f, 0.0f, 1.0f);
  float bestAct = kMostNegative;
  uint32 bestCode = 0;
  // Used by both the scan and the refinement, so that they evaluate a window with the same form of
  // activity.
  auto activity = [&](int32 xA, int32 yA, float sA, uint32 codeA) {
    return codeArrA == nullptr
               ? featureA.activity(imageA, xA, yA, sA)
               : featureA.activity(imageA, xA, yA, sA, codeA);
  };
  // An empty list of codes makes no pass; the code below then still adds one entry, with mirror
  // code 0.
  int32 passes = codeArrA == nullptr ? 1 : codeArrA->size();
  for (int32 k = 0; k < passes; ++k) {
    uint32 code = codeArrA == nullptr ? 0 : uint32((*codeArrA)[k]);
    scanGrid(imageA, grid, [&](int32 xA, int32 yA, float sA) {
      float a = activity(xA, yA, sA, code);
      // Detections from all passes go into the same arrays, and the code is added along with them
      // so that the index still links the three.
      if (a > 0.0f) {
        erf_add(ulsArrA, ets_Float3DVec(float(xA), float(yA), sA));
        actArrA.add(a);
        if (codeOutArrA != nullptr) codeOutArrA->add(int32(code));
        // Once something was found no other window can become the best.
        bestAct = FLT_MAX;
      } else if (a > bestAct) {
        bestAct = a;
        best = ets_Float3DVec(float(xA), float(yA), sA);
        bestCode = code;
      }
    });
  }
  // A single positive window is enough to skip the fallback, so refineA has no effect on scans
  // that found something.
  if (ulsArrA.size() > 0) {
    if (!(overlapA < 1.0f)) return ulsArrA.size();
    if (codeOutArrA != nullptr) {
      return erf_removeOverlaps(overlapA, grid.widthE, grid.heightE, ulsArrA,
                                actArrA, *codeOutArrA);
    }
    return erf_removeOverlaps(overlapA, grid.widthE, grid.heightE, ulsArrA,
                              actArrA);
  }
  // The refinement keeps the mirror code under which the best window was found; other codes are
  // not tried again.
  refine(imageA, grid, refineA, best, bestAct,
         [&](int32 xA, int32 yA, float sA) {
           return activity(xA, yA, sA, bestCode);
         });
  // The fallback entry is added whatever its activity, so a result of 1 does not mean a detection;
  // callers must look at the activity. If no window fits, it is the window 0, 0 at scale 1 with
  // -FLT_MAX.
  erf_add(ulsArrA, best);
  actArrA.add(bestAct);
  if (codeOutArrA != nullptr) codeOutArrA->add(int32(bestCode));
  return 1;
}

}  // namespace

int32 erf_bestMultiScan(const eim_IntImage& imageA,
                        const erf_ScanFeature& featureA,
                        const erf_ScanParam& paramA,
                        ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA,
                        float overlapA, bool refineA) {
  // The null code list selects the activity without a mirror code, and no codes are reported.
  return bestScan(
      "int32 erf_bestMultiScan( const eim_IntImage& imageA, const "
      "erf_ScanFeature& featureA, const erf_ScanParam& paramA, "
      "ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA, float overlapA, "
      "bool refineA )",
      imageA, featureA, paramA, nullptr, ulsArrA, actArrA, nullptr, overlapA,
      refineA);
}

int32 erf_bestMultiScan(const eim_IntImage& imageA,
                        const erf_ScanFeature& featureA,
                        const erf_ScanParam& paramA,
                        const ebs_IntArr& mirrorArrA,
                        ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA,
                        ebs_IntArr& mirrorOutArrA, float overlapA,
                        bool refineA) {
  // Each listed code costs a full pass over the grid. mirrorOutArrA receives the code of each
  // entry in ulsArrA.
  return bestScan(
      "int32 erf_bestMultiScan( const eim_IntImage& imageA, const "
      "erf_ScanFeature& featureA, const erf_ScanParam& paramA, const "
      "ebs_IntArr& mirrorArrA, ets_Float3DVecArr& ulsArrA, ebs_FloatArr& "
      "actArrA, ebs_IntArr& mirrorOutArrA, float overlapA, bool refineA )",
      imageA, featureA, paramA, &mirrorArrA, ulsArrA, actArrA, &mirrorOutArrA,
      overlapA, refineA);
}

// ---- Centred scans

namespace {

// Truncation toward zero, NaN giving 0 and values beyond int32 clamped.
int32 truncated(double vA) {
  // Only NaN differs from itself. Converting NaN or a value outside int32 to an integer is
  // undefined, hence the tests before the cast; double holds both limits exactly, which float
  // would not.
  if (!(vA == vA)) return 0;
  if (vA <= -2147483648.0) return INT32_MIN;
  if (vA >= 2147483647.0) return INT32_MAX;
  return static_cast<int32>(vA);
}

// The grid of a centred scan at scale sA: window size, steps (the unclipped
// ones decide the hill climbing) and the corner bounds [x0, x1) x [y0, y1).
struct CentredGrid {
  int32 pw, ph, stepX, stepY, rawStepX, rawStepY;
  int32 x0, x1, y0, y1;
};

CentredGrid centredGrid(const eim_IntImage& imageA, int32 wA, int32 hA,
                        float cxA, float cyA, float sA, float rangeXA,
                        float rangeYA, float stepXA, float stepYA) {
  CentredGrid g;
  // Range and step are given for scale 1 and grow with the window, so larger windows are searched
  // more widely and more coarsely.
  g.rawStepX = erf_round16(stepXA * sA);
  g.rawStepY = erf_round16(stepYA * sA);
  // Steps that round to 1, 0 or below become 1 so that the loops advance. The raw value is kept
  // because only a raw step above 1 has skipped pixels.
  g.stepX = g.rawStepX < 2 ? 1 : g.rawStepX;
  g.stepY = g.rawStepY < 2 ? 1 : g.rawStepY;
  g.pw = erf_round16(sA * float(wA));
  g.ph = erf_round16(sA * float(hA));
  int32 rx = erf_round16(rangeXA * sA), ry = erf_round16(rangeYA * sA);
  // Both helpers also settle NaN: the comparison fails, giving 0 here and the limit in atMost.
  auto atLeast0 = [](float vA) { return vA > 0.0f ? vA : 0.0f; };
  auto atMost = [](float vA, float limitA) { return vA < limitA ? vA : limitA; };
  // The given centre is the middle of the window, so half its size is taken off to get corners.
  // Centre 50, range 10, scale 2 and patch width 24 give rx = 20 and pw = 48, hence x0 = 50 - 20 -
  // 24 = 6 and x1 = 46, reduced to 32 in an image 80 wide.
  g.x0 = truncated(atLeast0(cxA - float(rx) - float(g.pw >> 1)));
  g.x1 = truncated(atMost(cxA + float(rx) - float(g.pw >> 1),
                          float(imageA.width() - g.pw)));
  g.y0 = truncated(atLeast0(cyA - float(ry) - float(g.ph >> 1)));
  g.y1 = truncated(atMost(cyA + float(ry) - float(g.ph >> 1),
                          float(imageA.height() - g.ph)));
  // A window that reaches past the image never gets a position.
  if (g.x1 > imageA.width() - g.pw) g.x1 = imageA.width() - g.pw;
  if (g.y1 > imageA.height() - g.ph) g.y1 = imageA.height() - g.ph;
  return g;
}

}  // namespace

ets_Float3DVec erf_singleScan(const eim_IntImage& imageA,
                              const erf_Feature& featureA,
                              const ets_Float3DVec& centreA,
                              const ets_Float2DVec& rangeA,
                              const ets_Float2DVec& stepA, float* actA) {
  float s = centreA.zE;
  int32 w = featureA.patchWidth(), h = featureA.patchHeight();
  CentredGrid g = centredGrid(imageA, w, h, centreA.xE, centreA.yE, s,
                              rangeA.xE, rangeA.yE, stepA.xE, stepA.yE);
  // Windows with an activity of -1 or less never become the best. If none does better, the corner
  // stays 0, 0 and the activity -1.
  double best = -1.0;
  int32 bx = 0, by = 0;
  for (int64 y = g.y0; y < g.y1; y += g.stepY) {
    for (int64 x = g.x0; x < g.x1; x += g.stepX) {
      float a = featureA.activity(imageA, int32(x), int32(y), s);
      if (a > best) {
        best = a;
        bx = int32(x);
        by = int32(y);
      }
    }
  }
  // Hill climbing only pays where the grid skipped pixels; with both steps at 1 every corner in
  // the bounds was already evaluated.
  if (g.rawStepX > 1 || g.rawStepY > 1) {
    // Each pass compares the up to eight neighbours of its starting corner and moves by at most
    // one pixel per axis, so the result lies within 25 pixels of the grid's best.
    for (int32 pass = 0; pass < 25; ++pass) {
      int32 sx = bx, sy = by;
      bool improved = false;
      for (int64 y = std::max<int64>(g.y0, sy - 1);
           y < std::min<int64>(sy + 2, g.y1); ++y) {
        for (int64 x = std::max<int64>(g.x0, sx - 1);
             x < std::min<int64>(sx + 2, g.x1); ++x) {
          if (x == sx && y == sy) continue;
          float a = featureA.activity(imageA, int32(x), int32(y), s);
          if (a > best) {
            best = a;
            bx = int32(x);
            by = int32(y);
            improved = true;
          }
        }
      }
      // No neighbour is strictly better, so this is a local maximum and further passes would
      // repeat the same tests.
      if (!improved) break;
    }
  }
  if (actA != nullptr) *actA = static_cast<float>(best);
  // Returns the middle of the window, not its corner, using the unrounded scaled patch size.
  return ets_Float3DVec(float(bx) + float(w) * s * 0.5f,
                        float(by) + float(h) * s * 0.5f, s);
}

int32 erf_multiScan(const eim_IntImage& imageA, const erf_Feature& featureA,
                    const ets_Float3DVec& centreA,
                    const ets_Float3DVec& rangeA,
                    const ets_Float3DVec& stepA, ets_Float3DVecArr& ulsArrA,
                    ebs_FloatArr& actArrA) {
  clearOutputs(ulsArrA, actArrA);
  // The third components are scale values: the range is a factor around the centre scale, the step
  // the ratio between successive scales.
  float a = rangeA.zE, g = stepA.zE, s = centreA.zE;
  // The negated form refuses NaN as well. A step of 1 or less would keep the loops below from
  // moving the scale.
  if (!(g > 1.0f) || !(a > 0.0f) || !(s > 0.0f)) {
    throw ert_Error(
        "int32 erf_multiScan( const eim_IntImage& imageA, const erf_Feature& "
        "featureA, const ets_Float3DVec& centreA, const ets_Float3DVec& "
        "rangeA, const ets_Float3DVec& stepA, ets_Float3DVecArr& ulsArrA, "
        "ebs_FloatArr& actArrA ):\nthe scale cannot grow: scale step %g, "
        "scale range %g, centre scale %g (a step above 1 and a positive range "
        "and scale are needed)",
        double(g), double(a), double(s));
  }
  // Walking out from the centre scale keeps it in the series, and each end stops at the first
  // scale at or beyond its limit. For s = 1, a = 2 and g = 1.5 the scales are about 0.44, 0.67, 1,
  // 1.5 and 2.25. A range of 1 or less leaves only the centre scale.
  float lowest = s;
  while (lowest > s / a) lowest /= g;
  float highest = s;
  while (highest < a * s) highest *= g;
  int32 w = featureA.patchWidth(), h = featureA.patchHeight();
  // An endless range ends where the scale overflows.
  for (float t = lowest; t <= highest && t <= FLT_MAX; t *= g) {
    // The bounds are computed anew for each scale, because window size, range and step all depend
    // on it.
    CentredGrid c = centredGrid(imageA, w, h, centreA.xE, centreA.yE, t,
                                rangeA.xE, rangeA.yE, stepA.xE, stepA.yE);
    // Scales ascend, so once a window is too large, or its size has wrapped negative, no later one
    // is tried.
    if (c.pw > imageA.width() || c.ph > imageA.height() || c.pw < 0 ||
        c.ph < 0) {
      break;
    }
    for (int64 y = c.y0; y < c.y1; y += c.stepY) {
      for (int64 x = c.x0; x < c.x1; x += c.stepX) {
        float v = featureA.activity(imageA, int32(x), int32(y), t);
        if (v > 0.0f) {
          // The entry holds the window's upper left corner, whereas the centred erf_singleScan
          // returns its middle. Overlapping detections are all kept.
          erf_add(ulsArrA, ets_Float3DVec(float(x), float(y), t));
          actArrA.add(v);
        }
      }
    }
  }
  return ulsArrA.size();
}
