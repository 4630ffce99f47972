#ifndef KERNEL_COMMON_SRC_SDKPLUGINS_SCOREDCUE_H_
#define KERNEL_COMMON_SRC_SDKPLUGINS_SCOREDCUE_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/SdkPlugins/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Cue.h"

// Any template with a score of its own: comparisons go to the inner
// template (the other side's inner template when it is a scored cue too),
// the score plays no part. Stored form 1.00: a keyed block with "cue ref"
// and "score". Comparing a scored cue without an inner template throws.
class vcv_ScoredCue
    : public ebs_Stored<vcv_ScoredCue, vcv_SCORED_CUE_ID, evc_Cue> {
 public:
  ebs_ObjectRef cueRefE;
  float scoreE = 0;

  vcv_ScoredCue() {}
  vcv_ScoredCue(const vcv_ScoredCue& cueA) : ert_RefCounter(), ebs_Stored() {
    operator=(cueA);
  }
  explicit vcv_ScoredCue(const ebs_Object& objectA) { operator=(objectA); }
  vcv_ScoredCue(const evc_Cue& cueA, float scoreA) : scoreE(scoreA) {
    cueRefE = cueA;
  }
  ~vcv_ScoredCue() override {}

  vcv_ScoredCue& operator=(const vcv_ScoredCue& cueA) {
    if (this == &cueA) return *this;
    cueRefE = cueA.cueRefE;
    scoreE = cueA.scoreE;
    return *this;
  }
  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  using ebs_Stored::operator=;
  void free() override {}

  float score() const override { return scoreE; }
  void score(float scoreA) override { scoreE = scoreA; }
  using evc_Cue::sim;
  float sim(const evc_Cue& cueA, const evc_Relator& relatorA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_SDKPLUGINS_SCOREDCUE_H_
