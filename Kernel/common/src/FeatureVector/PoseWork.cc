/*
 * Brings a face into a pose-normalised frame and supplies what jets and patches are sampled with
 * there. normalizeReference has to run before each frontalWarp, because the warp fits refE to the
 * landmarks and then overwrites it with the fitted graph. facing and weighTwins read the fitE that
 * the warp leaves behind, so they come last. The free functions keep no state of their own. The
 * settings are written and read field by field in one fixed order.
 */
#include "Kernel/common/src/FeatureVector/PoseWork.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/FeatureVector/Functions.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

namespace {

const ebs_BitField kEveryNodeOfTheFrame(0xFFFFFFFFu);

// The side of a warped frame from its extent (rounded, halves to even);
// extents that are no number or beyond any face image are refused.
int32 frameSide(const char* sigA, float extentA) {
  // Written as a negated test so that a NaN, for which both comparisons are false, ends in the
  // error branch and never reaches the integer cast.
  if (!(extentA >= 0.0f && extentA <= 16384.0f)) {
    throw ert_RangeError("%s:\nwarped frame extent %g is out of range", sigA,
                         static_cast<double>(extentA));
  }
  return static_cast<int32>(std::nearbyint(extentA));
}

}  // namespace

const eim_ByteImage& vfv_checkInput(const char* sigA, const eim_Image& imageA,
                                    const ebs_ObjectRef& cueModelA,
                                    const vfv_CueModel*& modelA) {
  const eim_ByteImage* image =
      imageA.is(eim_BYTE_IMAGE_ID) ? dynamic_cast<const eim_ByteImage*>(&imageA)
                                   : nullptr;
  if (image == nullptr) throw ert_Error("%s:\nimageA must be eim_ByteImage", sigA);
  if (cueModelA.empty()) throw ert_Error("%s:\ncue model missing", sigA);
  // modelA is a plain pointer to the object cueModelA holds; no ownership passes to the caller. It
  // is null when the error below is thrown.
  modelA = dynamic_cast<const vfv_CueModel*>(cueModelA.get());
  if (modelA == nullptr) throw ert_Error("%s:\ninvalid cue model", sigA);
  return *image;
}

void vfv_PoseWork::normalizeReference(const char* sigA,
                                      const ebs_ObjectRef& refGraphA,
                                      float eyeDistanceA) {
  const ebs_Object* ref = refGraphA.get();
  if (ref == nullptr || dynamic_cast<const egp_RawGraph*>(ref) == nullptr) {
    throw ert_Error("%s:\nref graph is %s, not a graph", sigA,
                    ref == nullptr ? "empty" : ref->pid().nameE);
  }
  refE = *ref;
  // Centring comes first: the scaling below is about the origin, so the centre stays there. With
  // eyes 2 units apart and an eye distance of 50 the factor is 25.
  refE.move(ets_Float3DVec() - refE.center(kEveryNodeOfTheFrame), kEveryNodeOfTheFrame);
  refE.scale(eyeDistanceA / vfv_eyeDistance3D(refE), ets_Float3DVec(),
             kEveryNodeOfTheFrame);
}

void vfv_PoseWork::frontalWarp(const char* sigA, const eim_ByteImage& imageA,
                               const egp_SpatialGraph& graphA,
                               const vfv_CueModel& twinA, float borderA,
                               bool histA) {
  // The pose of the landmarks without its roll.
  const ets_Float3DAlt fit0 = egp_rigidAlt2DFit(refE, graphA);
  // The fitted matrix also carries the scale between reference and image. Dividing by the length
  // of its x row leaves the rotation: a row of length 0.8 gives the factor 1.25. A zero row is
  // left alone to avoid dividing by zero.
  ets_Float3DMat rotation = fit0.matE;
  const ets_Float3DVec row = rotation.xRow();
  const float s = std::sqrt(row * row);
  if (s > 0.0f) rotation *= 1.0f / s;
  // Angles are taken apart and put together with the same convention; with two different ones,
  // clearing zE would not remove just the roll.
  ets_Float3DVec angles = vde_poseVec(rotation, vde_EulerConvention(1));
  angles.zE = 0.0f;
  const ets_Float3DMat p = vde_poseMat(angles, vde_EulerConvention(1));
  // Reference and twin cues are turned by the same matrix on copies, so they share a frame while
  // refE stays unposed for the second fit.
  egp_SpatialGraph g1 = refE;
  egp_SpatialGraph g2 = twinA.spatialGraph();
  g1.transform(p, ets_Float3DVec(), kEveryNodeOfTheFrame);
  g2.transform(p, ets_Float3DVec(), kEveryNodeOfTheFrame);

  ets_FloatRect box = g2.boundingBoxXY(kEveryNodeOfTheFrame);
  box.vecMinE.xE -= borderA;
  box.vecMinE.yE -= borderA;
  box.vecMaxE.xE += borderA;
  box.vecMaxE.yE += borderA;
  // A negative border can turn the box inside out. Cues from -5 to 5 with border -8 give 3 to -3,
  // which becomes 3 to 3, a width of 0, instead of an extent that frameSide refuses.
  if (box.vecMaxE.xE < box.vecMinE.xE) box.vecMaxE.xE = box.vecMinE.xE;
  if (box.vecMaxE.yE < box.vecMinE.yE) box.vecMaxE.yE = box.vecMinE.yE;
  const int32 width = frameSide(sigA, box.vecMaxE.xE - box.vecMinE.xE);
  const int32 height = frameSide(sigA, box.vecMaxE.yE - box.vecMinE.yE);
  // Shifts the box's lower corner to pixel 0. For cues from x = -30 to 40 and border 10 the box is
  // -40 to 50, so the width is 90 and the shift 40.
  const ets_Float2DVec corner(-box.vecMinE.xE, -box.vecMinE.yE);
  g1.moveXY(corner, kEveryNodeOfTheFrame);

  const ets_Float2DAlt alt = egp_float2DAlt(graphA, g1, ets_RIGID_MIRROR);
  eim_filterWarp(faceE, imageA, alt, width, height, bufE, 3.0f, true, false);
  egp_SpatialGraph landmarks = graphA;
  landmarks.transformXY(alt, kEveryNodeOfTheFrame);
  // Fitted again, now to the warped landmarks, so fitE leads into the pixels of faceE, whereas
  // fit0 led into those of imageA. refE may be transformed only after this fit, and the residual
  // map needs the transformed nodes.
  fitE = egp_rigidAlt2DFit(refE, landmarks);
  refE.transform(fitE, kEveryNodeOfTheFrame);
  egp_rbfMap2D(refE, landmarks, rbfE, ets_RIGID_MIRROR, ege_RBF_LINEAR);
  if (histA) equaliserE.equalize(faceE);
}

void vfv_zeroMeanUnit(const eim_ByteImage& patchA, ets_FloatVec& vecA) {
  const int32 size = patchA.width() * patchA.height();
  vecA.size(size, false);
  double sum = 0.0;
  for (int32 i = 0; i < size; ++i) {
    vecA.arrPtrE[i] = patchA.arrPtrE[i];
    sum += patchA.arrPtrE[i];
  }
  // Example: the patch 1, 2, 3 has mean 2, becomes -1, 0, 1 and after normalize about -0.71, 0,
  // 0.71. For an empty patch the mean is a NaN, but no element takes it.
  const float mean = static_cast<float>(sum / size);
  for (int32 i = 0; i < size; ++i) vecA.arrPtrE[i] -= mean;
  vecA.normalize();
}

void vfv_surfaceFrame(const vfv_CueInfo& infoA, const ets_Float3DAlt& fitA,
                      const ets_VectorMap2D& mapA, float depthLimitA,
                      ets_Float2DMat& frameA, ets_Float2DVec& qA) {
  // The surface rotation acts first, then the pose fit. The third column of the product is where
  // the cue's z axis ends up; its angle to the viewing axis is what depthLimitA bounds.
  ets_Float3DMat m = fitA.matE * vfv_surfaceRotation(infoA.surfaceE);
  if (depthLimitA < 180.0f) {
    ets_Float3DVec w(m.m02E, m.m12E, m.m22E);
    const float len = std::sqrt(w * w);
    if (len > 0.0f) w *= 1.0f / len;
    // Rounding can push w.zE slightly past 1, where acos would return a NaN; the clamp prevents
    // that.
    const float a = std::acos(std::fmax(-1.0f, std::fmin(1.0f, w.zE)));
    const float limit = depthLimitA * static_cast<float>(M_PI / 180.0);
    // u is the cross product of the viewing axis and w, so a negative angle about it turns w back.
    // A tilt of 70 degrees with a limit of 45 is turned by -25.
    const ets_Float3DVec u(-w.yE, w.xE, 0.0f);
    const float uLength = std::sqrt(u * u);
    // A frame along the viewing axis has no axis to turn about; it stays.
    if (a > limit && uLength > 0.0f) {
      ets_Float3DMat turn;
      turn.setRotation(u * ((limit - a) / uLength));
      m = turn * m;
    }
  }
  frameA = ets_Float2DMat(m.m00E, m.m01E, m.m10E, m.m11E);
  // The position takes the full fit; the depth limit changes the frame alone.
  const ets_Float3DVec p = fitA * infoA.positionE;
  qA = mapA.map(ets_Float2DVec(p.xE, p.yE));
}

ets_Float3DVec vfv_PoseWork::facing(const vfv_CueInfo& infoA) const {
  // Dividing by the length removes the scale of the fit, so the twin weights do not depend on the
  // size of the face.
  ets_Float3DVec n = fitE.matE * infoA.surfaceE;
  const float len = std::sqrt(n * n);
  if (len > 0.0f) n *= 1.0f / len;
  return n;
}

void vfv_PoseWork::weighTwins(const vfv_CueInfo& aA, const vfv_CueInfo& bA,
                              float weightExpA, ets_FloatVec& vecAA,
                              ets_FloatVec& vecBA) const {
  // The cue with the smaller normal z gets the larger share. With weightExpA 1 and z values of -1
  // and 0 the weights are 2.718 and 1, hence shares of 0.73 and 0.27; equal z values give one half
  // each.
  const float wa = std::exp(-weightExpA * facing(aA).zE);
  const float wb = std::exp(-weightExpA * facing(bA).zE);
  vecAA *= wa / (wa + wb);
  vecBA *= wb / (wa + wb);
}

void vfv_FrontalSettings::writeSettings(esm_OutStream& outA, int32 widthA,
                                        const char* depthLabelA) const {
  esm_writeAligned(outA, vfr_label("ref graph", widthA).c_str(), refGraphE);
  esm_writeAligned(outA, vfr_label("eye distance", widthA).c_str(), eyeDistanceE);
  esm_writeAligned(outA, vfr_label("border", widthA).c_str(), borderE);
  esm_writeAligned(outA, vfr_label("cue model", widthA).c_str(), cueModelE);
  esm_writeAligned(outA, vfr_label("hist equalization", widthA).c_str(),
                   histEqualizationE);
  esm_writeAligned(outA, vfr_label(depthLabelA, widthA).c_str(), maxDepthAngleE);
  esm_writeAligned(outA, vfr_label("weight exp", widthA).c_str(), weightExpE);
  esm_writeAligned(outA, vfr_label("vector map", widthA).c_str(), vectorMapE);
}

// Labels and order have to match writeSettings, including the depth label the caller passes, so a
// change to one needs the same change in the other.
void vfv_FrontalSettings::readSettings(esm_InStream& inA, const char* depthLabelA) {
  esm_readField(inA, "ref graph", refGraphE);
  esm_readField(inA, "eye distance", eyeDistanceE);
  esm_readField(inA, "border", borderE);
  esm_readField(inA, "cue model", cueModelE);
  esm_readField(inA, "hist equalization", histEqualizationE);
  esm_readField(inA, depthLabelA, maxDepthAngleE);
  esm_readField(inA, "weight exp", weightExpE);
  esm_readField(inA, "vector map", vectorMapE);
}
