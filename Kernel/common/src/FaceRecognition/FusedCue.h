#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_FUSEDCUE_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_FUSEDCUE_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Cue.h"

// Several templates of one face acting as one, position i holding the
// template of converter i. Its similarity to another fused cue is the plain
// mean of the positions both have (0 for none). Flat template: word 0 the
// bytes, word 1 the class id, word 2 zero, word 3 the number of
// sub-templates, word 4 the check word (all words sum to 0xFFFFFFFF), then
// the sub-templates back to back. Any fused cue equals any other.
//
// Stored form: short version header 1.00, then "cue arr"; every element
// must be a cue.
class vfr_FusedCue : public ebs_Stored<vfr_FusedCue, vfr_FUSED_CUE_ID, evc_Cue> {
 public:
  static const int32 kVersion = 100;
  static const int32 kHeaderWords = 5;

  ebs_ObjectArr cueArrE;

  vfr_FusedCue() {}
  vfr_FusedCue(const vfr_FusedCue& cueA) : ert_RefCounter(), ebs_Stored() { operator=(cueA); }
  explicit vfr_FusedCue(const ebs_Object& objectA) { operator=(objectA); }
  ~vfr_FusedCue() override {}

  using ebs_Stored::operator=;
  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  virtual vfr_FusedCue& operator=(const vfr_FusedCue& cueA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfr_FUSED_CUE_ID);
  }
  void free() override { cueArrE.free(); }
  void collectivate() override { cueArrE.collectivate(); }

  // Sub-cue iA (a member that is no cue throws).
  const evc_Cue& cue(int32 iA) const;
  int32 exportArrSize() const override;
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_FUSEDCUE_H_
