/*
 * Estimates the light on a face by warping a copy of the stored mesh onto the graph, building a
 * textured model from the image and asking that model for its light. The measured reference
 * distance sets how coarsely the texture is sampled, and sizes that make this pointless end in a
 * fixed neutral vector. Reading fills a copy first, so a failed read leaves the estimator as it
 * was.
 */
#include "Kernel/common/src/FaceTopology/LightEstimator.h"

#include <algorithm>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceTopology/Model.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

const int32 kLightEstimatorVersionG = 100;

ets_FloatVec noEstimate() {
  ets_FloatVec v;
  v.size(4, false);
  v.init(0);
  v[3] = 1;
  return v;
}

}  // namespace

vtp_LightEstimator& vtp_LightEstimator::operator=(
    const vtp_LightEstimator& estimatorA) {
  // The copy constructor and readData both go through this operator, so a new field must be added
  // here too.
  if (this == &estimatorA) return *this;
  meshE = estimatorA.meshE;
  relativeE = estimatorA.relativeE;
  refDistanceE = estimatorA.refDistanceE;
  return *this;
}

ets_FloatVec vtp_LightEstimator::lightVec(const eim_Image& imageA,
                                          const egp_SpatialGraph& graphA) const {
  vtp_Mesh mesh;
  if (meshE.empty()) {
    // As the mesh's own conversion refuses what is no mesh.
    throw ert_Error(
        "ebs_Object& vtp_Mesh::operator=( const ebs_Object& objectA ) : "
        "cannot convert class 'NULL&' into 'vtp_Mesh&'");
  }
  // Assigning through the base reference selects the generic conversion. The mesh is a local copy,
  // so the warp below never touches the stored one.
  static_cast<ebs_Object&>(mesh) = *meshE.get();
  mesh.warpTo(graphA);
  const float d = refDistanceE.distance3D(graphA);
  // A reference value of 0 or below gives no usable sampling step.
  if (d <= 0 || double(d) > 10.0 * imageA.width() || !(refDistanceE.valueE > 0)) {
    return noEstimate();
  }
  // A face of distance 120 with reference value 40 is sampled at step 3; one of distance 20 would
  // give 0.5 and is held at 1.
  const double step = std::max(1.0, double(d) / refDistanceE.valueE);
  // A step beyond the image's larger side (a tiny reference value) leaves
  // no texture to sample, and would not fit an int32.
  if (step > std::max(imageA.width(), imageA.height())) return noEstimate();
  // The fraction is dropped, so a step of 2.9 samples at 2, finer rather than coarser than asked.
  const int32 downscale = static_cast<int32>(step);
  const vtp_Model model(mesh, imageA, false, downscale);
  return model.light(relativeE);
}

esm_OutStream& vtp_LightEstimator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kLightEstimatorVersionG, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "mesh =     ", meshE);
  esm_writeAligned(outA, "relative = ", relativeE);
  esm_writeAligned(outA, "ref distance = ", refDistanceE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vtp_LightEstimator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kLightEstimatorVersionG, true);
  vtp_LightEstimator read(*this);
  // The labels must match those in writeData, without padding and equals sign.
  esm_readKeyedBlock(inA, {esm_key("mesh", read.meshE),
                           esm_key("relative", read.relativeE),
                           esm_key("ref distance", read.refDistanceE)});
  *this = read;
  return inA;
}
