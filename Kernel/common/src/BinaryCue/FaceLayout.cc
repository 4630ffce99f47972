/*
 * Fits a reference face graph to the landmarks of an image and cuts a normalised face image around
 * it. The landmark step and the rejection test work on the carrier; the layout methods work on
 * graphE in place, each starting from what the last one left. So start has to come first, and a
 * scaling counts for bend and patches when it is done before them.
 */
#include "Kernel/common/src/BinaryCue/FaceLayout.h"

#include "Kernel/common/src/FaceRecognition/Functions.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/processing_modules/Module.h"

namespace {

const ebs_BitField kLayoutAll(0xFFFFFFFFu);
// The largest face image made (2048 x 2048 pixels).
const float kMaxFacePixels = 4194304.0f;

}  // namespace

void vfh_runLandmarks(const ebs_ObjectRef& lmRefA, epi_CommonDCR& dcrA) {
  if (const auto* lm = dynamic_cast<const epi_Module*>(lmRefA.get())) {
    lm->in(dcrA);
    dcrA = lm->out();
  }
}

bool vfh_rejected(epi_CommonDCR& dcrA, float minConfidenceA, float minEyeDistanceA) {
  // A graph without eye nodes measures -1, so it falls below a minimum of 0 or more and is
  // rejected too.
  if ((minConfidenceA != -1.0f && minConfidenceA > dcrA.confidence()) ||
      (minEyeDistanceA != -1.0f &&
       minEyeDistanceA > vfr_eyeDistance(dcrA.spatialGraph(epi_MAIN_SPATIAL_GRAPH)))) {
    dcrA.remove(epi_MAIN_VISUAL_CUE);
    return true;
  }
  return false;
}

void vfh_checkFaceSize(const char* sigA, float bwA, float bhA) {
  // The test is negated so that NaN, which fails every comparison, also throws. The side limits
  // keep the later casts to int32 defined.
  if (!(bwA >= 0.0f && bwA < 65536.0f && bhA >= 0.0f && bhA < 65536.0f &&
        bwA * bhA <= kMaxFacePixels)) {
    throw ert_Error("%s:\nno face image of %g x %g pixels", sigA, bwA, bhA);
  }
}

void vfh_FaceLayout::start(const char* sigA, const ebs_ObjectRef& refGraphA) {
  const auto* reference = dynamic_cast<const egp_SpatialGraph*>(refGraphA.get());
  if (reference == nullptr) throw ert_Error("%s:\nno reference graph", sigA);
  graphE = *reference;
}

void vfh_FaceLayout::scaleToEyes(const char* sigA, float eyeDistanceA) {
  const float r = vfr_eyeDistance(graphE);
  if (r == -1.0f) throw ert_Error("%s:\nreference graph has no eye nodes", sigA);
  graphE.scale(eyeDistanceA / r, graphE.center(kLayoutAll), kLayoutAll);
}

ets_Float2DAlt vfh_FaceLayout::bend(const egp_SpatialGraph& landmarksA) {
  // The fit and the map both need G as it was before bending, so G's nodes move last. The returned
  // fit still holds afterwards, since the bent G lies in the frame the fit maps the image into.
  const ets_Float2DAlt a = egp_float2DAlt(landmarksA, graphE, ets_RIGID_MIRROR);
  egp_SpatialGraph moved = landmarksA;
  moved.transformXY(a, kLayoutAll);
  egp_rbfMap2D(graphE, moved, rbfE, ets_RIGID_MIRROR, ege_RBF_THIN_PLATE_SPLINE);
  graphE.transformXY(rbfE, kLayoutAll);
  return a;
}

ege_Cluster2D vfh_FaceLayout::patches(const char* sigA, const eim_Image& imageA,
                                      const egp_SpatialGraph& landmarksA, ebs_BitField maskA,
                                      int32 patchWidthA, bool warpA) {
  const int32 hw = patchWidthA >> 1;
  ets_FloatRect box = graphE.boundingBoxXY(maskA);
  box.vecMinE = box.vecMinE - ets_Float2DVec(static_cast<float>(hw), static_cast<float>(hw));
  box.vecMaxE = box.vecMaxE + ets_Float2DVec(static_cast<float>(hw), static_cast<float>(hw));
  // The widened box now starts at 0,0. With a patch width of 32 and nodes spanning 100 x 120, the
  // box is 132 x 152 and the outermost nodes lie 16 pixels inside it.
  graphE.move(ets_Float3DVec(-box.vecMinE.xE, -box.vecMinE.yE, 0.0f), kLayoutAll);
  const float bw = box.vecMaxE.xE - box.vecMinE.xE, bh = box.vecMaxE.yE - box.vecMinE.yE;
  vfh_checkFaceSize(sigA, bw, bh);
  const int32 w = static_cast<int32>(bw), h = static_cast<int32>(bh);
  if (warpA) {
    egp_rbfMap2D(graphE, landmarksA, rbfE, ets_RIGID_MIRROR, ege_RBF_LINEAR);
    faceE.warpInverse(imageA, rbfE, w, h);
  } else {
    // The second half patch centres G in the larger image (164 x 184 in the example above), which
    // leaves room for nodes that bending pushes outwards.
    graphE.move(ets_Float3DVec(static_cast<float>(hw), static_cast<float>(hw), 0.0f), kLayoutAll);
    const ets_Float2DAlt a = bend(landmarksA);
    faceE.warp(imageA, a, w + patchWidthA, h + patchWidthA);
  }
  return graphE.clusterXY(maskA);
}
