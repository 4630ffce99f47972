#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_DIRECTFEATUREVECTORCREATOR_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_DIRECTFEATUREVECTORCREATOR_H_

#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"

// The normalised face image itself as the feature vector: the face warped
// into a square work image of image width pixels (elastically when
// normalize landmarks is set, else affinely), its grey values in row order
// or, with separate symmetric halves, the left half-face then the right one
// mirrored (so that position k of both halves are mirror pixels), minus
// their mean; then unit length and the vector map. Returns 1.
//
// Stored form 1.01 (1.00 lacks separate symmetric halves): "ref graph =
// ", "eye distance = ", "image width = ", "normalize landmarks = ",
// "separate symmetric halves = ", "normalize vector = ", "vector map = ".
class vfr_DirectFeatureVectorCreator
    : public vfr_CreatorFrame<vfr_DirectFeatureVectorCreator,
                              vfr_DIRECT_FEATURE_VECTOR_CREATOR_ID> {
 public:
  static constexpr int32 kVersion = 101;
  ebs_ObjectRef refGraphE;
  float eyeDistanceE = 100.0f;
  int32 imageWidthE = 128;
  bool normalizeLandmarksE = false;
  bool separateSymmetricHalvesE = false;
  ebs_ObjectRef vectorMapE;
  bool normalizeVectorE = true;

  vfr_DirectFeatureVectorCreator() {}
  vfr_DirectFeatureVectorCreator(const vfr_DirectFeatureVectorCreator& creatorA)
      : ert_RefCounter(), vfr_CreatorFrame() {
    operator=(creatorA);
  }
  explicit vfr_DirectFeatureVectorCreator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vfr_DirectFeatureVectorCreator() override {}
  using vfr_CreatorFrame::operator=;
  virtual vfr_DirectFeatureVectorCreator& operator=(
      const vfr_DirectFeatureVectorCreator& creatorA);

  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable vfr_FaceNorm normE;
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_DIRECTFEATUREVECTORCREATOR_H_
