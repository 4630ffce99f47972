#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_TESTING_TESTFEATURE_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_TESTING_TESTFEATURE_H_

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/bit_image_detectors/Feature.h"

// A feature made for tests, in library 25 of the kernel branch (names
// "e25_"), registered so cascades clone and read it.
#define E25_CLASS_LIST(CLASS, ROW)                       \
  CLASS(e25_TEST_FEATURE_ID, e25_TestFeature, vbf_Feature) \
  CLASS(e25_PATCH_FEATURE_ID, e25_PatchFeature, vbf_Feature)

// e25_init: once only, vbf_init(), then the registration.
EBS_DECLARE_CLASS_MODULE(e25, 25 << 12, E25_CLASS_LIST);

// Scores a fixed activity, or with countBitsE the share of set bits in its
// window; counts its calls (working state, neither stored nor copied).
class e25_TestFeature
    : public ebs_Stored<e25_TestFeature, e25_TEST_FEATURE_ID, vbf_Feature> {
 public:
  float activityE = 0;
  bool countBitsE = false;
  int32 widthE = 8;
  int32 heightE = 8;
  mutable int32 callsE = 0;

  e25_TestFeature() {}
  explicit e25_TestFeature(float activityA) : activityE(activityA) {}
  e25_TestFeature(const e25_TestFeature& featureA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(featureA);
  }
  e25_TestFeature& operator=(const e25_TestFeature& featureA) {
    activityE = featureA.activityE;
    countBitsE = featureA.countBitsE;
    widthE = featureA.widthE;
    heightE = featureA.heightE;
    return *this;
  }
  using ebs_Stored::operator=;

  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  float activity(const uint32* patchA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A template of one window's bits: scores 2 f - 1 for the share f of the
// window's bits that equal the template's, so 1 exactly on the window it was
// taken from. Stored: "width", "height", "words" (one per column).
class e25_PatchFeature
    : public ebs_Stored<e25_PatchFeature, e25_PATCH_FEATURE_ID, vbf_Feature> {
 public:
  int32 widthE = 1;
  int32 heightE = 1;
  ebs_IntArr wordsE;

  e25_PatchFeature() { wordsE.size(1, false); wordsE[0] = 0; }
  // The window's patch (widthA words).
  e25_PatchFeature(const uint32* patchA, int32 widthA, int32 heightA);
  e25_PatchFeature(const e25_PatchFeature& featureA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(featureA);
  }
  e25_PatchFeature& operator=(const e25_PatchFeature& featureA) {
    widthE = featureA.widthE;
    heightE = featureA.heightE;
    wordsE = featureA.wordsE;
    return *this;
  }
  using ebs_Stored::operator=;

  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  float activity(const uint32* patchA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_TESTING_TESTFEATURE_H_
