#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_TESTING_FAKEFEATURE_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_TESTING_FAKEFEATURE_H_

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/integral_image_detectors/Feature.h"

// A test feature of the integral-image module, registered in a library of
// its own (27, which no kernel module uses) so that sequences can clone and
// read it.
#define E27_CLASS_LIST(CLASS, ROW) \
  CLASS(e27_CORNER_FEATURE_ID, e27_CornerFeature, vpf_Feature)

EBS_DECLARE_CLASS_MODULE(e27, 27 << 12, E27_CLASS_LIST);

// Scores a widthE x heightE window by its normalised lower-right pixel:
// biasE + scaleE (p - avg) invDev.
class e27_CornerFeature
    : public ebs_Stored<e27_CornerFeature, e27_CORNER_FEATURE_ID, vpf_Feature> {
 public:
  int32 widthE = 4;
  int32 heightE = 4;
  float scaleE = 1.0f;
  float biasE = 0.0f;

  e27_CornerFeature() {}
  e27_CornerFeature(int32 widthA, int32 heightA, float scaleA, float biasA)
      : widthE(widthA), heightE(heightA), scaleE(scaleA), biasE(biasA) {}
  using ebs_Stored::operator=;
  vpf_Feature& operator=(const vpf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  using vpf_Feature::activity;
  float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                 float invDevA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_TESTING_FAKEFEATURE_H_
