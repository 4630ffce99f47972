#ifndef KERNEL_COMMON_SRC_BINARYCUE_BITVECARRCUE_H_
#define KERNEL_COMMON_SRC_BINARYCUE_BITVECARRCUE_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/BinaryCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Cue.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// The compact binary face template: equally long bit blocks (one per
// sampled feature, block size words apart), one weight per block and a
// Fermi map; two cues compare by the weighted sum of their blocks' equal
// bit fractions through the logistic map. Made from a SIV face template of
// bit cues; exported as a self-checking word array.
//
// Stored form: version 1.00, "size", "sub size", "block size", "fermi
// center", "fermi factor", "wgt arr", "data" (labels padded to 15).
class vfh_BitVecArrCue : public ebs_Stored<vfh_BitVecArrCue, vfh_BIT_VEC_ARR_CUE_ID, evc_Cue> {
 public:
  int32 sizeE = 0;
  int32 subSizeE = 0;
  int32 blockSizeE = 0;
  float fermiCenterE = 0.0f;
  float fermiFactorE = 0.0f;
  ebs_FloatArr wgtArrE;
  ebs_IntArr dataE;

  vfh_BitVecArrCue() {}
  vfh_BitVecArrCue(const vfh_BitVecArrCue& cueA) : ert_RefCounter(), ebs_Stored() {
    operator=(cueA);
  }
  explicit vfh_BitVecArrCue(const ebs_Object& objectA) { operator=(objectA); }
  ~vfh_BitVecArrCue() override {}
  // A cue of this class is copied, a SIV template of bit cues converted;
  // anything else throws, the cue unchanged.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  virtual vfh_BitVecArrCue& operator=(const vfh_BitVecArrCue& cueA);
  void free() override {}

  // (b - differing bits) / b of two blocks of b bits (whole words).
  static float sim(const uint32* block1A, const uint32* block2A, int32 bitsA);
  using evc_Cue::sim;
  float sim(const evc_Cue& cueA) const override;
  int32 exportArrSize() const override;
  // A buffer shorter than exportArrSize(), or a negative centre or factor
  // (which the template cannot hold), throws with nothing written.
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Compares two bit-vector-array cues, or their templates (checked field by
// field first; a template shorter than its blocks is refused).
class vfh_BitVecArrCueRelator
    : public ebs_Stored<vfh_BitVecArrCueRelator, vfh_BIT_VEC_ARR_CUE_RELATOR_ID, evc_Relator> {
 public:
  vfh_BitVecArrCueRelator() {}
  explicit vfh_BitVecArrCueRelator(const ebs_Object& objectA) { operator=(objectA); }
  ~vfh_BitVecArrCueRelator() override {}
  using ebs_Stored::operator=;
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfh_BIT_VEC_ARR_CUE_RELATOR_ID);
  }
  virtual vfh_BitVecArrCueRelator& operator=(const vfh_BitVecArrCueRelator&) { return *this; }
  void free() override {}
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  float sim(const uint32* arr1A, int32 size1A, const uint32* arr2A,
            int32 size2A) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_BINARYCUE_BITVECARRCUE_H_
