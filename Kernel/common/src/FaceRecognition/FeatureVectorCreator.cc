/*
 * Shared steps for turning a face image and its landmark graph into the input and output of a
 * feature vector. A vfr_FaceNorm carries the state: start() puts a scaled copy of the reference
 * graph in refE, center() places it, an align method fills imageE, and enhance() edits imageE
 * using the position of refE, so the calls must come in that order. vfr_JetSampling::normalize
 * runs that chain with the stored settings. vfr_finishVector handles the finished vector, and the
 * remaining functions serve reading, writing and node selection.
 */
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"

#include "Kernel/common/src/FaceRecognition/Functions.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Image/HistEqualization.h"
#include "Kernel/common/src/Image/ToneDownBckSpp.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/Polygon.h"

namespace {

// All 32 bits set; the graph operations below take it so that they act on the whole graph and not
// on one group.
const ebs_BitField kEveryNode(0xFFFFFFFFu);

}  // namespace

ebs_BitField vfr_nodeMask(int32 bitA) {
  // Must come before the range test, which would otherwise take -1 as a negative bit and select
  // nothing.
  if (bitA == -1) return kEveryNode;
  // A 32-bit group field has no bit outside 0 .. 31.
  if (bitA < 0 || bitA > 31) return ebs_BitField(0u);
  // The range test above keeps the shift below 32, where it is defined, and the unsigned 1 lets
  // bit 31 be set: 3 gives 0x8, 31 gives 0x80000000.
  return ebs_BitField(1u << bitA);
}

const eim_ByteImage& vfr_FaceNorm::start(const char* sigA,
                                         const eim_Image& imageA,
                                         const ebs_ObjectRef& refGraphA,
                                         float eyeDistanceA) {
  const eim_ByteImage* image =
      imageA.is(eim_BYTE_IMAGE_ID) ? dynamic_cast<const eim_ByteImage*>(&imageA)
                                   : nullptr;
  if (image == nullptr) throw ert_Error("%s:\nimageA must be eim_ByteImage", sigA);
  const egp_SpatialGraph* ref =
      dynamic_cast<const egp_SpatialGraph*>(refGraphA.get());
  // Null stands for both an empty reference and an object of another class; the message tells them
  // apart before touching the object.
  if (ref == nullptr) {
    throw ert_Error("%s:\nref graph is %s, not a spatial graph", sigA,
                    refGraphA.empty() ? "empty" : refGraphA.get()->pid().nameE);
  }
  const float d = vfr_eyeDistance(*ref);
  // -1 is the exact value that marks missing eye nodes, so it is compared without a tolerance.
  if (d == -1.0f) throw ert_Error("%s:\nreference graph has no eye nodes", sigA);
  // Eyes at one point give no scale (the factor would be infinite).
  if (!(d > 0.0f)) {
    // The negated comparison also brings a NaN distance here.
    throw ert_Error("%s:\nreference graph's eye nodes coincide", sigA);
  }
  // Scaling works on a copy, so the stored reference stays as it is and repeated calls do not
  // compound the factor.
  refE = *ref;
  // Eyes 50 apart with eyeDistanceA 100 give the factor 2, applied about the centroid.
  refE.scale(eyeDistanceA / d, refE.center(kEveryNode), kEveryNode);
  return *image;
}

void vfr_FaceNorm::center(float cxA, float cyA) {
  // The shift is target minus present centroid, in z too: a centroid at (10, 20, 5) sent to (64,
  // 64) moves by (54, 44, -5) and ends at z 0.
  refE.move(ets_Float3DVec(cxA, cyA, 0.0f) - refE.center(kEveryNode), kEveryNode);
}

void vfr_FaceNorm::alignAffine(const eim_ByteImage& imageA,
                               const egp_SpatialGraph& graphA, int32 wA,
                               int32 hA, bool bendA) {
  // The fit runs from input to reference coordinates, so refE must already be scaled and centred
  // for the work image.
  const ets_Float2DAlt alt = egp_float2DAlt(graphA, refE, ets_RIGID_MIRROR);
  imageE.warp(imageA, alt, wA, hA);
  if (!bendA) return;
  // The same transform as the image gets, so the nodes of graphE stay on their landmarks in
  // imageE.
  graphE = graphA;
  graphE.transformXY(alt, kEveryNode);
  // Source is refE and target graphE, both in work-image coordinates; applying the map to refE
  // then carries its nodes over to the face as it lies in imageE.
  egp_rbfMap2D(refE, graphE, rbfE, ets_RIGID_MIRROR, ege_RBF_LINEAR);
  refE.transformXY(rbfE, kEveryNode);
}

void vfr_FaceNorm::alignElastic(const eim_ByteImage& imageA,
                                const egp_SpatialGraph& graphA, int32 wA,
                                int32 hA) {
  // The direction is opposite to alignAffine: from the work image back to the input, which is what
  // an inverse warp needs to find the source of each output pixel.
  egp_rbfMap2D(refE, graphA, rbfE, ets_RIGID_MIRROR, ege_RBF_LINEAR);
  imageE.warpInverse(imageA, rbfE, wA, hA);
}

void vfr_FaceNorm::enhance(bool suppressA, bool histA) {
  // Suppression goes first, so the histogram below is taken from the toned-down image. The box can
  // hold corners outside the polygon, and those pixels count in it.
  if (suppressA) {
    eim_ToneDownBckSpp toneDown;
    toneDown.suppress(imageE, ets_IntPolygon(refE.boundingPolygonXY()));
  }
  if (histA) {
    eim_HistEqualization equaliser;
    equaliser.equalize(imageE, ets_IntRect(refE.boundingBoxXY(kEveryNode)));
  }
}

void vfr_finishVector(const char* sigA, bool normalizeA,
                      const ebs_ObjectRef& mapA, ets_FloatVec& vecA) {
  // Scaling precedes the map, so the map sees a unit-length vector; its result is not scaled again
  // and may have another length.
  if (normalizeA) vecA.normalize();
  if (mapA.empty()) return;
  const ets_VectorMap* map = dynamic_cast<const ets_VectorMap*>(mapA.get());
  if (map == nullptr) {
    throw ert_Error("%s:\nvector map '%s' is no ets_VectorMap", sigA,
                    mapA.get()->pid().nameE);
  }
  vecA = map->map(vecA);
}

void vfr_checkReadRefs(esm_InStream& inA, const char* sigA,
                       const ebs_ObjectRef& refGraphA,
                       const ebs_ObjectRef& vecMapA) {
  // Empty passes here, although start() later refuses an empty reference graph.
  if (!refGraphA.empty() &&
      dynamic_cast<const egp_SpatialGraph*>(refGraphA.get()) == nullptr) {
    inA.parseError("%s: the ref graph is a %s, not a spatial graph", sigA,
                   refGraphA.get()->pid().nameE);
  }
  if (!vecMapA.empty() &&
      dynamic_cast<const ets_VectorMap*>(vecMapA.get()) == nullptr) {
    inA.parseError("%s: the vector map is a %s, not a vector map", sigA,
                   vecMapA.get()->pid().nameE);
  }
}

std::string vfr_label(const char* labelA, int32 widthA) {
  std::string label = std::string(labelA) + " =";
  // "ref graph =" has 11 characters: width 14 adds 3 blanks, width 11 or less adds 1. Comparing
  // first keeps the unsigned subtraction from wrapping.
  label.append(label.size() < size_t(widthA) ? size_t(widthA) - label.size() : 1, ' ');
  return label;
}

void vfr_JetSampling::writeSampling(esm_OutStream& outA, int32 widthA) const {
  // Field order and label text must agree with readSampling.
  esm_writeAligned(outA, vfr_label("gabor param", widthA).c_str(), gaborParamE);
  esm_writeAligned(outA, vfr_label("ref graph", widthA).c_str(), refGraphE);
  esm_writeAligned(outA, vfr_label("filter bit", widthA).c_str(), filterBitE);
  esm_writeAligned(outA, vfr_label("mirror bit", widthA).c_str(), mirrorBitE);
  esm_writeAligned(outA, vfr_label("eye distance", widthA).c_str(), eyeDistanceE);
  esm_writeAligned(outA, vfr_label("work width", widthA).c_str(), workWidthE);
  esm_writeAligned(outA, vfr_label("background suppression", widthA).c_str(),
                   backgroundSuppressionE);
  esm_writeAligned(outA, vfr_label("hist equalization", widthA).c_str(),
                   histEqualizationE);
}

void vfr_JetSampling::readSampling(esm_InStream& inA, bool filterBitA,
                                   bool mirrorBitA, bool backgroundA) {
  esm_readField(inA, "gabor param", gaborParamE);
  esm_readField(inA, "ref graph", refGraphE);
  if (filterBitA) esm_readField(inA, "filter bit", filterBitE);
  if (mirrorBitA) esm_readField(inA, "mirror bit", mirrorBitE);
  esm_readField(inA, "eye distance", eyeDistanceE);
  esm_readField(inA, "work width", workWidthE);
  if (backgroundA) {
    esm_readField(inA, "background suppression", backgroundSuppressionE);
  }
  esm_readField(inA, "hist equalization", histEqualizationE);
}

void vfr_JetSampling::normalize(const char* sigA, const eim_Image& imageA,
                                const egp_SpatialGraph& graphA,
                                vfr_FaceNorm& normA) const {
  const eim_ByteImage& image = normA.start(sigA, imageA, refGraphE, eyeDistanceE);
  // Integer halving: widths 128 and 129 both give 64.
  const float c = static_cast<float>(workWidthE >> 1);
  normA.center(c, c);
  // Bending is on, so refE ends on the landmarks, where enhance() and the caller find it.
  normA.alignAffine(image, graphA, workWidthE, workWidthE, true);
  normA.enhance(backgroundSuppressionE, histEqualizationE);
}
