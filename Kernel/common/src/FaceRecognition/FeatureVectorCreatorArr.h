#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_FEATUREVECTORCREATORARR_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_FEATUREVECTORCREATORARR_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"

// Runs its member creators (any feature-vector creators) on one face and
// joins their vectors in array order, each optionally weighted by the
// confidence its creator returned; then unit length and the vector map.
// Returns the length-weighted mean of the confidences (0 for an empty
// vector). The output is presized to the previous call's length, so that
// repeated calls on faces of one kind do not grow it member by member.
//
// Stored form 1.01 (1.00 lacks weight by confidence): "arr = " and the
// object array, "weight by confidence = ", "normalize vector = ", "vector
// map = ". An element that is no feature-vector creator is refused.
class vfr_FeatureVectorCreatorArr
    : public vfr_CreatorFrame<vfr_FeatureVectorCreatorArr,
                              vfr_FEATURE_VECTOR_CREATOR_ARR_ID> {
 public:
  static constexpr int32 kVersion = 101;
  ebs_ObjectArr arrE;
  bool weightByConfidenceE = false;
  bool normalizeVectorE = true;
  ebs_ObjectRef vectorMapE;

  vfr_FeatureVectorCreatorArr() {}
  vfr_FeatureVectorCreatorArr(const vfr_FeatureVectorCreatorArr& creatorA)
      : ert_RefCounter(), vfr_CreatorFrame() {
    operator=(creatorA);
  }
  explicit vfr_FeatureVectorCreatorArr(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vfr_FeatureVectorCreatorArr() override {}
  using vfr_CreatorFrame::operator=;
  // The members (cloned), both flags and the map; not the remembered length.
  virtual vfr_FeatureVectorCreatorArr& operator=(
      const vfr_FeatureVectorCreatorArr& creatorA);

  // A member's error passes through with the parts joined so far in vecA.
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable ets_FloatVec partE;
  mutable int32 lastSizeE = 0;
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_FEATUREVECTORCREATORARR_H_
