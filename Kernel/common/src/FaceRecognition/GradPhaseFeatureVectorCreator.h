#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_GRADPHASEFEATUREVECTORCREATOR_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_GRADPHASEFEATUREVECTORCREATOR_H_

#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/GaborCue/APhHomCueArr.h"
#include "Kernel/common/src/GaborCue/APhSpcCueImg.h"

// How the Gabor phase departs from a plane wave around each selected node:
// per level (a transform of its own), displacements points on a circle of
// radius wavelengths of that level about the node; for every circle point
// and direction the phase difference to the node (centre term) and, with
// triangles, to the previous circle point (triangle term), less the shift a
// plane wave of the kernel would make over that displacement, in radians.
// Mirrored nodes take the mirrored circle and directions. Layout from
// slowest: selected node, level, circle point, term, direction. Then the
// vector map (no normalisation). The Gabor parameters must be compact.
// Returns 1.
//
// Stored form 1.02: "gabor param = ", "ref graph = ", "filter bit = ",
// "mirror bit = ", "eye distance = ", "work width = ", "background
// suppression = ", "hist equalization = ", "radius = ", "displacements = ",
// "triangles = ", "vector map = ". 1.00 lacks background suppression and
// triangles; 1.01 adds triangles, 1.02 background suppression.
class vfr_GradPhaseFeatureVectorCreator
    : public vfr_CreatorFrame<vfr_GradPhaseFeatureVectorCreator,
                              vfr_GRAD_PHASE_FEATURE_VECTOR_CREATOR_ID>,
      public vfr_JetSampling {
 public:
  static constexpr int32 kVersion = 102;
  float radiusE = 0.0f;
  int32 displacementsE = 0;
  bool trianglesE = false;
  ebs_ObjectRef vectorMapE;

  vfr_GradPhaseFeatureVectorCreator() {}
  vfr_GradPhaseFeatureVectorCreator(
      const vfr_GradPhaseFeatureVectorCreator& creatorA)
      : ert_RefCounter(), vfr_CreatorFrame() {
    operator=(creatorA);
  }
  explicit vfr_GradPhaseFeatureVectorCreator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vfr_GradPhaseFeatureVectorCreator() override {}
  using vfr_CreatorFrame::operator=;
  virtual vfr_GradPhaseFeatureVectorCreator& operator=(
      const vfr_GradPhaseFeatureVectorCreator& creatorA);

  // The kernel count (levels times directions).
  int32 blockSize() const override { return gaborParamE.size(); }
  // A vector beyond int32 elements, a negative displacement count or a
  // circle radius that is not finite throws ert_RangeError.
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable vfr_FaceNorm normE;
  mutable egc_GaborParam levelParamE;
  mutable egc_APhSpcCueImg cueImageE;
  mutable egc_APhHomCueArr jetsE;
  mutable ege_Cluster2D pointsE;
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_GRADPHASEFEATUREVECTORCREATOR_H_
