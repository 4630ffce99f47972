#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_CASCADE_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_CASCADE_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/bit_image_detectors/Feature.h"

// Features in stages, each with a threshold: a patch passing every stage
// scores half the mean margin (0 or more); one rejected at stage k scores
// (the margins of stages 0 .. k, minus n) / (2n), leaving at the first
// negative margin. Without stages the score is 1. size(n) runs a shortened
// cascade and size back to the full count restores it.
//
// Stored form (version 1.00): "feature arr = ", "thr arr =     " and
// "info = " (a block, free text); reading checks that the stages are
// features with a threshold each.
class vbf_Cascade : public ebs_Stored<vbf_Cascade, vbf_CASCADE_ID, vbf_Feature> {
 public:
  static const int32 kVersion = 100;

  ebs_ObjectArr featureArrE;
  ebs_FloatArr thrArrE;
  ebs_String infoE;

  vbf_Cascade() {}
  vbf_Cascade(const vbf_Cascade& cascadeA) : ert_RefCounter(), ebs_Stored() {
    operator=(cascadeA);
  }
  explicit vbf_Cascade(const ebs_Object& objectA) { operator=(objectA); }
  ~vbf_Cascade() override {}

  virtual vbf_Cascade& operator=(const vbf_Cascade& cascadeA);
  using ebs_Stored::operator=;

  int32 patchWidth() const override;
  int32 patchHeight() const override;
  float activity(const uint32* patchA) const override;

  // Appends a clone of a vbf_Feature (anything else throws) and its
  // threshold.
  void add(const ebs_Object& featureA, float thrA);
  // The number of active stages: fewer keep the stages beyond; more than
  // the stages held throw ert_RangeError.
  void size(int32 nA);
  int32 size() const { return featureArrE.size(); }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_CASCADE_H_
