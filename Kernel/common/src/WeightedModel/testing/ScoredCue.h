#ifndef KERNEL_COMMON_SRC_WEIGHTEDMODEL_TESTING_SCOREDCUE_H_
#define KERNEL_COMMON_SRC_WEIGHTEDMODEL_TESTING_SCOREDCUE_H_

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/VisualCue/IdCue.h"

// Test classes of the weighted-model module, in library 23 of the kernel
// branch (names "e23_"): an id cue with a quality score, compared by the
// clustering module's test relator (e24_MatrixRelator) through its id.
#define E23_CLASS_LIST(CLASS, ROW) \
  CLASS(e23_SCORED_CUE_ID, e23_ScoredCue, evc_IdCue)

// e23_init: once only, e24_init() and vmm_init(), then the registration.
EBS_DECLARE_CLASS_MODULE(e23, 23 << 12, E23_CLASS_LIST);

// An id cue whose score() is scoreE (-1, none, by default). Stored form:
// the id cue's, then "score".
class e23_ScoredCue
    : public ebs_Stored<e23_ScoredCue, e23_SCORED_CUE_ID, evc_IdCue> {
 public:
  float scoreE = -1.0f;

  e23_ScoredCue() {}
  e23_ScoredCue(int32 idA, float scoreA) : scoreE(scoreA) { idE = idA; }
  e23_ScoredCue(const e23_ScoredCue& cueA) : ert_RefCounter(), ebs_Stored() {
    operator=(cueA);
  }
  e23_ScoredCue& operator=(const e23_ScoredCue& cueA) {
    evc_IdCue::operator=(cueA);
    scoreE = cueA.scoreE;
    return *this;
  }
  using ebs_Stored::operator=;

  float score() const override { return scoreE; }
  void score(float scoreA) override { scoreE = scoreA; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_WEIGHTEDMODEL_TESTING_SCOREDCUE_H_
