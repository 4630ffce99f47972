#ifndef KERNEL_COMMON_SRC_GENDERCLASSIFIER_RECTGENDERFEATURE_H_
#define KERNEL_COMMON_SRC_GENDERCLASSIFIER_RECTGENDERFEATURE_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/GenderClassifier/ClassRegistry.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"

// The integral-image feature in element 0 of the array, evaluated on the
// upright face window of the input image at the face's fitted scale (the
// reference graph in window coordinates fitted rigidly onto the landmarks),
// optionally on a cropped, histogram-equalised copy of the window with a
// border; logit(0.01 activity). A face smaller than the window (scale
// below 1) scores 0 without scanning.
//
// Stored form 1.01 (long version line; the bare one reads too): "feature
// arr", "patch width", "patch height", "scale step", "border width",
// "border height", "ref graph", "use subimage" (from 1.01).
class vgc_RectGenderFeature : public ebs_Stored<vgc_RectGenderFeature, vgc_RECT_GENDER_FEATURE_ID> {
 public:
  static const int32 kVersion = 101;

  ebs_ObjectArr featureArrE;
  int32 patchWidthE = 28;
  int32 patchHeightE = 28;
  float scaleStepE = 1.18921f;
  int32 borderWidthE = 2;
  int32 borderHeightE = 2;
  egp_SpatialGraph refGraphE;
  bool useSubimageE = false;

  vgc_RectGenderFeature() {}
  vgc_RectGenderFeature(const vgc_RectGenderFeature& featureA) : ert_RefCounter(), ebs_Stored() {
    operator=(featureA);
  }
  explicit vgc_RectGenderFeature(const ebs_Object& objectA) { operator=(objectA); }
  ~vgc_RectGenderFeature() override {}
  using ebs_Stored::operator=;
  virtual vgc_RectGenderFeature& operator=(const vgc_RectGenderFeature& featureA);
  void free() override {}

  float calculateGenderScore(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_GENDERCLASSIFIER_RECTGENDERFEATURE_H_
