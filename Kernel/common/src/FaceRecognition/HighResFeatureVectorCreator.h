#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_HIGHRESFEATUREVECTORCREATOR_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_HIGHRESFEATUREVECTORCREATOR_H_

#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/GaborCue/FFT2D.h"
#include "Kernel/common/src/Image/FloatImage.h"

// Fine facial texture: around each node selected by patch bit, a patch of
// patch width pixels is cut from the face normalised by its landmarks
// (elastically with warp image, else affinely into a square image), its rim
// toned down to its mean and the patch normalised; the spectrum magnitudes
// of the upper half, weighted by their radius, within the ring f min <= f <
// f max (radians per pixel) form the patch's unit-length part of the
// vector. Then unit length and the vector map. The confidence is the
// logistic of the radial magnitude profile's cosine similarity to frq
// profile vec (1 without one). Patch pixels outside the work image are 0.
//
// Stored form 1.02: "ref graph = ", "eye distance = ", "patch width = ",
// "patch bit = ", "warp image = ", "f min = ", "f max = ", "normalize
// vector = ", "vector map = ", "frq profile vec = ", "conf fermi factor =
// ". 1.00 ends after the vector map; 1.01 adds the profile and the factor,
// 1.02 warp image. A patch width that is no power of two from 8 to 4096 is
// refused.
class vfr_HighResFeatureVectorCreator
    : public vfr_CreatorFrame<vfr_HighResFeatureVectorCreator,
                              vfr_HIGH_RES_FEATURE_VECTOR_CREATOR_ID> {
 public:
  static constexpr int32 kVersion = 102;
  ebs_ObjectRef refGraphE;
  float eyeDistanceE = 100.0f;
  int32 patchWidthE = 32;
  int32 patchBitE = 12;
  bool warpImageE = true;
  float fMinE = 0.5f;
  float fMaxE = 1.5f;
  ebs_ObjectRef vectorMapE;
  bool normalizeVectorE = true;
  ets_FloatVec frqProfileVecE;
  float confFermiFactorE = 1.0f;

  vfr_HighResFeatureVectorCreator() {}
  vfr_HighResFeatureVectorCreator(const vfr_HighResFeatureVectorCreator& creatorA)
      : ert_RefCounter(), vfr_CreatorFrame() {
    operator=(creatorA);
  }
  explicit vfr_HighResFeatureVectorCreator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vfr_HighResFeatureVectorCreator() override {}
  using vfr_CreatorFrame::operator=;
  virtual vfr_HighResFeatureVectorCreator& operator=(
      const vfr_HighResFeatureVectorCreator& creatorA);

  // The values one patch contributes: the spectrum bins of rows 0 .. h - 1
  // (h half the patch width) within the ring. A bad patch width throws.
  int32 patchVecSize() const;
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable vfr_FaceNorm normE;
  mutable eim_FloatImage patchE;
  mutable eim_FloatImage spectrumE;
  mutable egc_FFT2D fftE;
  mutable ets_FloatVec partE;
  mutable ebs_FloatArr profileSumE;
  mutable ebs_IntArr profileCountE;
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_HIGHRESFEATUREVECTORCREATOR_H_
