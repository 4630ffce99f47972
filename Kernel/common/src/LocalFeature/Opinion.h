#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_OPINION_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_OPINION_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"

// What the cascades concluded about a patch, added up over the cascades
// evaluated into it: the running activity, the stages passed and active,
// the status (0 passed every active stage, +1 accepted early, -1 rejected),
// the confidence margin, and a hit flag the detectors carry. Any two
// opinions compare equal. Stored form 1.00: "activity =   ", "stage =      ",
// "stages =     ", "status =     ", "confidence = ", "hit = ".
class vlf_Opinion : public ebs_Stored<vlf_Opinion, vlf_OPINION_ID> {
 public:
  static constexpr int32 kVersion = 100;
  float activityE = 0;
  uint32 stageE = 0;
  uint32 stagesE = 0;
  int32 statusE = 0;
  float confidenceE = 0;
  int32 hitE = 1;

  vlf_Opinion() {}
  vlf_Opinion(const vlf_Opinion& opinionA) : ert_RefCounter(), ebs_Stored() {
    operator=(opinionA);
  }
  explicit vlf_Opinion(const ebs_Object& objectA) { operator=(objectA); }
  using ebs_Stored::operator=;
  virtual vlf_Opinion& operator=(const vlf_Opinion& opinionA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vlf_OPINION_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  // n + 0.5 + 0.5 logit(0.001 confidence), n the active stages when the
  // patch was accepted early and the stages passed otherwise: the whole
  // part counts stages, the fraction grows with the margin.
  double globalConfidence() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_OPINION_H_
