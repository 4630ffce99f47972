/*
 * Implements stage handling on plain arrays, so that owners with and without weights can share it.
 * Features are type-checked on the way in, by vbf_addStage() or vbf_checkStages(), which is what
 * lets scoring cast them without a test. The feature array's size is the number of active stages;
 * the other arrays may be longer but not shorter.
 */
#include "Kernel/common/src/bit_image_detectors/Stages.h"

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"

namespace {

// The stages are checked to be features when they enter the array.
const vbf_Feature& stage(const ebs_ObjectArr& featuresA, int32 iA) {
  return static_cast<const vbf_Feature&>(*featuresA[iA].get());
}

const vbf_Feature& firstStage(const ebs_ObjectArr& featuresA,
                              const char* signatureA) {
  if (featuresA.size() == 0) {
    throw ert_Error("%s:\nno stages: the patch size is unknown", signatureA);
  }
  return stage(featuresA, 0);
}

}  // namespace

// Example with 3 unweighted stages: margins 0.2, 0.1 and 0.3 take b from -3 to -2.4 and give 0.6 /
// 6 = 0.1. Margins 0.2 and -0.5 stop at the second stage with b = -3.3 and give -3.3 / 6 = -0.55.
float vbf_stagedActivity(const ebs_ObjectArr& featuresA,
                         const ebs_FloatArr& thresholdsA,
                         const ebs_FloatArr* weightsA, const uint32* patchA,
                         const char* signatureA) {
  const int32 n = featuresA.size();
  if (n == 0) return 1.0f;
  const bool weighted = weightsA != nullptr && weightsA->size() > 0;
  // Surplus entries are accepted because vbf_activeStages() shortens the features alone.
  if (thresholdsA.size() < n || (weighted && weightsA->size() < n)) {
    throw ert_RangeError("%s:\n%i thresholds and %i weights for %i stages",
                         signatureA, thresholdsA.size(),
                         weighted ? weightsA->size() : 0, n);
  }
  const float count = float(n);
  float b = -count;
  for (int32 i = 0; i < n; ++i) {
    const float d = stage(featuresA, i).activity(patchA) - thresholdsA[i];
    b += weighted ? (*weightsA)[i] * d : d;
    // The sign test uses the plain margin, so a zero or negative weight cannot change which stage
    // rejects; b already includes this stage's weighted margin.
    if (d < 0) return b * 0.5f / count;
  }
  return (b + count) * 0.5f / count;
}

int32 vbf_stagePatchWidth(const ebs_ObjectArr& featuresA,
                          const char* signatureA) {
  return firstStage(featuresA, signatureA).patchWidth();
}

int32 vbf_stagePatchHeight(const ebs_ObjectArr& featuresA,
                           const char* signatureA) {
  return firstStage(featuresA, signatureA).patchHeight();
}

void vbf_addStage(ebs_ObjectArr& featuresA, ebs_FloatArr& thresholdsA,
                  const ebs_Object& featureA, float thresholdA,
                  const char* signatureA) {
  // Tested before either array is touched, so a refusal leaves them paired.
  if (!featureA.is(vbf_FEATURE_ID) ||
      dynamic_cast<const vbf_Feature*>(&featureA) == nullptr) {
    throw ert_Error("%s:\n'%s' is no vbf_Feature", signatureA,
                    featureA.pid().nameE);
  }
  vbf_add(featuresA, featureA);
  vbf_add(thresholdsA, thresholdA);
}

void vbf_activeStages(ebs_ObjectArr& featuresA, int32 nA,
                      const char* signatureA) {
  bool held = nA >= 0 && nA <= featuresA.allocatedSize();
  // Growing looks at the slots past the current size: with 6 active stages and nA = 8, slots 6 and
  // 7 must still hold objects. Shortening skips the loop.
  for (int32 i = featuresA.size(); held && i < nA; ++i) {
    held = !featuresA.arrPtrE[i].empty();
  }
  if (!held) {
    throw ert_RangeError("%s:\nnA = %i: the cascade holds fewer stages",
                         signatureA, nA);
  }
  // Shrinking is switched off before the size changes, so that the stages beyond nA stay
  // allocated.
  featuresA.shrink(false);
  featuresA.Arr::size(nA, true);
}

void vbf_checkStages(esm_InStream& inA, const ebs_ObjectArr& featuresA,
                     const ebs_FloatArr& thresholdsA,
                     const ebs_FloatArr* weightsA, const char* signatureA) {
  const int32 n = featuresA.size();
  for (int32 i = 0; i < n; ++i) {
    const ebs_Object* object = featuresA[i].get();
    // The null test comes first because the other two tests and the message need an object.
    if (object == nullptr || !object->is(vbf_FEATURE_ID) ||
        dynamic_cast<const vbf_Feature*>(object) == nullptr) {
      inA.parseError("%s:\nstage %i is '%s', not a vbf_Feature", signatureA, i,
                     object == nullptr ? "NULL" : object->pid().nameE);
    }
  }
  // The same length rule as in vbf_stagedActivity(), applied here so that bad data is reported at
  // reading and not at the first score.
  const bool weighted = weightsA != nullptr && weightsA->size() > 0;
  if (thresholdsA.size() < n || (weighted && weightsA->size() < n)) {
    inA.parseError("%s:\n%i thresholds and %i weights for %i stages",
                   signatureA, thresholdsA.size(),
                   weighted ? weightsA->size() : 0, n);
  }
}
