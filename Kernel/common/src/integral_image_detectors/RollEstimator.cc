/*
 * Finds a window's in-plane roll by scoring it with n features and their quarter-turned copies.
 * angleDeg() walks all 4n roll indices, has rollDeg() turn each into degrees and calls activity()
 * for those near the expected roll. Turned copies are built in the shared scratchE even though the
 * methods are const, so calls on one estimator must not overlap.
 */
#include "Kernel/common/src/integral_image_detectors/RollEstimator.h"

#include <cfloat>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/integral_image_detectors/Feature.h"

vpf_RollEstimator& vpf_RollEstimator::operator=(
    const vpf_RollEstimator& estimatorA) {
  if (this == &estimatorA) return *this;
  featureArrE = estimatorA.featureArrE;
  return *this;
}

float vpf_RollEstimator::rollDeg(int32 indexA) const {
  const int32 n = featureArrE.size();
  if (n <= 0) return 0.0f;
  const float step = float(90.0 / n);
  float roll = float(indexA) * step;
  // With n = 4 the step is 22.5, so index 8 becomes -180 and index 15 becomes -22.5.
  if (roll >= 180.0f) roll -= 360.0f;
  return roll;
}

float vpf_RollEstimator::activity(int32 indexA, const uint32* satA,
                                  int32 satWidthA, float invDevA) const {
  const int32 n = featureArrE.size();
  // Without features there is no roll to score (and no quarter to divide by).
  if (n <= 0 || indexA < 0) return 0.0f;
  // With n = 4, index 13 gives q = 3 and entry 1.
  const int32 q = indexA / n;
  if (q > 3) return 0.0f;
  const vpf_Feature& entry =
      static_cast<const vpf_Feature&>(featureArrE.object(indexA - q * n));
  if (q == 0) return entry.activity(satA, satWidthA, invDevA);
  if (scratchE.empty()) scratchE.create(featureArrE.object(0).pid());
  vpf_Feature& turned = static_cast<vpf_Feature&>(*scratchE.get());
  // Copying afresh each time keeps turns from adding up.
  turned = entry;
  if (q == 3) {
    turned.rotateLeft90();
  } else {
    for (int32 k = 0; k < q; ++k) turned.rotateRight90();
  }
  return turned.activity(satA, satWidthA, invDevA);
}

float vpf_RollEstimator::angleDeg(const uint32* satA, int32 satWidthA,
                                  float invDevA, float rollMidDegA,
                                  float rollRangeDegA, float* actA) const {
  const float half = 0.5f * rollRangeDegA;
  float best = -FLT_MAX;
  float result = 0.0f;
  const int32 rolls = 4 * featureArrE.size();
  for (int32 i = 0; i < rolls; ++i) {
    const float a = rollDeg(i);
    float d = std::fabs(a - rollMidDegA);
    // Rolls -170 and 170 differ by 340, which is 20 around the circle.
    if (d > 180.0f) d = 360.0f - d;
    // A range of 90 around 0 leaves out 45 itself; a NaN distance is skipped too.
    if (!(half > d)) continue;
    const float act = activity(i, satA, satWidthA, invDevA);
    if (act > best) {
      best = act;
      result = a;
    }
  }
  if (actA != nullptr) *actA = best;
  return result;
}

esm_OutStream& vpf_RollEstimator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  return esm_writeAligned(outA, "feature arr = ", featureArrE);
}

esm_InStream& vpf_RollEstimator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Reading into a local keeps featureArrE intact until the entries are checked; activity() casts
  // them without a check.
  ebs_ObjectArr read;
  esm_readField(inA, "feature arr", read);
  // Every entry is scored and turned as a feature.
  for (int32 k = 0; k < read.size(); ++k) {
    const ebs_Object* entry = read.objectPtr(k).ptr();
    if (entry == nullptr || !entry->is(vpf_FEATURE_ID)) {
      inA.parseError("%s:\nentry %i of the feature arr is no vpf_Feature",
                     "esm_InStream& vpf_RollEstimator::read( esm_InStream& "
                     "inA )",
                     k);
    }
  }
  featureArrE = read;
  return inA;
}
