#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_SEQUENCE_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_SEQUENCE_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/StringList.h"
#include "Kernel/common/src/bit_image_detectors/Feature.h"

// A cascade whose stage margins count with weights (every weight 1 while
// the weight array is empty); a stage still rejects on its unweighted
// negative margin, and the divisor stays the stage count.
//
// Stored form (version 1.01): "feature arr = ", "thr arr =     ",
// "wgt arr =     ", "info list = " (a block); version 1.00 has no weights,
// which then keep their values.
class vbf_Sequence
    : public ebs_Stored<vbf_Sequence, vbf_SEQUENCE_ID, vbf_Feature> {
 public:
  static const int32 kVersion = 101;

  ebs_ObjectArr featureArrE;
  ebs_FloatArr thrArrE;
  ebs_FloatArr wgtArrE;
  ebs_StringList infoListE;

  vbf_Sequence() {}
  vbf_Sequence(const vbf_Sequence& sequenceA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(sequenceA);
  }
  explicit vbf_Sequence(const ebs_Object& objectA) { operator=(objectA); }
  ~vbf_Sequence() override {}

  virtual vbf_Sequence& operator=(const vbf_Sequence& sequenceA);
  using ebs_Stored::operator=;

  int32 patchWidth() const override;
  int32 patchHeight() const override;
  float activity(const uint32* patchA) const override;

  // Appends a clone of a vbf_Feature and its threshold; the weights stay.
  void add(const ebs_Object& featureA, float thrA);
  int32 size() const { return featureArrE.size(); }
  // The number of active stages, as the cascade's (the coarse scan pass
  // shortens either).
  void size(int32 nA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_SEQUENCE_H_
