/*
 * Computes weighted jets straight from the image, without warping the face to a frontal view.
 * process() fits the reference graph twice: once in image pixels, to find the scale and the region
 * the cues reach, and again after that region has been cut out or shrunk, to sample in the new
 * pixels. Each jet is normalised, weighted by how far its cue faces the viewer and appended to
 * outE, which the vector map then finishes. The work members are mutable scratch shared by
 * successive calls, so calls on one object must not overlap.
 */
#include "Kernel/common/src/FeatureVector/CompactFvc.h"

#include <cfloat>
#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const char kCompactProcess[] =
    "float vfv_CompactFvc::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";
const ebs_BitField kEveryCompactNode(0xFFFFFFFFu);

// A region corner as an integer; regions beyond any image are refused.
int32 regionCorner(double vA) {
  // Written as a negated comparison so that NaN is refused too. The limit of 2^20 keeps the cast
  // and the later corner differences within int32.
  if (!(std::fabs(vA) <= 1048576.0)) {
    throw ert_RangeError("%s:\nthe cues' region reaches %g, beyond any image",
                         kCompactProcess, vA);
  }
  return static_cast<int32>(vA);
}

}  // namespace

vfv_CompactFvc& vfv_CompactFvc::operator=(const vfv_CompactFvc& creatorA) {
  if (this == &creatorA) return *this;
  // Settings only; the scratch members are left as they are, since process() fills them itself.
  refGraphE = creatorA.refGraphE;
  eyeDistanceE = creatorA.eyeDistanceE;
  scaleMarginE = creatorA.scaleMarginE;
  cueModelE = creatorA.cueModelE;
  symmetricE = creatorA.symmetricE;
  histEqualizationE = creatorA.histEqualizationE;
  maxDepthAngleE = creatorA.maxDepthAngleE;
  weightInfluenceE = creatorA.weightInfluenceE;
  vectorMapE = creatorA.vectorMapE;
  return *this;
}

int32 vfv_CompactFvc::vecSize(int32 iA) const {
  const vfv_CueModel* model = cueModel();
  if (model == nullptr) {
    throw ert_Error("int32 vfv_CompactFvc::vecSize( int32 iA ) const:\n%s",
                    cueModelE.empty() ? "cue model missing" : "invalid cue model");
  }
  const int64 n = model->vecSize(iA);
  // Doubled only while the result fits int32: 0x3fffffff gives 0x7ffffffe, and a larger count is
  // returned undoubled.
  return static_cast<int32>(symmetricE && n <= 0x3fffffff ? 2 * n : n);
}

int32 vfv_CompactFvc::shrinkFactor(float scaleA) const {
  // With scale 3.7 and margin 0.5 the factor is 3.2, rounded to 3. fmax() yields 1 for a NaN
  // scale, and the cap at 2^20 keeps the cast in range.
  const float f = std::fmax(1.0f, scaleA - scaleMarginE);
  return f < 1048576.0f ? static_cast<int32>(std::nearbyint(f)) : 1048576;
}

float vfv_CompactFvc::process(const eim_Image& imageA,
                              const egp_SpatialGraph& graphA,
                              ets_FloatVec& vecA) const {
  const vfv_CueModel* configured = nullptr;
  const eim_ByteImage& image =
      vfv_checkInput(kCompactProcess, imageA, cueModelE, configured);
  workE.gaborE.init();
  vfv_SymCueModel twin;
  twin.baseModelE.ptr(cueModelE.ptr());  // shared, not copied
  const vfv_CueModel& model = symmetricE ? twin : *configured;
  const int32 n = model.size();
  workE.normalizeReference(kCompactProcess, refGraphE, eyeDistanceE);

  const ets_Float3DAlt fit0 = egp_rigidAlt2DFit(workE.refE, graphA);
  const ets_Float2DAlt fit0xy = fit0.xy();
  // The determinant is an area ratio, so its root is the linear scale: 9 gives 3. The floor of
  // 0.01 keeps the root real for a mirrored or collapsed fit and the scale at 0.1 or more.
  const float s = std::sqrt(std::fmax(0.01f, fit0xy.matE.det()));
  // The region every cue's kernel reaches (none without cues).
  double minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
  vfv_CueInfo info;
  for (int32 i = 0; i < n; ++i) {
    model.getCueInfo(i, info);
    // effRadius() is in model units; s turns it into image pixels, matching p.
    const float r = info.effRadius() * s;
    const ets_Float2DVec p = fit0xy * ets_Float2DVec(info.positionE.xE, info.positionE.yE);
    minX = std::fmin(minX, p.xE - r);
    minY = std::fmin(minY, p.yE - r);
    maxX = std::fmax(maxX, p.xE + r);
    maxY = std::fmax(maxY, p.yE + r);
  }
  ets_IntRect rect(0, 0, 0, 0);
  // Without cues the bounds still hold +-FLT_MAX, which regionCorner() would refuse, so the empty
  // rectangle stays.
  if (n > 0) {
    rect = ets_IntRect(regionCorner(std::floor(minX)), regionCorner(std::floor(minY)),
                       regionCorner(std::ceil(maxX)), regionCorner(std::ceil(maxY)));
  }

  egp_SpatialGraph g = graphA;
  const int32 f = shrinkFactor(s);
  eim_ByteImage& face = workE.faceE;
  if (f == 1) {
    // Sides can reach 2^21, so their product needs 64 bits.
    const int64 area = int64(rect.vecMaxE.xE - rect.vecMinE.xE) *
                       int64(rect.vecMaxE.yE - rect.vecMinE.yE);
    // An unshrunk face lies mostly within its image: a region far larger
    // than the image (a degenerate fit or cues spread beyond any face) would
    // only copy and sample padding, at the cost of every jet.
    const int64 allowed = std::min(
        int64(1) << 26,
        std::max(int64(1) << 20, 4 * int64(image.widthE) * int64(image.heightE)));
    // A 640 x 480 image allows 4 x 307200 = 1228800 pixels; smaller images still get 2^20, and
    // none gets more than 2^26.
    if (area > allowed) {
      throw ert_RangeError("%s:\nthe cues' region of %lld pixels is beyond any face",
                           kCompactProcess, static_cast<long long>(area));
    }
    face.copy(image, rect);
    // The landmarks must follow the cut-out, whose pixel (0, 0) is the region's minimum corner.
    g.moveXY(ets_Float2DVec(-float(rect.vecMinE.xE), -float(rect.vecMinE.yE)),
             kEveryCompactNode);
  } else {
    // The block means read image pixels directly, so the region is clipped to the image first; one
    // wholly outside gives an empty face.
    const int32 x0 = std::max(rect.vecMinE.xE, 0), y0 = std::max(rect.vecMinE.yE, 0);
    const int32 x1 = std::min(rect.vecMaxE.xE, image.widthE);
    const int32 y1 = std::min(rect.vecMaxE.yE, image.heightE);
    // Incomplete blocks at the right and bottom are dropped: 103 columns at f = 4 give 25 blocks.
    const int32 w = std::max(0, x1 - x0) / f, h = std::max(0, y1 - y0) / f;
    face.size(w, h);
    rowSumE.size(w, false);
    const float norm = 1.0f / (static_cast<float>(f) * static_cast<float>(f));
    for (int32 y = 0; y < h; ++y) {
      for (int32 x = 0; x < w; ++x) rowSumE.arrPtrE[x] = 0;
      for (int32 dy = 0; dy < f; ++dy) {
        const uint8* row =
            image.arrPtrE + (y0 + int64(y) * f + dy) * image.widthE + x0;
        for (int32 x = 0; x < w; ++x) {
          int64 sum = 0;
          for (int32 dx = 0; dx < f; ++dx) sum += row[int64(x) * f + dx];
          // Gathers f rows of f pixels for each block. At f = 2, pixels 10, 11, 12 and 14 sum to
          // 47, and 47 x 0.25 = 11.75 is stored as 12.
          rowSumE.arrPtrE[x] += sum;
        }
      }
      for (int32 x = 0; x < w; ++x) {
        face.arrPtrE[static_cast<int64>(y) * w + x] = static_cast<uint8>(
            std::nearbyint(static_cast<float>(rowSumE.arrPtrE[x]) * norm));
      }
    }
    g.moveXY(ets_Float2DVec(-float(x0), -float(y0)), kEveryCompactNode);
    // Shifting comes first because x0 and y0 are in unshrunk pixels: x = 110 with x0 = 10 and f =
    // 4 becomes 25.
    g.scale(1.0f / static_cast<float>(f), ets_Float3DVec(), kEveryCompactNode);
  }
  // Fitted afresh against the moved graph, so fitE already contains the shift and the shrinking,
  // and the sampling below needs no correction for f.
  workE.fitE = egp_rigidAlt2DFit(workE.refE, g);
  // Puts the reference nodes at their fitted places, from which the map below leads to the actual
  // landmarks. It has to follow the fit, which needs the untransformed nodes.
  workE.refE.transform(workE.fitE, kEveryCompactNode);
  egp_rbfMap2D(workE.refE, g, workE.rbfE, ets_RIGID_MIRROR, ege_RBF_LINEAR);
  if (histEqualizationE) workE.equaliserE.equalize(face);

  const float c = static_cast<float>(std::cos(maxDepthAngleE * M_PI / 180.0));
  outE.size(model.vecSize(), false);
  int32 at = 0;
  for (int32 i = 0; i < n; ++i) {
    model.getCueInfo(i, info);
    info.getAbsGaborJet(face, workE.fitE, workE.rbfE, workE.gaborE, jetE);
    // Normalising after the weighting would cancel the weight.
    jetE.normalize();
    // The facing z is -1 for a cue turned straight at the viewer, so -z is the cosine. With a
    // maximum angle of 60 degrees c is 0.5: head-on gives d = 0.5, and 60 degrees or more gives 0.
    const float d = std::fmax(0.0f, -workE.facing(info).zE - c);
    // An influence of 0 leaves unit length; an influence of 0.5 with d = 0.5 scales by 0.5 + 0.25
    // = 0.75.
    jetE *= (1.0f - weightInfluenceE) + d * weightInfluenceE;
    // The second bound keeps the writes inside outE should the jets hold more values than
    // model.vecSize() announced.
    for (int32 k = 0; k < jetE.size() && at < outE.size(); ++k) {
      outE.arrPtrE[at++] = jetE.arrPtrE[k];
    }
  }
  vfr_finishVector(kCompactProcess, false, vectorMapE, outE);
  vecA = outE;
  return 1.0f;
}

esm_OutStream& vfv_CompactFvc::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  // The order of the fields is part of the stored form and must match readData().
  esm_writeAligned(outA, vfr_label("ref graph", 20).c_str(), refGraphE);
  esm_writeAligned(outA, vfr_label("eye distance", 20).c_str(), eyeDistanceE);
  esm_writeAligned(outA, vfr_label("scale margin", 20).c_str(), scaleMarginE);
  esm_writeAligned(outA, vfr_label("cue model", 20).c_str(), cueModelE);
  esm_writeAligned(outA, vfr_label("symmetric", 20).c_str(), symmetricE);
  esm_writeAligned(outA, vfr_label("hist equalization", 20).c_str(), histEqualizationE);
  esm_writeAligned(outA, vfr_label("max depth angle", 20).c_str(), maxDepthAngleE);
  esm_writeAligned(outA, vfr_label("weight influence", 20).c_str(), weightInfluenceE);
  esm_writeAligned(outA, vfr_label("vector map", 20).c_str(), vectorMapE);
  return outA;
}

esm_InStream& vfv_CompactFvc::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Fields are read into a copy and assigned at the end, so a read that throws leaves this object
  // as it was.
  vfv_CompactFvc read(*this);
  esm_readField(inA, "ref graph", read.refGraphE);
  esm_readField(inA, "eye distance", read.eyeDistanceE);
  esm_readField(inA, "scale margin", read.scaleMarginE);
  esm_readField(inA, "cue model", read.cueModelE);
  esm_readField(inA, "symmetric", read.symmetricE);
  esm_readField(inA, "hist equalization", read.histEqualizationE);
  esm_readField(inA, "max depth angle", read.maxDepthAngleE);
  // Form 1.00 lacks this field; the copy then keeps the value this object already had, 1 if it was
  // newly constructed.
  if (version >= 101) esm_readField(inA, "weight influence", read.weightInfluenceE);
  esm_readField(inA, "vector map", read.vectorMapE);
  *this = read;
  return inA;
}
