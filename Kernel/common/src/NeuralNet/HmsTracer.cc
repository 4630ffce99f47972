/*
 * Reads each row of a network's output as a profile and turns the weighted centres into moves of a
 * way point. In evaluate the sample comes from cut and the values from the network; vin_rowReadOut
 * then gets the centres from vin_rowEstimate and applies them. Scratch vectors live on the way
 * point's own stack. The network in use is derived from netE, so update must follow a change of
 * netE; assignment, and with it reading, does this itself.
 */
#include "Kernel/common/src/NeuralNet/HmsTracer.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/LocalFeature/TiledDetector.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/Rect.h"

namespace {

const char kHmsEvaluateSig[] =
    "int32 vin_HmsTracer::evaluate( const eim_ByteImage& imageA, vlf_WayPoint& wayPointA ) "
    "const";
const char kHmsCreateSig[] =
    "vin_Image& vin_HmsTracer::createImage( const eim_ByteImage& imageA, const vlf_WayPoint& "
    "wayPointA, const vin_ImageSize& sizeA, vin_Image& outA ) const";

}  // namespace

// ---- read-out

double vin_rowEstimate(const ets_FloatVec& valuesA, int32 wA, int32 hA, float zeroActA,
                       float groundActA, ets_FloatVec& rowArrA) {
  rowArrA.size(hA, false);
  // Columns sit evenly on -1..+1: five of them at -1, -0.5, 0, 0.5 and 1. A single column sits at
  // 0, which also avoids dividing by zero.
  const double step = wA > 1 ? 2.0 / (wA - 1) : 0.0;
  double sum = 0.0;
  for (int32 r = 0; r < hA; ++r) {
    const float* v = valuesA.arrPtrE + int64(r) * wA;
    // The prior weight sits at position 0, adds nothing to swx and so pulls weak rows to the
    // middle: 0, 0, 0.5 with a prior of 0.1 gives 0.5 / 0.6, about 0.83, instead of 1.
    double sw = groundActA, swx = 0.0;
    double x = wA > 1 ? -1.0 : 0.0;
    for (int32 j = 0; j < wA; ++j, x += step) {
      const float w = std::max(0.0f, v[j] - zeroActA);
      sw += w;
      swx += x * w;
    }
    rowArrA[r] = sw > 0.0 ? static_cast<float>(swx * (1.0 / sw)) : static_cast<float>(swx);
    sum += sw;
  }
  return sum;
}

int32 vin_rowReadOut(const ets_FloatVec& valuesA, int32 wA, int32 hA, const vin_RowReadOut& setA,
                     const int32 (&rowsA)[6], bool relativeA, ets_FloatVec& rowArrA,
                     vlf_WayPoint& wayPointA, const char* sigA) {
  // Checked before the way point changes.
  for (const ets_FloatVec* perRow : {setA.diagE, setA.offsE}) {
    if (perRow->size() > 0 && perRow->size() < hA) {
      throw ert_Error("%s:\n%s has %i values for %i output rows", sigA,
                      perRow == setA.diagE ? "diag" : "offs", perRow->size(), hA);
    }
  }
  // Rows are indexed unchecked further down, so each entry is tested here; -1 passes as unused,
  // while -2 is refused.
  for (int32 k = 0; k < 6; ++k) {
    if (rowsA[k] != -1) vin_checkOutputIndex("net row idx arr entry", rowsA[k], hA, sigA);
  }
  const double s = vin_rowEstimate(valuesA, wA, hA, setA.zeroActE, setA.groundActE, rowArrA);
  // Factor before offset, so the offset is not scaled: 0.5 with diag 2 and offs 0.1 gives 1.1.
  if (setA.diagE->size() > 0) {
    for (int32 i = 0; i < hA; ++i) rowArrA[i] *= (*setA.diagE)[i];
  }
  if (setA.offsE->size() > 0) {
    for (int32 i = 0; i < hA; ++i) rowArrA[i] += (*setA.offsE)[i];
  }
  vlf_WayPoint& p = wayPointA;
  // Builds on the activity already in the way point, so calls in a row add up; the sum is taken in
  // double and rounded once.
  const float activity = static_cast<float>(double(setA.wpaSclE) * s + double(p.activityE));
  p.activityE = activity;
  // An activity equal to the threshold is rejected.
  const bool alive = activity > setA.rejThrE;
  p.statusE = alive ? 0 : -1;
  // A positive threshold adds a ratio, 2 over 0.5 giving 4; at zero or below the ratio would be
  // undefined or change sign, so 1 is added.
  p.confidenceE += setA.rejThrE > 0.0f ? activity / setA.rejThrE : 1.0f;
  // The rows are applied to a rejected point as well; the rejection shows in the status and the
  // stage count. One row may feed several values.
  for (int32 k = 0; k < 6; ++k) {
    if (rowsA[k] == -1) continue;
    const float e = rowArrA[rowsA[k]];
    switch (k) {
      case 0: p.posE.xE += e; break;
      case 1: p.posE.yE += e; break;
      case 2: p.lScaleE = relativeA ? p.lScaleE + e : e; break;
      case 3: p.rollE = relativeA ? p.rollE + e : e; break;
      case 4: p.panE = e; break;
      default: p.tiltE = e; break;
    }
  }
  if (alive) ++p.stageE;
  return p.statusE;
}

// ---- the tracer

vin_HmsTracer& vin_HmsTracer::operator=(const vin_HmsTracer& tracerA) {
  if (this == &tracerA) return *this;
  warpInputE = tracerA.warpInputE;
  netE = tracerA.netE;
  oneActE = tracerA.oneActE;
  zeroActE = tracerA.zeroActE;
  groundActE = tracerA.groundActE;
  wpaSclE = tracerA.wpaSclE;
  refGraphE = tracerA.refGraphE;
  specsE = tracerA.specsE;
  diagE = tracerA.diagE;
  offsE = tracerA.offsE;
  netRowIdxArrE = tracerA.netRowIdxArrE;
  rejThrE = tracerA.rejThrE;
  fAreaE = tracerA.fAreaE;
  filterWarpCoordAdjustE = tracerA.filterWarpCoordAdjustE;
  // The network in use is not copied: it is taken anew from netE, so a network held by name stays
  // unresolved until registerShared.
  update();
  return *this;
}

double vin_HmsTracer::estimate(const vin_Image& imageA, float zeroActA, float groundActA,
                               ets_FloatVec& rowArrA) {
  ets_FloatVec values;
  imageA.copyToVec(values);
  return vin_rowEstimate(values, imageA.widthE, imageA.heightE, zeroActA, groundActA, rowArrA);
}

double vin_HmsTracer::estimate(const vin_Int8Image& imageA, float zeroActA, float groundActA,
                               ets_FloatVec& rowArrA) {
  ets_FloatVec values;
  imageA.copyToVec(values);
  return vin_rowEstimate(values, imageA.widthE, imageA.heightE, zeroActA, groundActA, rowArrA);
}

template <class ImageT>
void vin_HmsTracer::cut(const eim_ByteImage& imageA, const vlf_WayPoint& wayPointA,
                        const vin_ImageSize& sizeA, ImageT& outA) const {
  typedef typename std::remove_reference<decltype(*outA.arrPtrE)>::type Value;
  Value* const kind = nullptr;
  const int32 w = sizeA.wE, h = sizeA.hE;
  const int32 cw = fAreaE.wE != 0 ? fAreaE.wE : w;
  const int32 ch = fAreaE.hE != 0 ? fAreaE.hE : h;
  if (w < 0 || h < 0 || cw < 0 || ch < 0) {
    throw ert_Error("%s:\nnegative sample (%i,%i) or f area (%i,%i)", kHmsCreateSig, w, h, cw, ch);
  }
  const bool cropped = cw != w || ch != h;
  // One factor rescales both directions.
  if (cropped && (cw == 0 || int64(ch) * w != int64(cw) * h)) {
    throw ert_Error("%s:\nf area (%i,%i) has another aspect ratio than the network input (%i,%i)",
                    kHmsCreateSig, cw, ch, w, h);
  }
  outA.size(w, h);
  Value* to = outA.arrPtrE;
  const ets_Float2DVec pos = wayPointA.posE;
  // Halves go to the even neighbour in the default rounding mode, so x = 23 with width 5 starts at
  // 20. The corners stay doubles until a range test has passed, as a far position would overflow
  // int32.
  const double left = std::nearbyint(double(pos.xE) - cw * 0.5);
  const double top = std::nearbyint(double(pos.yE) - ch * 0.5);
  if (!cropped && !warpInputE && left >= 0 && top >= 0 && left + w <= imageA.widthE &&
      top + h <= imageA.heightE) {
    const int32 l = static_cast<int32>(left), t = static_cast<int32>(top);
    for (int32 r = 0; r < h; ++r) {
      const uint8* from = imageA.arrPtrE + int64(t + r) * imageA.widthE + l;
      for (int32 c = 0; c < w; ++c) *to++ = vin_greyValue(from[c], kind);
    }
    return;
  }
  eim_ByteImage sample;
  const ets_Float2DVec centre(w * 0.5f, h * 0.5f);
  // An uncropped sample reaching over the border comes here with the unit matrix. It is a shift by
  // centre minus position, not rounded as in the direct copy.
  if (warpInputE || !cropped) {
    ets_Float2DMat m(1.0f, 0.0f, 0.0f, 1.0f);
    if (warpInputE) {
      const float f = static_cast<float>(double(w) / cw * std::pow(10.0, -double(wayPointA.lScaleE)));
      const float a = wayPointA.rollE * static_cast<float>(M_PI) / -180.0f;
      const float c = std::cos(a), s = std::sin(a);
      m = ets_Float2DMat(f * c, -f * s, f * s, f * c);
    }
    // The shift is chosen so that m * pos plus the shift is the centre of the sample.
    const ets_Float2DVec mPos = m * pos;
    eim_filterWarp(sample, imageA,
                   ets_Float2DAlt(ets_Float2DVec(centre.xE - mPos.xE, centre.yE - mPos.yE), m), w,
                   h, 2.0f, true, filterWarpCoordAdjustE);
  } else if (imageA.sizeE > 0) {
    const double limit = 1 << 30;
    // The negated test also catches a NaN position. With the corner under 2^30 and the crop at
    // most 2^26 pixels, l + cw and t + ch of a non-empty crop fit int32.
    if (!(std::fabs(left) < limit && std::fabs(top) < limit) ||
        int64(cw) * ch > (int64(1) << 26)) {
      throw ert_Error("%s:\ncrop (%g,%g) of (%i,%i) out of range", kHmsCreateSig, left, top, cw, ch);
    }
    const int32 l = static_cast<int32>(left), t = static_cast<int32>(top);
    eim_ByteImage section;
    section.copy(imageA, ets_IntRect(l, t, l + cw, t + ch));
    vlf_TiledDetector::scale(section, double(cw) / w, sample);
  }
  if (sample.widthE <= 0 || sample.heightE <= 0) {
    for (int32 i = 0; i < outA.sizeE; ++i) to[i] = vin_greyValue(128, kind);
    return;
  }
  // The rescale may round a side one pixel short: its last one repeats.
  for (int32 r = 0; r < h; ++r) {
    const uint8* from = sample.arrPtrE + int64(std::min(r, sample.heightE - 1)) * sample.widthE;
    for (int32 c = 0; c < w; ++c) *to++ = vin_greyValue(from[std::min(c, sample.widthE - 1)], kind);
  }
}

vin_Image& vin_HmsTracer::createImage(const eim_ByteImage& imageA, const vlf_WayPoint& wayPointA,
                                      const vin_ImageSize& sizeA, vin_Image& outA) const {
  cut(imageA, wayPointA, sizeA, outA);
  return outA;
}

vin_Int8Image& vin_HmsTracer::createImage(const eim_ByteImage& imageA,
                                          const vlf_WayPoint& wayPointA,
                                          const vin_ImageSize& sizeA, vin_Int8Image& outA) const {
  // cut writes bytes less 128, which this exponent reads as steps of 1 / 128: a pixel of 228
  // becomes 100 / 128.
  outA.expE = -7;
  cut(imageA, wayPointA, sizeA, outA);
  return outA;
}

int32 vin_HmsTracer::evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const {
  // Taken before values and so popped after it, in stack order, also when something below throws.
  vin_StackScratch<ets_FloatVec> rows(wayPointA.stackE, ets_FLOAT_VEC_ID);
  const ebs_Object* net = netInUse();
  if (net == nullptr) throw ert_Error("%s:\nmissing network", kHmsEvaluateSig);
  vin_StackScratch<ets_FloatVec> values(wayPointA.stackE, ets_FLOAT_VEC_ID);
  vin_netOutput(
      *net, wayPointA.stackE,
      [&](const vin_ImageSize& sizeA, auto& inA) { createImage(imageA, wayPointA, sizeA, inA); },
      values.get(), kHmsEvaluateSig);
  const vin_ImageSize r = net->is(vin_NET_ID) ? dynamic_cast<const vin_Net&>(*net).rArea()
                                              : dynamic_cast<const vin_Int8Net&>(*net).rArea();
  int32 rowsOf[6];
  // Missing entries count as -1 and entries past the sixth are ignored.
  for (int32 k = 0; k < 6; ++k) rowsOf[k] = k < netRowIdxArrE.size() ? netRowIdxArrE[k] : -1;
  const vin_RowReadOut set{zeroActE, groundActE, wpaSclE, rejThrE, &diagE, &offsE};
  // warpInputE also makes the read-out relative: a sample already scaled and turned shows what is
  // left to correct, an unwarped one the full value.
  return vin_rowReadOut(values.get(), r.wE, r.hE, set, rowsOf, warpInputE, rows.get(), wayPointA,
                        kHmsEvaluateSig);
}

esm_OutStream& vin_HmsTracer::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 102, true);
  // The order must match the binary branch of readData, which reads the values without labels.
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "warp input =      ", warpInputE);
  esm_writeAligned(outA, "net =             ", netE);
  esm_writeAligned(outA, "one act =         ", oneActE);
  esm_writeAligned(outA, "zero act =        ", zeroActE);
  esm_writeAligned(outA, "ground act =      ", groundActE);
  esm_writeAligned(outA, "wpa scl =         ", wpaSclE);
  esm_writeAligned(outA, "ref graph ref =   ", refGraphE);
  esm_writeAligned(outA, "specs ref =       ", specsE);
  esm_writeAligned(outA, "diag =            ", diagE);
  esm_writeAligned(outA, "offs =            ", offsE);
  esm_writeAligned(outA, "net row idx arr = ", netRowIdxArrE);
  esm_writeAligned(outA, "rej thr =         ", rejThrE);
  esm_writeAligned(outA, "f area =          ", fAreaE);
  esm_writeAligned(outA, "filter warp coord adjust = ", filterWarpCoordAdjustE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vin_HmsTracer::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), 102, true);
  // Reading goes into a copy, so a failure halfway leaves the tracer as it was; fields an older
  // binary lacks keep the tracer's present values.
  vin_HmsTracer r(*this);
  if (inA.text()) {
    esm_readKeyedBlock(
        inA, {esm_key("warp input", r.warpInputE), esm_key("net", r.netE),
              esm_key("one act", r.oneActE), esm_key("zero act", r.zeroActE),
              esm_key("ground act", r.groundActE), esm_key("wpa scl", r.wpaSclE),
              esm_key("ref graph ref", r.refGraphE), esm_key("specs ref", r.specsE),
              esm_key("diag", r.diagE), esm_key("offs", r.offsE),
              esm_key("net row idx arr", r.netRowIdxArrE), esm_key("rej thr", r.rejThrE),
              esm_key("f area", r.fAreaE),
              esm_key("filter warp coord adjust", r.filterWarpCoordAdjustE)});
  } else {
    esm_readValue(inA, r.warpInputE);
    esm_readValue(inA, r.netE);
    esm_readValue(inA, r.oneActE);
    esm_readValue(inA, r.zeroActE);
    esm_readValue(inA, r.groundActE);
    esm_readValue(inA, r.wpaSclE);
    esm_readValue(inA, r.refGraphE);
    esm_readValue(inA, r.specsE);
    esm_readValue(inA, r.diagE);
    esm_readValue(inA, r.offsE);
    esm_readValue(inA, r.netRowIdxArrE);
    esm_readValue(inA, r.rejThrE);
    if (version > 100) esm_readValue(inA, r.fAreaE);
    if (version >= 102) esm_readValue(inA, r.filterWarpCoordAdjustE);
  }
  operator=(r);
  return inA;
}
