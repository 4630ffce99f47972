#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_STAGES_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_STAGES_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/bit_image_detectors/Feature.h"

// What the cascade and the sequence share: stages of features with
// thresholds (and, for the sequence, weights), scored in order with early
// rejection. The stage arrays hold vbf_Feature objects only: add and read
// refuse anything else.

// The staged score over the first stageCountA stages: b starts at -n and
// takes each margin d = activity - threshold (times the weight when
// weightsA holds any); the first negative margin returns b / (2n) at once,
// passing every stage returns (b + n) / (2n). No stage scores 1. Too few
// thresholds or weights for the stages throw ert_RangeError.
float vbf_stagedActivity(const ebs_ObjectArr& featuresA,
                         const ebs_FloatArr& thresholdsA,
                         const ebs_FloatArr* weightsA, const uint32* patchA,
                         const char* signatureA);

// The first stage's patch size; throws without stages.
int32 vbf_stagePatchWidth(const ebs_ObjectArr& featuresA, const char* signatureA);
int32 vbf_stagePatchHeight(const ebs_ObjectArr& featuresA,
                           const char* signatureA);

// Appends a clone of the feature and its threshold; an object that is no
// vbf_Feature throws and changes nothing.
void vbf_addStage(ebs_ObjectArr& featuresA, ebs_FloatArr& thresholdsA,
                  const ebs_Object& featureA, float thresholdA,
                  const char* signatureA);

// The number of active stages: fewer keep the stages beyond in the
// allocation, so that setting the full count again restores them; more
// than the stages held throw ert_RangeError and change nothing.
void vbf_activeStages(ebs_ObjectArr& featuresA, int32 nA, const char* signatureA);

// After reading: every stage must be a feature and the thresholds (and
// weights, when any) must cover the stages; otherwise a parse error.
void vbf_checkStages(esm_InStream& inA, const ebs_ObjectArr& featuresA,
                     const ebs_FloatArr& thresholdsA,
                     const ebs_FloatArr* weightsA, const char* signatureA);

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_STAGES_H_
