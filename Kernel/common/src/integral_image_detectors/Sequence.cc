/*
 * Scores a window by running the stored features over it in order and adding up their results,
 * leaving the loop as soon as the running sum crosses a threshold of the current stage. add()
 * builds the member list and fixes the window size; the threshold arrays are filled separately and
 * matched to the members by index. writeData and readData handle the same fields in the same
 * order, and readData checks the members before its result replaces the object.
 */
#include "Kernel/common/src/integral_image_detectors/Sequence.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/integral_image_detectors/Functions.h"

vpf_Sequence& vpf_Sequence::operator=(const vpf_Sequence& sequenceA) {
  if (this == &sequenceA) return *this;
  featureArrE = sequenceA.featureArrE;
  accThrArrE = sequenceA.accThrArrE;
  rejThrArrE = sequenceA.rejThrArrE;
  patchWidthE = sequenceA.patchWidthE;
  patchHeightE = sequenceA.patchHeightE;
  normalizedOutputE = sequenceA.normalizedOutputE;
  return *this;
}

float vpf_Sequence::activity(const uint8* patchA, int32 imageWidthA, float avgA,
                             float invDevA) const {
  const int32 n = featureArrE.size();
  float sum = 0.0f;
  for (int32 k = 0; k < n; ++k) {
    const vpf_Feature& member =
        static_cast<const vpf_Feature&>(featureArrE.object(k));
    sum += member.activity(patchA, imageWidthA, avgA, invDevA);
    // A member past the end of rejThrArrE has no rejection test. The comparison is strict, so a
    // sum equal to the threshold goes on.
    if (k < rejThrArrE.size() && rejThrArrE[k] > sum) {
      if (!normalizedOutputE) return sum;
      // The exponent is negative, so exp lies between 0 and 1: a sum 1 below the threshold gives
      // 0.368 - 1.5 = -1.132, one just below it nears -0.5.
      return float(std::exp(sum - rejThrArrE[k])) - 1.0f - 0.5f;
    }
    if (k < accThrArrE.size() && sum >= accThrArrE[k]) {
      if (!normalizedOutputE) return sum;
      // A sum exactly at the threshold gives 1 - 1 + 0.5 = 0.5, one that exceeds it by 1 gives 1 -
      // 0.368 + 0.5 = 1.132.
      return 1.0f - float(std::exp(accThrArrE[k] - sum)) + 0.5f;
    }
  }
  // Reached when no stage decided. An empty sequence returns plain 0 in both modes.
  if (!normalizedOutputE || n == 0) return sum;
  return float(vpf_logit(sum) * 0.5);
}

void vpf_Sequence::add(const vpf_Feature& featureA) {
  // While the list is empty the size fields are overwritten, whatever they held before.
  if (featureArrE.size() == 0) {
    patchWidthE = featureA.patchWidth();
    patchHeightE = featureA.patchHeight();
  } else if (featureA.patchWidth() != patchWidthE ||
             featureA.patchHeight() != patchHeightE) {
    throw ert_Error("%s:\nincorrect patch size in featureA",
                    "void vpf_Sequence::add( const vpf_Feature& featureA )");
  }
  featureArrE.add(featureA);
}

esm_OutStream& vpf_Sequence::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "feature arr =  ", featureArrE);
  esm_writeAligned(outA, "acc thr arr =  ", accThrArrE);
  esm_writeAligned(outA, "rej thr arr =  ", rejThrArrE);
  esm_writeAligned(outA, "patch width =  ", patchWidthE);
  esm_writeAligned(outA, "patch height = ", patchHeightE);
  esm_writeAligned(outA, "normalized output = ", normalizedOutputE);
  return outA;
}

esm_InStream& vpf_Sequence::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Fields go into a local first, so an error thrown midway leaves this object as it was.
  vpf_Sequence read;
  esm_readField(inA, "feature arr", read.featureArrE);
  esm_readField(inA, "acc thr arr", read.accThrArrE);
  esm_readField(inA, "rej thr arr", read.rejThrArrE);
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "normalized output", read.normalizedOutputE);
  // Members score the caller's window of the sequence's size: each must be
  // a feature of exactly that size, or it would read past the window.
  for (int32 k = 0; k < read.featureArrE.size(); ++k) {
    const ebs_Object* member = read.featureArrE.objectPtr(k).ptr();
    const vpf_Feature* feature = member != nullptr && member->is(vpf_FEATURE_ID)
                                     ? dynamic_cast<const vpf_Feature*>(member)
                                     : nullptr;
    // A null member and one of another class both end here. parseError has to throw, as feature is
    // dereferenced next.
    if (feature == nullptr) {
      inA.parseError("%s:\nmember %i is no vpf_Feature",
                     "esm_InStream& vpf_Sequence::read( esm_InStream& inA )",
                     k);
    }
    if (feature->patchWidth() != read.patchWidthE ||
        feature->patchHeight() != read.patchHeightE) {
      inA.parseError(
          "%s:\nmember %i scores %i x %i windows, the sequence %i x %i",
          "esm_InStream& vpf_Sequence::read( esm_InStream& inA )", k,
          feature->patchWidth(), feature->patchHeight(), read.patchWidthE,
          read.patchHeightE);
    }
  }
  *this = read;
  return inA;
}
