/*
 * Turns the raw hits of a window scan into detections and places a reference graph on a detection.
 * vlf_mergeHits clusters the hits and hands each large enough cluster to one callback that
 * averages it and another that refines it, work of the kind vlf_weightedAverage and
 * vlf_RollRefiner::refine do. A position is a window's corner plus its scale, so centres depend on
 * patch size times scale. The refiner overwrites its work images on each call, so one object must
 * not serve two threads at once.
 */
#include "Kernel/common/src/LocalFeature/DetectorCore.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/LocalFeature/AngleMap.h"
#include "Kernel/common/src/LocalFeature/Feature.h"
#include "Kernel/common/src/LocalFeature/Functions.h"
#include "Kernel/common/src/LocalFeature/Patch.h"
#include "Kernel/common/src/LocalFeature/Specs.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

namespace {

// An angle brought into [-180, 180].
float wrap180(float aA) {
  // One correction is enough for inputs within [-540, 540], which covers the difference of two
  // angles already in range: 190 becomes -170, and 180 stays.
  if (aA > 180.0f) return aA - 360.0f;
  if (aA < -180.0f) return aA + 360.0f;
  return aA;
}

}  // namespace

vde_DetInfo vlf_weightedAverage(const vde_DetInfoArr& hitsA, const ebs_IntArr& orderA,
                                int32 offsetA, int32 sizeA, const vlf_MergeLimits& limitsA,
                                const char* signatureA) {
  if (offsetA < 0 || sizeA < 0 || int64(offsetA) + sizeA > orderA.size()) {
    throw ert_Error("%s:\noffset + size out of range", signatureA);
  }
  const int32 pw = limitsA.patchWidthE, ph = limitsA.patchHeightE;
  // The strongest member (the first of equals); the first one when none
  // rises above the lowest float.
  int32 ref = -1;
  float bestAct = vlf_kLowestFloat;
  for (int32 k = offsetA; k < offsetA + sizeA; ++k) {
    const int32 h = orderA[k];
    if (h < 0 || h >= hitsA.size()) {
      throw ert_Error("%s:\nhit index %i out of range", signatureA, h);
    }
    if (hitsA[h].actE > bestAct) {
      bestAct = hitsA[h].actE;
      ref = h;
    }
  }
  if (ref < 0 && sizeA > 0) ref = orderA[offsetA];
  vde_DetInfo out;
  if (ref < 0) {
    out.ulsE = ets_Float3DVec(-float(pw) * 0.5f, -float(ph) * 0.5f, 1.0f);
    out.actE = 0;
    out.hitE = 0;
    return out;
  }
  const vde_DetInfo& r = hitsA[ref];
  const ets_Float2DVec rc = vlf_center(r, pw, ph);
  const float lnRef = std::log(r.ulsE.zE);
  float sw = 0, st = 0, sp = 0, sr = 0, ss = 0;
  ets_Float2DVec sc(0, 0);
  int32 hits = 0;
  std::map<int32, int32> channels;
  for (int32 k = offsetA; k < offsetA + sizeA; ++k) {
    const vde_DetInfo& h = hitsA[orderA[k]];
    // Rolls are averaged as offsets from the reference, so members on both sides of 180 do not
    // cancel: with the reference at 179 and a member at -179, dr is wrap180(-358) = 2, and equal
    // weights give 180, not 0.
    const float dr = wrap180(h.rollE - r.rollE);
    const ets_Float2DVec c = vlf_center(h, pw, ph);
    const double dx = double(c.xE) - rc.xE, dy = double(c.yE) - rc.yE;
    // Logs make the scale limit even both ways: double and half the reference scale both differ by
    // 0.693. The centre limit grows with the member's own scale, so centerDevE 0.2, width 100 and
    // scale 2 allow 40 pixels.
    if (std::fabs(dr) > limitsA.rollDevE ||
        std::fabs(std::log(h.ulsE.zE) - lnRef) > limitsA.logScaleDevE ||
        std::sqrt(dx * dx + dy * dy) > double(limitsA.centerDevE * float(pw) * h.ulsE.zE)) {
      continue;
    }
    const float w = h.actE;
    sw += w;
    st += w * h.tiltE;
    sp += w * h.panE;
    sr += w * dr;
    ss += w * std::log(h.ulsE.zE);
    sc += c * w;
    hits += h.hitE;
    ++channels[h.gdxE];
  }
  // A zero or negative weight sum gives inv 0 instead of a division: tilt and pan become 0 and the
  // roll stays at the reference's, while actE still takes the sum.
  const float inv = sw > 0 ? 1.0f / sw : 0.0f;
  out.tiltE = inv * st;
  out.panE = inv * sp;
  out.rollE = wrap180(r.rollE + inv * sr);
  // The mean of logs is the geometric mean, so scales 1 and 4 with equal weights give 2. The
  // corner is then the mean centre less half a patch at that scale: centre 100, width 64 and scale
  // 2 give 36.
  const float s = std::exp(inv * ss);
  const ets_Float2DVec pos = sc * inv - ets_Float2DVec(float(pw) * 0.5f, float(ph) * 0.5f) * s;
  out.ulsE = ets_Float3DVec(pos.xE, pos.yE, s);
  out.actE = sw;
  out.hitE = hits;
  int32 most = 0;
  for (const auto& c : channels) {
    if (c.second > most) {
      most = c.second;
      out.gdxE = c.first;
    }
  }
  return out;
}

vlf_Opinion vlf_RollRefiner::opinion(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                                     const ets_Float3DVec& ulsA, float rollA, int32 patchWidthA,
                                     int32 patchHeightA) {
  const int32 pw = patchWidthA, ph = patchHeightA;
  ets_Float2DAlt a;
  a.setIdentity();
  a.matE = ets_Float2DMat(ulsA.zE, 0, 0, ulsA.zE);
  a.vecE = ets_Float2DVec(ulsA.xE, ulsA.yE);
  ets_Float2DAlt r;
  r.setRotation(float(double(rollA) * 3.141592653589793 / 180.0),
                a * ets_Float2DVec(float(pw) * 0.5f, float(ph) * 0.5f));
  // The warp gets the inverse, image to patch, of scaling and shifting the patch and then turning
  // it about the window's centre.
  eim_filterWarpInterpolation(patchE, imageA, (r * a).inverted(), pw, ph, bufferE,
                              2.0f, false);
  vlf_Patch patch;
  patch.create(patchE, sumE, sqSumE);
  vlf_Opinion out;
  featureA.evaluate(patch, out);
  return out;
}

vde_DetInfo vlf_RollRefiner::refine(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                                    const vde_DetInfo& infoA, int32 patchWidthA,
                                    int32 patchHeightA) {
  const float step = float(featureA.specs().rollDevE * 0.4);
  double best = -3.40282347e38;
  float bestR = 0;
  for (int32 i = -2; i <= 2; ++i) {
    // With a roll deviation of 10 the step is 4, and the offsets tried are -8, -4, 0, 4 and 8.
    const float r = float(i) * step;
    const double c = opinion(imageA, featureA, infoA.ulsE, r, patchWidthA, patchHeightA).globalConfidence();
    if (c > best) {
      best = c;
      bestR = r;
    }
  }
  vde_DetInfo out(infoA);
  out.rollE = infoA.rollE + bestR;
  return out;
}

void vlf_placeGraph(const egp_SpatialGraph& refA, const vde_DetInfo& infoA, int32 patchWidthA,
                    int32 patchHeightA, egp_SpatialGraph& graphA) {
  const ebs_BitField all(egp_RawNode::kAllGroups);
  graphA = refA;
  const ets_Float3DMat m = infoA.poseMat(vde_EULER_CONVENTION_0);
  // The turn comes first because its centre is in patch units. Scaling about the origin and then
  // moving puts a patch x of 50 at 130 for scale 2 and corner 30.
  graphA.transform(m, ets_Float3DVec(float(patchWidthA) * 0.5f, float(patchHeightA) * 0.5f, 0),
                   all);
  graphA.scale(infoA.ulsE.zE, ets_Float3DVec(0, 0, 0), all);
  graphA.move(ets_Float3DVec(infoA.ulsE.xE, infoA.ulsE.yE, 0), all);
  graphA.principalMatE = m;
}

ets_IntRect vlf_scanRegion(const ets_IntRect& regionA, int32 widthA, int32 heightA) {
  if (int64(regionA.vecMaxE.xE - regionA.vecMinE.xE) * (regionA.vecMaxE.yE - regionA.vecMinE.yE) ==
      0) {
    return ets_IntRect(0, 0, 0, 0);
  }
  const auto clip = [](int32 vA, int32 maxA) { return std::min(std::max(vA, 0), maxA); };
  return ets_IntRect(clip(regionA.vecMinE.xE, widthA), clip(regionA.vecMinE.yE, heightA),
                     clip(regionA.vecMaxE.xE, widthA), clip(regionA.vecMaxE.yE, heightA));
}

int32 vlf_scanStep(int32 strideA) {
  // A stride below 1 would never move the window.
  if (strideA < 1) return 1;
  // Beyond any image side a stride finds no position either way; capped, the
  // row band of the scan stays in range.
  if (strideA > (1 << 20)) return 1 << 20;
  return strideA;
}

int32 vlf_mergeHits(
    const vde_DetInfoArr& hitsA, const vlf_MergeStep& stepA,
    const std::function<vde_DetInfo(const ebs_IntArr&, int32, int32)>& averageA,
    const std::function<vde_DetInfo(const vde_DetInfo&)>& refineA, vde_DetInfo& bestA,
    vde_DetInfoArr& infoArrA) {
  // The output is cleared before the hits are read, so infoArrA must not be the same array as
  // hitsA.
  infoArrA.size(0, false);
  ebs_IntArr order, sizes;
  const int32 clusters = hitsA.createClusters(stepA.overlapThrE, stepA.patchWidthE,
                                              stepA.patchHeightE, order, sizes);
  int32 offset = 0;
  for (int32 c = 0; c < clusters; ++c) {
    const int32 size = sizes[c];
    if (size >= stepA.minSizeE) {
      vde_DetInfo d = averageA(order, offset, size);
      // The corner is added before refining because refineA gets image coordinates; it also sees
      // the activity and angles before they are converted below.
      d.ulsE.xE += float(stepA.regionE.vecMinE.xE);
      d.ulsE.yE += float(stepA.regionE.vecMinE.yE);
      d = refineA(d);
      d.actE = float(vlf_logit(d.actE * 0.0001f));
      if (stepA.panMapE != nullptr) d.panE = stepA.panMapE->map(d.panE);
      if (stepA.tiltMapE != nullptr) d.tiltE = stepA.tiltMapE->map(d.tiltE);
      infoArrA.add(d);
    }
    // Skipped clusters advance the offset too: with sizes 3, 1, 4 and a minimum of 2, the third
    // cluster still starts at 4.
    offset += size;
  }
  // The returned count is at least 1, so a caller must look for activity -1 to see that nothing
  // was found.
  if (infoArrA.size() == 0) {
    bestA.actE = -1.0f;
    infoArrA.add(bestA);
  }
  return infoArrA.size();
}
