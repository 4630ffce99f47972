#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SEQUENCE_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SEQUENCE_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/integral_image_detectors/Feature.h"

// A boosted cascade of features of one window size: the members' activities
// add up in order; stage k stops with a rejection when the sum is below
// rej[k] (tested first) and with an acceptance when it reaches acc[k]. With
// normalised output rejections land in [-1.5, -0.5), acceptances in
// [0.5, 1.5] and undecided sums in (-0.5, 0.5) through vpf_logit(sum) / 2.
// Either threshold array may be shorter than the member list.
//
// Stored form: bare version 1.00, "feature arr =  ", "acc thr arr =  ",
// "rej thr arr =  ", "patch width =  ", "patch height = ",
// "normalized output = ". Reading is all or nothing and takes only members
// that are features of the stored window size.
class vpf_Sequence
    : public ebs_Stored<vpf_Sequence, vpf_SEQUENCE_ID, vpf_Feature> {
 public:
  static const int32 kVersion = 100;

  ebs_ObjectArr featureArrE;
  ebs_FloatArr accThrArrE;
  ebs_FloatArr rejThrArrE;
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  bool normalizedOutputE = false;

  vpf_Sequence() {}
  vpf_Sequence(const vpf_Sequence& sequenceA) : ert_RefCounter(), ebs_Stored() {
    operator=(sequenceA);
  }
  explicit vpf_Sequence(const ebs_Object& objectA) { operator=(objectA); }
  ~vpf_Sequence() override {}

  using ebs_Stored::operator=;
  vpf_Feature& operator=(const vpf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  // Members cloned, arrays and sizes copied.
  virtual vpf_Sequence& operator=(const vpf_Sequence& sequenceA);

  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  using vpf_Feature::activity;
  float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                 float invDevA) const override;

  // Appends a clone; the first member sets the window size, a later one of
  // another size throws and nothing changes. Thresholds stay.
  void add(const vpf_Feature& featureA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SEQUENCE_H_
