#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_SIVCUE_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_SIVCUE_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Cue.h"

// A template of weighted sub-vectors (all cues, all float vectors or all
// compact vectors). Two templates of one id compare sub-vector by
// sub-vector; the weighted sum of the sub-vector similarities (this
// template's weights) goes through the logistic curve of this template's
// centre and steepness. It has no flat template. Any SIV template equals any
// other.
//
// Stored form: short version header 1.00, then "id", "vec arr", "thr arr",
// "wgt arr", "fermi center", "fermi factor", "status arr"; a template whose
// weights do not match its sub-vectors in number is refused.
class vfr_SivCue : public ebs_Stored<vfr_SivCue, vfr_SIV_CUE_ID, evc_Cue> {
 public:
  static const int32 kVersion = 100;

  int32 idE = 0;
  ebs_ObjectArr vecArrE;
  ebs_FloatArr thrArrE;  // stored and copied, not compared
  ebs_FloatArr wgtArrE;
  float fermiCenterE = 0.5f;
  float fermiFactorE = 4.0f;
  ebs_FloatArr statusArrE;  // stored and copied, not compared

  vfr_SivCue() {}
  vfr_SivCue(const vfr_SivCue& cueA) : ert_RefCounter(), ebs_Stored() { operator=(cueA); }
  explicit vfr_SivCue(const ebs_Object& objectA) { operator=(objectA); }
  ~vfr_SivCue() override {}

  using ebs_Stored::operator=;
  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  virtual vfr_SivCue& operator=(const vfr_SivCue& cueA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfr_SIV_CUE_ID);
  }
  void free() override {}

  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;
  // The similarities of the sub-vectors both templates have, unweighted;
  // 0 for sub-vectors of an unsupported class.
  void simArr(const evc_Cue& cueA, ebs_FloatArr& arrA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // The other template after the class and id checks.
  const vfr_SivCue& comparable(const evc_Cue& cueA, const char* signatureA) const;
  // Sub-vector iA of both templates compared.
  float subSim(const vfr_SivCue& otherA, int32 iA, const char* signatureA) const;
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_SIVCUE_H_
