#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_OPINION_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_OPINION_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/ColorDetector/ClassRegistry.h"

// What one evaluation of a patch concluded: the summed activity, the stages
// passed and evaluated, the status (-1 rejected, 0 passed every evaluated
// stage, 1 accepted early) and the confidence on the features' scale.
class vcf_Opinion : public ebs_Stored<vcf_Opinion, vcf_OPINION_ID> {
 public:
  static constexpr int32 kVersion = 100;
  float activityE = 0;
  uint32 stageE = 0;
  uint32 stagesE = 0;
  int32 statusE = 0;
  float confidenceE = 0;

  using ebs_Stored::operator=;

  // The state a channel array hands each evaluation: nothing passed yet,
  // rejected until a feature says otherwise.
  void reset();
  // 0.5 logit(0.001 confidence) + n + 0.5, n the stages evaluated when the
  // patch was accepted early, else the stages passed.
  float globalConfidence() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_OPINION_H_
