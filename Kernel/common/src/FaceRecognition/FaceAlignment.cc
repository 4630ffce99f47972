/*
 * Prepares face alignment for modules that scale their reference graph by a factor, and turns the
 * aligned face into a unit vector of jet magnitudes. The calls depend on each other through
 * members: prepare() sets refE, the inherited alignment fills imageE, extractJets() reads both
 * into jetArrE, and magnitudes() reads jetArrE. The two static helpers check types and throw
 * ert_Error on a mismatch.
 */
#include "Kernel/common/src/FaceRecognition/FaceAlignment.h"

#include <algorithm>

#include "Kernel/common/src/SimilarityMaps/ImageProjector.h"

namespace {

const ebs_BitField kAlignAllNodes(0xFFFFFFFFu);

}  // namespace

const egp_SpatialGraph& vfr_FaceAlignment::reference(const ebs_ObjectRef& refA,
                                                     const char* signatureA) {
  const ebs_Object* held = refA.get();
  // The null test must come first, as is() is called through the pointer.
  const auto* graph = held != nullptr && held->is(egp_SPATIAL_GRAPH_ID)
                          ? dynamic_cast<const egp_SpatialGraph*>(held)
                          : nullptr;
  if (graph == nullptr) {
    throw ert_Error("%s:\nno reference graph (the reference holds %s)", signatureA,
                    held == nullptr ? "nothing" : held->pid().nameE);
  }
  // No copy is made, so the result is usable only while the held object lives.
  return *graph;
}

const eim_ByteImage& vfr_FaceAlignment::byteImage(const eim_Image& imageA,
                                                  const char* signatureA) {
  const auto* image = imageA.is(eim_BYTE_IMAGE_ID)
                          ? dynamic_cast<const eim_ByteImage*>(&imageA)
                          : nullptr;
  if (image == nullptr) {
    throw ert_Error("%s:\nthe image is a '%s', not a byte image", signatureA,
                    imageA.pid().nameE);
  }
  return *image;
}

void vfr_FaceAlignment::prepare(const egp_SpatialGraph& referenceA, float scaleA,
                                bool centreA, int32 workWidthA,
                                const egp_SpatialGraph& landmarksA,
                                const char* signatureA) {
  // Checked before refE is touched, so a bad width leaves the previous reference in place.
  if (workWidthA < 1 || workWidthA > kMaxWorkWidth) {
    throw ert_Error("%s:\nwork width %i is outside [1, %i]", signatureA, workWidthA,
                    kMaxWorkWidth);
  }
  refE = referenceA;
  // Scaling about the graph's own centre changes its size but not its position.
  refE.scale(scaleA, refE.center(kAlignAllNodes), kAlignAllNodes);
  if (centreA) {
    const float c = static_cast<float>(workWidthA >> 1);
    center(c, c);
  }
  // Runs last, so when it throws, refE already holds the new graph.
  vfs_requireCommonNodes(refE, landmarksA, signatureA);
}

void vfr_FaceAlignment::extractJets(const egc_GaborParam& paramA) {
  cueImageE.init(imageE, paramA);
  cueImageE.extractCues(refE.clusterXY(kAlignAllNodes), jetArrE);
}

ets_FloatVec vfr_FaceAlignment::magnitudes(const ets_FloatVec& extraA) const {
  const int32 coefficients = jetArrE.arrE.size();
  ets_FloatVec v;
  v.size(coefficients + extraA.size(), false);
  // Only absE is taken, so the jets' phases do not enter the vector.
  for (int32 i = 0; i < coefficients; ++i) v[i] = jetArrE.arrE[i].absE;
  std::copy(extraA.arrPtrE, extraA.arrPtrE + extraA.size(), v.arrPtrE + coefficients);
  // Jets and extras share one norm: a magnitude 3 with an extra value 4 gives 0.6 and 0.8.
  return v.normalize();
}
