/*
 * Finds objects by starting tracers from a coarse grid of way points on every level of an image
 * pyramid, in up to four image rotations. For each level, Scan runs the scan tracer from the grid,
 * clusters the hits locally, refines each cluster with the local tracer and passes the result on
 * as a global hit in region coordinates. After the last level the global hits are clustered across
 * scales and rotations and turned into records with corner, scale, pose and confidence. If none
 * remains, the best way point seen is returned with confidence -1. The detector itself holds the
 * configuration; loggers and way point belong to the Scan of one process call.
 */
#include "Kernel/common/src/LocalFeature/TiledDetector.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

namespace {

const char kTdProcessSig[] =
    "virtual int32 vlf_TiledDetector::process( const eim_Image& imageA, const "
    "ets_IntRect& regionA, vde_DetInfoArr& detInfoArrA ) const";
const ebs_BitField kTdAllNodes(0xFFFFFFFFu);

// The tracer a reference holds; an empty reference or another class
// throws, naming the field.
vlf_Tracer& tracer(const ebs_ObjectRef& refA, const char* fieldA, const char* signatureA) {
  ebs_Object* held = refA.get();
  auto* t = held != nullptr && held->is(vlf_TRACER_ID) ? dynamic_cast<vlf_Tracer*>(held)
                                                       : nullptr;
  if (t == nullptr) {
    throw ert_Error("%s:\nthe %s is %s, not a vlf_Tracer", signatureA, fieldA,
                    held == nullptr ? "empty" : held->pid().nameE);
  }
  return *t;
}

// The sensitivity operator; null when there is none, another class throws.
const ets_ScalarOperator* sensitivityOperator(const ebs_ObjectRef& refA,
                                              const char* signatureA) {
  const ebs_Object* held = refA.get();
  if (held == nullptr) return nullptr;
  const auto* op = held->is(ets_SCALAR_OPERATOR_ID)
                       ? dynamic_cast<const ets_ScalarOperator*>(held)
                       : nullptr;
  if (op == nullptr) {
    throw ert_Error("%s:\nthe sens scl op is a '%s', not an ets_ScalarOperator",
                    signatureA, held->pid().nameE);
  }
  return op;
}

// 2^(k / n) in single precision.
float levelScale(int32 kA, int32 nA) {
  // For example, level 1 at two scales per octave gives 1.414 and level -2 gives 0.5. nA must not
  // be 0.
  return static_cast<float>(std::pow(2.0, static_cast<double>(kA) / nA));
}

}  // namespace

// The working data of one process call.
class vlf_TiledDetector::Scan {
 public:
  Scan(const vlf_TiledDetector& detectorA, vlf_Tracer& scanA, vlf_Tracer& localA,
       const ets_IntRect& regionA, float sigmaA)
      : d(detectorA), scan(scanA), local(localA), region(regionA), sigma(sigmaA) {
    // The loggers are copies, so hits collected in one call neither change the configuration nor
    // leak into the next call.
    localLogger = d.localLoggerE;
    globalLogger = d.globalLoggerE;
    // Global clustering uses globalDev whatever function the configured logger holds, because only
    // globalDev knows the layout emitGlobal writes.
    globalLogger.devFunctionE = &vlf_TiledDetector::globalDev;
    // Without any evaluated way point the region's centre at scale 1.
    fallbackPos = ets_Float2DVec(
        static_cast<float>(region.vecMaxE.xE - region.vecMinE.xE) * 0.5f,
        static_cast<float>(region.vecMaxE.yE - region.vecMinE.yE) * 0.5f);
  }

  // One pyramid level: T of quadrant q (roll psi) at scale s.
  void level(const eim_ByteImage& tA, int32 qA, float psiA, float sA);
  // Global clusters into records, then the fallback when there is none.
  void records(vde_DetInfoArr& outA);

  const vlf_TiledDetector& d;
  vlf_Tracer& scan;
  vlf_Tracer& local;
  ets_IntRect region;
  float sigma;
  vlf_HitLogger localLogger;
  vlf_HitLogger globalLogger;
  // Shared by the helpers below, which read the state the last evaluate call left. Call them
  // before the next reset.
  vlf_WayPoint wayPoint;
  float best = -FLT_MAX;
  ets_Float2DVec fallbackPos;
  float fallbackScale = 1.0f;

 private:
  void remember(int32 wtA, int32 htA, int32 qA, float sA) {
    // Tracks the most confident way point of all levels, accepted or not, for the fallback. Ties
    // keep the earlier one. The scale kept is the level's, without the way point's own lScaleE.
    if (wayPoint.confidenceE > best) {
      best = wayPoint.confidenceE;
      fallbackPos = origPos(wayPoint.posE, wtA, htA, qA, sA);
      fallbackScale = sA;
    }
  }
  bool accepted() const {
    // A minStageE of -1 switches the stage criterion off, so that only status 0 is accepted.
    return (d.minStageE != -1 && wayPoint.stageE >= d.minStageE) || wayPoint.statusE == 0;
  }
  float stageWeight() const {
    // The stage count is taken off the confidence and the rest weighted exponentially by stage, so
    // deep hits dominate a cluster. With base 2, stage 3 and confidence 3.5 the weight is 0.5 * 8
    // = 4. records() undoes the power with a logarithm.
    return (wayPoint.confidenceE - static_cast<float>(wayPoint.stageE)) *
           std::pow(d.stageBaseE, static_cast<float>(wayPoint.stageE));
  }
  void emitGlobal(int32 wtA, int32 htA, int32 qA, float psiA, float sA, float weightA);
};

void vlf_TiledDetector::Scan::level(const eim_ByteImage& tA, int32 qA, float psiA,
                                    float sA) {
  const int32 wt = tA.widthE, ht = tA.heightE;
  const int32 tw = d.tileSizeE.widthE, th = d.tileSizeE.heightE;
  std::vector<ets_IntRect> blind;
  const bool anyBlind = d.getScaledBlindRegions(region, sA, qA, blind);
  // Local hits are in this level's pixels and must not cluster with those of another level. The
  // global logger is not reset, since it collects over all levels.
  localLogger.reset();
  const int32 nx = wt / tw, ny = ht / th;
  // Centres the grid: width 100 with tile width 30 gives 3 tiles and x0 = 5. A level narrower than
  // a tile has nx = 0 and a single column at half its width.
  const int32 x0 = (wt - nx * tw) >> 1, y0 = (ht - ny * th) >> 1;
  // The tiling begins one tile left of and above the first way point, so that this point has a
  // tile on both sides; in the example above at x = -25.
  scan.initTiling(tA, x0 - tw, y0 - th, tw, th, nx + 1, ny + 1);
  ebs_IntArr intervals;
  // Both loops include their upper end, because way points sit on tile corners: 3 tiles have 4
  // corners, at 5, 35, 65 and 95.
  for (int32 j = 0; j <= ny; ++j) {
    const int32 y = y0 + j * th;
    const bool rowBlind = anyBlind && d.getBlindRowInfo(blind, y, intervals);
    for (int32 i = 0; i <= nx; ++i) {
      const int32 x = x0 + i * tw;
      // Blind points are skipped before evaluation, so they cannot become the fallback either.
      if (rowBlind && d.blindPosition(intervals, x)) continue;
      wayPoint.reset(ets_Float2DVec(static_cast<float>(x), static_cast<float>(y)));
      scan.evaluate(tA, wayPoint);
      // Method 1 logs bare positions weighted by stage; method 2 logs the whole way point state
      // weighted by activity. With another value nothing is logged and only the fallback can
      // result.
      if (d.tiledMethodE == 1) {
        if (accepted()) localLogger.log(vlf_Hit(wayPoint.posE, stageWeight()));
      } else if (d.tiledMethodE == 2) {
        if (wayPoint.statusE == 0) {
          // The second loop below reads this layout back by index, so both places must change
          // together.
          ets_FloatVec v;
          v.size(7, false);
          v[0] = wayPoint.posE.xE;
          v[1] = wayPoint.posE.yE;
          v[2] = wayPoint.activityE;
          v[3] = static_cast<float>(wayPoint.stageE);
          v[4] = wayPoint.confidenceE;
          v[5] = wayPoint.lScaleE;
          v[6] = wayPoint.rollE;
          localLogger.log(vlf_Hit(v, wayPoint.activityE));
        }
      }
      remember(wt, ht, qA, sA);
    }
  }
  const int32 clusters = localLogger.cluster();
  for (int32 c = 0; c < clusters; ++c) {
    const vlf_Hit h = localLogger.avgHit(c);
    const ets_Float2DVec at = h.vec2D();
    // Method 1 uses the local tracer only to refine position and pose: its outcome is not tested,
    // and the global weight is that of the whole cluster.
    if (d.tiledMethodE == 1) {
      wayPoint.reset(at);
      local.evaluate(tA, wayPoint);
      emitGlobal(wt, ht, qA, psiA, sA, h.weightE);
    } else if (d.tiledMethodE == 2) {
      // The local tracer continues from the cluster's averaged state instead of starting afresh at
      // the position.
      wayPoint.reset(at);
      wayPoint.activityE = h.vecE[2];
      // An averaged stage need not be whole: 3.9 counts as stage 3, the last one fully reached.
      wayPoint.stageE = static_cast<int32>(std::trunc(h.vecE[3]));
      wayPoint.confidenceE = h.vecE[4];
      wayPoint.lScaleE = h.vecE[5];
      wayPoint.rollE = h.vecE[6];
      wayPoint.tiltE = 0.0f;
      wayPoint.panE = 0.0f;
      local.evaluate(tA, wayPoint);
      // Here the refined way point has to pass again, and the weight comes from its own
      // confidence, not from the cluster.
      if (accepted()) emitGlobal(wt, ht, qA, psiA, sA, stageWeight());
      remember(wt, ht, qA, sA);
    }
  }
}

void vlf_TiledDetector::Scan::emitGlobal(int32 wtA, int32 htA, int32 qA, float psiA,
                                         float sA, float weightA) {
  // Positions leave the level's scaled and rotated frame here, so that hits of different levels
  // and quadrants can be compared.
  const ets_Float2DVec p = origPos(wayPoint.posE, wtA, htA, qA, sA);
  const ets_Float3DMat r = vde_poseMat(
      ets_Float3DVec(wayPoint.tiltE, wayPoint.panE, wayPoint.rollE - psiA),
      vde_EULER_CONVENTION_1);
  ets_FloatVec v;
  v.size(10, false);
  v[0] = p.xE;
  v[1] = p.yE;
  // The way point's scale is a decimal logarithm, the hit's a binary one: level scale 2 with
  // lScaleE 0 gives 1.
  v[2] = static_cast<float>(
      std::log2(static_cast<double>(sA) * std::pow(10.0, static_cast<double>(wayPoint.lScaleE))));
  // The pose travels as the first two rows of its rotation matrix, because averaging angles would
  // fail at the wrap: the mean of 179 and -179 is 0, not 180. The third row follows from the other
  // two.
  v[3] = r.m00E;
  v[4] = r.m01E;
  v[5] = r.m02E;
  v[6] = r.m10E;
  v[7] = r.m11E;
  v[8] = r.m12E;
  // globalDev is static and sees nothing but the two hits, so each hit carries the scale factor
  // along.
  v[9] = d.log2ScaleToDistanceE;
  globalLogger.log(vlf_Hit(v, weightA));
}

void vlf_TiledDetector::Scan::records(vde_DetInfoArr& outA) {
  const int32 clusters = globalLogger.cluster();
  const float pw = static_cast<float>(d.patchWidthE), ph = static_cast<float>(d.patchHeightE);
  const float minX = static_cast<float>(region.vecMinE.xE);
  const float minY = static_cast<float>(region.vecMinE.yE);
  for (int32 k = 0; k < clusters; ++k) {
    const vlf_Hit h = globalLogger.avgHit(k);
    // Brings the weight back to a stage-like number and subtracts the sensitivity threshold:
    // weight 8 with base 2 gives 3, less a sigma of 1 leaves 2. Weights below 1 are raised to 1,
    // which keeps the logarithm from going negative.
    const float c = static_cast<float>(std::log(std::max(1.0f, h.weightE)) /
                                       std::log(d.stageBaseE)) -
                    sigma;
    if (c < 0.0f) continue;
    const float sc = std::pow(2.0f, h.vecE[2]);
    // Averaged rows are in general neither of unit length nor at right angles, so they must be
    // repaired before a pose can be read from them.
    ets_Float3DVec a(h.vecE[3], h.vecE[4], h.vecE[5]);
    ets_Float3DVec b(h.vecE[6], h.vecE[7], h.vecE[8]);
    const ets_Float3DVec u = a + b;
    const float u2 = u * u;
    // Adding the same multiple f of u = a + b to both rows makes them orthogonal when f * f + f +
    // t = 0, with t = (a * b) / u2; this spreads the correction evenly. For a = (1, 0, 0) and b =
    // (0.6, 0.8, 0), t is 0.1875 and f is -0.25, giving (0.6, -0.2, 0) and (0.2, 0.6, 0), whose
    // product is 0.
    const float t = u2 > 0.0f ? (a * b) / u2 : 0.0f;
    // Rounding can push t slightly above 0.25, hence the clamp before the root.
    const float f = std::sqrt(std::max(0.0f, 0.25f - t)) - 0.5f;
    a = a + u * f;
    b = b + u * f;
    a = a * (1.0f / std::sqrt(a * a));
    b = b * (1.0f / std::sqrt(b * b));
    // The cross product completes a right-handed rotation matrix.
    const ets_Float3DVec n = a % b;
    const ets_Float3DMat m(a.xE, a.yE, a.zE, b.xE, b.yE, b.zE, n.xE, n.yE, n.zE);
    const ets_Float3DVec pose = vde_poseVec(m, vde_EULER_CONVENTION_1);
    vde_DetInfo record;
    // Records hold the patch's upper left corner in image coordinates, with the scale as third
    // element. Centre 100, patch width 20, scale 2 and region start 5 give 100 - 20 + 5 = 85.
    record.ulsE = ets_Float3DVec(h.vecE[0] - pw * sc * 0.5f + minX,
                                 h.vecE[1] - ph * sc * 0.5f + minY, sc);
    record.tiltE = pose.xE;
    record.panE = pose.yE;
    record.rollE = pose.zE;
    // Maps 0 and up into the range from 0 to 1: c = 3 gives 0.75. convertConfidence inverts this
    // formula, so the two must stay in step.
    record.actE = c / (c + 1.0f);
    outA.add(record);
  }
  if (outA.size() > 0) return;
  vde_DetInfo fallback;
  fallback.ulsE = ets_Float3DVec(fallbackPos.xE - pw * fallbackScale * 0.5f + minX,
                                 fallbackPos.yE - ph * fallbackScale * 0.5f + minY,
                                 fallbackScale);
  // Real records have at least 0, so -1 marks the fallback. A finished process call therefore
  // returns at least one record, and callers must look at actE rather than the count.
  fallback.actE = -1.0f;
  outA.add(fallback);
}

vlf_TiledDetector::vlf_TiledDetector(const vlf_TiledDetector& detectorA)
    : vlf_TiledDetector() {
  operator=(detectorA);
}

vlf_TiledDetector::vlf_TiledDetector(const ebs_Object& objectA) : vlf_TiledDetector() {
  operator=(objectA);
}

vlf_TiledDetector& vlf_TiledDetector::operator=(const vlf_TiledDetector& detectorA) {
  if (this == &detectorA) return *this;
  minDistanceE = detectorA.minDistanceE;
  maxDistanceE = detectorA.maxDistanceE;
  quadrantsE = detectorA.quadrantsE;
  scalesPerOctaveE = detectorA.scalesPerOctaveE;
  tileSizeE = detectorA.tileSizeE;
  minImageSizeE = detectorA.minImageSizeE;
  scanTracerE = detectorA.scanTracerE;
  localTracerE = detectorA.localTracerE;
  sensitivityE = detectorA.sensitivityE;
  localLoggerE = detectorA.localLoggerE;
  globalLoggerE = detectorA.globalLoggerE;
  log2ScaleToDistanceE = detectorA.log2ScaleToDistanceE;
  stageBaseE = detectorA.stageBaseE;
  minStageE = detectorA.minStageE;
  sensSclOpE = detectorA.sensSclOpE;
  patchWidthE = detectorA.patchWidthE;
  patchHeightE = detectorA.patchHeightE;
  sharedDataE = detectorA.sharedDataE;
  tiledMethodE = detectorA.tiledMethodE;
  // Comes last, because the shared data is registered with the tracers just assigned. Blind
  // regions are neither copied here nor stored; they stay with the object they were added to.
  update();
  return *this;
}

void vlf_TiledDetector::free() {
  quadrantsE.size(0, false);
  scanTracerE.free();
  localTracerE.free();
  sensSclOpE.free();
  localLoggerE.free();
  globalLoggerE.free();
}

void vlf_TiledDetector::levelRange(int32 widthA, int32 heightA, float refA, int32& lowA,
                                   int32& highA) const {
  // A scale is the wanted landmark distance over the one the tracer was trained with: 40 against
  // 20 means scale 2. A maximum of 0 or less means no upper limit.
  const float sMin = minDistanceE / refA;
  const float sMax = maxDistanceE > 0.0f ? maxDistanceE / refA : FLT_MAX;
  const float low = std::max(0.2f, std::min(sMin, sMax));
  // A negative minimum size stands for 0.7 of the tile size, so a level may be somewhat smaller
  // than one tile.
  const double mw = minImageSizeE.widthE >= 0 ? minImageSizeE.widthE : 0.7 * tileSizeE.widthE;
  const double mh = minImageSizeE.heightE >= 0 ? minImageSizeE.heightE : 0.7 * tileSizeE.heightE;
  // The upper end also stops where the shrunken image would fall below the minimum size. For 640 x
  // 480 and a minimum of 14 x 14 that is 480 / 14 = 34.3, which at two scales per octave becomes
  // level 10.
  const double high = std::min({static_cast<double>(std::max(0.2f, sMax)), widthA / mw,
                                heightA / mh});
  const int32 n = scalesPerOctaveE;
  const auto index = [n](double vA) {
    const double r = std::nearbyint(n * std::log(vA) / std::log(2.0));
    // Far beyond any image: the ends are clamped, not converted. Zero
    // scales per octave times an infinite logarithm (an empty image) has no
    // index at all; nothing is scanned with n <= 0, so 0 stands in.
    if (std::isnan(r)) return 0;
    return r < -1e6 ? -1000000 : (r > 1e6 ? 1000000 : static_cast<int32>(r));
  };
  lowA = index(low);
  highA = index(high);
}

int32 vlf_TiledDetector::process(const eim_Image& imageA, const ets_IntRect& regionA,
                                 vde_DetInfoArr& outA) const {
  if (tileSizeE.widthE <= 0 || tileSizeE.heightE <= 0) {
    throw ert_Error("%s:\ntile size %i x %i is not positive", kTdProcessSig,
                    tileSizeE.widthE, tileSizeE.heightE);
  }
  // The working image: the region's part of the image as 8-bit grey.
  const int32 iw = imageA.width(), ih = imageA.height();
  ets_IntRect r(std::max(regionA.vecMinE.xE, 0), std::max(regionA.vecMinE.yE, 0),
                std::min(regionA.vecMaxE.xE, iw), std::min(regionA.vecMaxE.yE, ih));
  eim_ByteImage whole;
  whole = imageA;
  eim_ByteImage m;
  // A region that misses the image, or is empty, means the whole image; r is replaced too, since
  // its corner is later added to the records.
  if (r.vecMaxE.xE <= r.vecMinE.xE || r.vecMaxE.yE <= r.vecMinE.yE) {
    r = ets_IntRect(0, 0, iw, ih);
    m = whole;
  } else {
    const int32 w = r.vecMaxE.xE - r.vecMinE.xE, h = r.vecMaxE.yE - r.vecMinE.yE;
    m.size(w, h);
    for (int32 y = 0; y < h; ++y) {
      std::copy(whole.pixels() + static_cast<int64>(r.vecMinE.yE + y) * iw + r.vecMinE.xE,
                whole.pixels() + static_cast<int64>(r.vecMinE.yE + y) * iw + r.vecMinE.xE + w,
                m.pixels() + static_cast<int64>(y) * w);
    }
  }
  vlf_Tracer& scanTracer = tracer(scanTracerE, "scan tracer", kTdProcessSig);
  vlf_Tracer& localTracer = tracer(localTracerE, "local tracer", kTdProcessSig);
  const float ref = scanTracer.specs().refDistanceE.valueE;
  // Written as a negation so that NaN is refused as well.
  if (!(ref > 0.0f)) {
    throw ert_Error("%s:\nthe scan tracer's reference distance %g is not positive",
                    kTdProcessSig, ref);
  }
  int32 lowIdx = 0, highIdx = 0;
  levelRange(m.widthE, m.heightE, ref, lowIdx, highIdx);
  // An incomplete quadrant selection falls back to the upright image alone and is kept that way in
  // the mutable field.
  if (quadrantsE.size() < 4) {
    quadrantsE.size(4, false);
    quadrantsE[0] = true;
    quadrantsE[1] = quadrantsE[2] = quadrantsE[3] = false;
  }
  outA.size(0, false);
  const ets_ScalarOperator* op = sensitivityOperator(sensSclOpE, kTdProcessSig);
  // The mapped sensitivity is the threshold records() subtracts; without an operator nothing is
  // subtracted.
  Scan scan(*this, scanTracer, localTracer, r, op != nullptr ? op->map(sensitivityE) : 0.0f);

  const int32 n = scalesPerOctaveE;
  if (n > 0) {
    // The residues' first levels, in residue order (only residues that
    // reach a level make work).
    std::vector<int32> starts;
    // Levels n apart differ by exactly a factor of 2, so each residue needs one resampling and
    // then only halvings. With levels 3 to 9 and n = 3 the starts are 3, 4 and 5.
    for (int64 k = lowIdx; k <= highIdx && k < static_cast<int64>(lowIdx) + n; ++k) {
      starts.push_back(static_cast<int32>(k));
    }
    std::sort(starts.begin(), starts.end(), [n](int32 aA, int32 bA) {
      // The remainder of a negative level is negative in C++; adding n first corrects that, so
      // level -1 with n = 3 has residue 2.
      return ((aA % n) + n) % n < ((bA % n) + n) % n;
    });
    eim_ByteImage s, t;
    for (const int32 start : starts) {
      if (start == 0) {
        s = m;
      } else {
        double f = std::pow(2.0, static_cast<double>(start) / n);
        int32 halvings = 0;
        // Large reductions are split into a moderate resampling and halvings: start 6 at n = 2 is
        // a factor of 8, done as a resampling by 2 followed by two halvings.
        while (f > 3.5) {
          f *= 0.5;
          ++halvings;
        }
        scale(m, f, s);
        for (int32 i = 0; i < halvings; ++i) downScaleBy2(s);
      }
      for (int32 q = 0; q < 4; ++q) {
        if (!quadrantsE[q]) continue;
        // The roll of each quadrant's image, which emitGlobal subtracts; the order must match the
        // switch below.
        static const float kRolls[4] = {0.0f, 90.0f, 180.0f, -90.0f};
        switch (q) {
          case 1: rollR90(s, t); break;
          case 2: roll180(s, t); break;
          case 3: rollL90(s, t); break;
          // The copy is needed because t is halved in place below, while s still serves the
          // remaining quadrants.
          default: t = s;
        }
        for (int64 k = start; k <= highIdx; k += n) {
          // The halving accumulates, so levels of one residue have to run in ascending order.
          if (k > start) downScaleBy2(t);
          scan.level(t, q, kRolls[q], levelScale(static_cast<int32>(k), n));
        }
      }
    }
  }
  // Global clustering waits for all levels, as one object may be hit at neighbouring scales and in
  // several quadrants.
  scan.records(outA);
  return outA.size();
}

bool vlf_TiledDetector::setScaleRange(float minDistanceA, float maxDistanceA) {
  // Differences of up to 0.1 in both limits are ignored; a larger one in either replaces both.
  if (std::fabs(minDistanceA - minDistanceE) > 0.1f ||
      std::fabs(maxDistanceA - maxDistanceE) > 0.1f) {
    minDistanceE = minDistanceA;
    maxDistanceE = maxDistanceA;
  }
  return true;
}

bool vlf_TiledDetector::setRollRange(float rollStartA, float rollSpanA) const {
  quadrantsE = quadrantsSelection(rollStartA, rollSpanA);
  return true;
}

bool vlf_TiledDetector::setSensitivity(float sensitivityA) const {
  if (sensitivityA != sensitivityE) sensitivityE = sensitivityA;
  return true;
}

bool vlf_TiledDetector::addBlindRegion(const ets_IntRect& rectA) const {
  blindRegionsE.push_back(rectA);
  return true;
}

bool vlf_TiledDetector::clearBlindRegions() const {
  blindRegionsE.clear();
  return true;
}

bool vlf_TiledDetector::createGraph(const vde_DetInfo& detectionA,
                                    egp_SpatialGraph& graphA) const {
  static const char kSig[] =
      "virtual bool vlf_TiledDetector::createGraph( const vde_DetInfo& detInfoA, "
      "egp_SpatialGraph& graphA ) const";
  graphA = tracer(scanTracerE, "scan tracer", kSig).refGraph();
  const ets_Float3DMat r = vde_poseMat(
      ets_Float3DVec(detectionA.tiltE, detectionA.panE, detectionA.rollE),
      vde_EULER_CONVENTION_1);
  const float sc = detectionA.ulsE.zE;
  ets_Float3DMat rs = r;
  rs *= sc;
  // Reverses the corner computation in records(): 85 + 20 * 2 * 0.5 = 105, the centre in the
  // image. Reference node positions are turned and scaled about that point.
  const ets_Float3DVec centre(
      detectionA.ulsE.xE + static_cast<float>(patchWidthE) * sc * 0.5f,
      detectionA.ulsE.yE + static_cast<float>(patchHeightE) * sc * 0.5f, 0.0f);
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    graphA.position(i, rs * graphA.position(i) + centre);
  }
  // Stores the pure rotation, without the scale that went into the positions.
  graphA.principalMatE = r;
  return true;
}

float vlf_TiledDetector::convertConfidence(float confidenceA, float fromSensitivityA,
                                           float toSensitivityA) const {
  static const char kSig[] =
      "virtual float vlf_TiledDetector::convertConfidence( float confA, float "
      "fromSensitivityA, float toSensitivityA ) const";
  const ets_ScalarOperator* op = sensitivityOperator(sensSclOpE, kSig);
  if (op == nullptr) return confidenceA;
  // Undoes c / (c + 1), so 0.75 becomes 3 again; the input must stay below 1. Values of 0 or less
  // were never squashed and pass unchanged.
  const float c = confidenceA > 0.0f ? confidenceA / (1.0f - confidenceA) : confidenceA;
  // Swaps one threshold for the other: going from a mapped 1 to a mapped 2 turns 3 into 2,
  // returned as 0.667.
  const float c2 = op->map(fromSensitivityA) - op->map(toSensitivityA) + c;
  return c2 > 0.0f ? c2 / (1.0f + c2) : c2;
}

void vlf_TiledDetector::registerShared(const ebs_Object& objectA) {
  for (ebs_ObjectRef* ref : {&scanTracerE, &localTracerE}) {
    ebs_Object* held = ref->get();
    // Empty references and other classes are passed over quietly here, so shared data can be set
    // before the tracers are; process is what insists on them.
    if (held != nullptr && held->is(vlf_TRACER_ID)) {
      dynamic_cast<vlf_Tracer&>(*held).registerShared(objectA);
    }
  }
}

void vlf_TiledDetector::clearShared(const ebs_Object& objectA) {
  for (ebs_ObjectRef* ref : {&scanTracerE, &localTracerE}) {
    ebs_Object* held = ref->get();
    if (held != nullptr && held->is(vlf_TRACER_ID)) {
      dynamic_cast<vlf_Tracer&>(*held).clearShared(objectA);
    }
  }
}

void vlf_TiledDetector::update() {
  if (!sharedDataE.empty()) registerShared(*sharedDataE.get());
}

float vlf_TiledDetector::globalDev(const vlf_Hit& hit1A, const vlf_Hit& hit2A) {
  // Element 9 is read as well: both hits must hold the ten elements of a
  // global hit.
  if (hit1A.vecE.size() < 10 || hit2A.vecE.size() < 10) {
    throw ert_Error("%s:\nincorrect vector size",
                    "float vlf_TiledDetector::globalDev( const vlf_Hit& hit1A, const "
                    "vlf_Hit& hit2A )");
  }
  const float* a = hit1A.vecE.arrPtrE;
  const float* b = hit2A.vecE.arrPtrE;
  const float dx = a[0] - b[0], dy = a[1] - b[1];
  const float ds = (a[2] - b[2]) * a[9];
  // The squared distance is divided by both scales, so it counts in units of their geometric mean:
  // 4 pixels apart at scale 2 each gives 16 / 4 = 4. The weighted scale difference is added. Pose
  // elements do not enter, so hits with different poses can share a cluster.
  return std::pow(2.0f, -(a[2] + b[2])) * (dx * dx + dy * dy) + ds * ds;
}

namespace {

// Indexed by position in writeData. Without padding and equals sign, each label must match its key
// in readData.
const char* const kTdLabels[19] = {
    "min distance =           ", "max distance =           ", "quadrants =              ",
    "scales per octave =      ", "tile size =              ", "min image size =         ",
    "scan tracer =            ", "local tracer =           ", "sensitivity =            ",
    "local logger =           ", "global logger =          ", "log2 scale to distance = ",
    "stage base =             ", "min stage =              ", "sens scl op =            ",
    "patch width =            ", "patch height =           ", "shared data =            ",
    "tiled method = "};

}  // namespace

esm_OutStream& vlf_TiledDetector::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, kTdLabels[0], minDistanceE);
  esm_writeAligned(outA, kTdLabels[1], maxDistanceE);
  esm_writeAligned(outA, kTdLabels[2], quadrantsE);
  esm_writeAligned(outA, kTdLabels[3], scalesPerOctaveE);
  esm_writeAligned(outA, kTdLabels[4], tileSizeE);
  esm_writeAligned(outA, kTdLabels[5], minImageSizeE);
  esm_writeAligned(outA, kTdLabels[6], scanTracerE);
  esm_writeAligned(outA, kTdLabels[7], localTracerE);
  esm_writeAligned(outA, kTdLabels[8], sensitivityE);
  esm_writeAligned(outA, kTdLabels[9], localLoggerE);
  esm_writeAligned(outA, kTdLabels[10], globalLoggerE);
  esm_writeAligned(outA, kTdLabels[11], log2ScaleToDistanceE);
  esm_writeAligned(outA, kTdLabels[12], stageBaseE);
  esm_writeAligned(outA, kTdLabels[13], minStageE);
  esm_writeAligned(outA, kTdLabels[14], sensSclOpE);
  esm_writeAligned(outA, kTdLabels[15], patchWidthE);
  esm_writeAligned(outA, kTdLabels[16], patchHeightE);
  esm_writeAligned(outA, kTdLabels[17], sharedDataE);
  esm_writeAligned(outA, kTdLabels[18], tiledMethodE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vlf_TiledDetector::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Read into a copy, so that a failure leaves the detector as it was.
  vlf_TiledDetector read(*this);
  // Text of any version carries labels and is read by key. Binary data before 1.03 is a bare
  // sequence, so the order of the reads below is fixed.
  if (inA.text() || version >= 103) {
    esm_readKeyedBlock(
        inA, {esm_key("min distance", read.minDistanceE),
              esm_key("max distance", read.maxDistanceE),
              esm_key("quadrants", read.quadrantsE),
              esm_key("scales per octave", read.scalesPerOctaveE),
              esm_key("tile size", read.tileSizeE),
              esm_key("min image size", read.minImageSizeE),
              esm_key("scan tracer", read.scanTracerE),
              esm_key("local tracer", read.localTracerE),
              esm_key("sensitivity", read.sensitivityE),
              esm_key("local logger", read.localLoggerE),
              esm_key("global logger", read.globalLoggerE),
              esm_key("log2 scale to distance", read.log2ScaleToDistanceE),
              esm_key("stage base", read.stageBaseE), esm_key("min stage", read.minStageE),
              esm_key("sens scl op", read.sensSclOpE),
              esm_key("patch width", read.patchWidthE),
              esm_key("patch height", read.patchHeightE),
              esm_key("shared data", read.sharedDataE),
              esm_key("tiled method", read.tiledMethodE)});
  } else {
    esm_readValue(inA, read.minDistanceE);
    esm_readValue(inA, read.maxDistanceE);
    esm_readValue(inA, read.quadrantsE);
    esm_readValue(inA, read.scalesPerOctaveE);
    esm_readValue(inA, read.tileSizeE);
    esm_readValue(inA, read.minImageSizeE);
    esm_readValue(inA, read.scanTracerE);
    esm_readValue(inA, read.localTracerE);
    esm_readValue(inA, read.sensitivityE);
    esm_readValue(inA, read.localLoggerE);
    esm_readValue(inA, read.globalLoggerE);
    esm_readValue(inA, read.log2ScaleToDistanceE);
    esm_readValue(inA, read.stageBaseE);
    esm_readValue(inA, read.minStageE);
    esm_readValue(inA, read.sensSclOpE);
    // Fields an old version lacks keep their present values: binary 1.01 has the patch size but no
    // shared data, and the tiled method is not read on this path at all.
    if (version >= 101) {
      esm_readValue(inA, read.patchWidthE);
      esm_readValue(inA, read.patchHeightE);
    }
    if (version >= 102) esm_readValue(inA, read.sharedDataE);
  }
  *this = read;  // hands the shared data to the tracers
  return inA;
}
