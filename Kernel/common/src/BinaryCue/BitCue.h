#ifndef KERNEL_COMMON_SRC_BINARYCUE_BITCUE_H_
#define KERNEL_COMMON_SRC_BINARYCUE_BITCUE_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/BinaryCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Cue.h"

// The signs of a float feature vector as bits (bit k of the cue is bit
// k mod 32 of word k / 32), compared by the fraction of equal bits. A
// float array (or vector) converts into one.
//
// Stored form: version 1.00, "size =    ", "bit arr = " (an ebs_IntArr).
class vfh_BitCue : public ebs_Stored<vfh_BitCue, vfh_BIT_CUE_ID, evc_Cue> {
 public:
  int32 sizeE = 0;
  ebs_IntArr bitArrE;

  vfh_BitCue() {}
  vfh_BitCue(const vfh_BitCue& cueA) : ert_RefCounter(), ebs_Stored() { operator=(cueA); }
  explicit vfh_BitCue(const ebs_Object& objectA) { operator=(objectA); }
  ~vfh_BitCue() override {}
  // A bit cue is copied, a float array made into one; anything else throws.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  virtual vfh_BitCue& operator=(const vfh_BitCue& cueA);
  void free() override;

  // Bit k set exactly when element k is greater than 0.
  void create(const ebs_FloatArr& arrA);
  // (n - differing bits) / n over the first ceil(n / 32) whole words, n the
  // smaller size; 0 for n = 0. The last word is masked to the n bits (a
  // longer cue's extra bits do not count), and a cue of another class is
  // refused.
  using evc_Cue::sim;
  float sim(const evc_Cue& cueA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_BINARYCUE_BITCUE_H_
