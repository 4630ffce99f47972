/*
 * Scores two cues where either may be a group of cues. sim opens one group at a time and calls
 * itself on the members until two single cues remain, which go to the sub relator or to the first
 * cue's own sim. On the way back each opened group's list of similarities is reduced to one number
 * by fold.
 */
#include "Kernel/common/src/FaceRecognition/GroupRelator.h"

#include <cfloat>
#include <cmath>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/GroupCue.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const char kGroupSimSig[] =
    "float vfr_GroupRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";

const vfr_GroupCue* asGroup(const evc_Cue& cueA) {
  return cueA.is(vfr_GROUP_CUE_ID) ? dynamic_cast<const vfr_GroupCue*>(&cueA) : nullptr;
}

// The member similarities folded by the sim type.
float fold(vfr_GroupSimType typeA, bool negSimHandlingA, const ebs_FloatArr& simsA) {
  const int32 n = simsA.size();
  switch (typeA) {
    // For 0.8, -0.2 and 0.4 the flag gives 1.2 / 2 = 0.6, while the plain mean is 1.0 / 3, about
    // 0.33. With the flag, -1 says that no member was left to average.
    case vfr_GS_AVG: {
      float s = 0.0f;
      int32 k = 0;
      for (int32 i = 0; i < n; ++i) {
        if (negSimHandlingA && simsA[i] < 0.0f) continue;
        s += simsA[i];
        ++k;
      }
      if (negSimHandlingA) return k > 0 ? s / float(k) : -1.0f;
      // A sum of 0 or less gives 0, which also keeps an empty list from dividing by 0.
      return s > 0.0f ? s / float(n) : 0.0f;
    }
    // Squaring drops the sign, so -0.5 counts as much as 0.5.
    case vfr_GS_RMS: {
      float q = 0.0f;
      for (int32 i = 0; i < n; ++i) q += simsA[i] * simsA[i];
      return q > 0.0f ? std::sqrt(q / float(n)) : 0.0f;
    }
    // Cubes keep their sign, so negative members pull the result down, and a sum not above 0 gives
    // 0. Two values of 0.5 sum to 0.25, and 0.125 to the power 0.3333 is about 0.5.
    case vfr_GS_RMC: {
      float m = 0.0f;
      for (int32 i = 0; i < n; ++i) m = float(double(m) + std::pow(double(simsA[i]), 3.0));
      return m > 0.0f ? float(std::pow(double(m) / double(n), 0.3333)) : 0.0f;
    }
    case vfr_GS_MAX: {
      if (n == 0) return 0.0f;
      // Starting from the lowest float lets a list of negative values return its negative maximum;
      // only the empty list gives 0.
      float best = -FLT_MAX;
      for (int32 i = 0; i < n; ++i) best = std::max(best, simsA[i]);
      return best;
    }
    case vfr_GS_MED:
      return simsA.median();
  }
  return 0.0f;
}

}  // namespace

vfr_GroupRelator& vfr_GroupRelator::operator=(const vfr_GroupRelator& relatorA) {
  if (this == &relatorA) return *this;
  evc_Relator::operator=(static_cast<const evc_Relator&>(relatorA));
  simTypeE = relatorA.simTypeE;
  subRelatorE = relatorA.subRelatorE;
  negSimHandlingE = relatorA.negSimHandlingE;
  return *this;
}

float vfr_GroupRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  const vfr_GroupCue* group1 = asGroup(cue1A);
  // The second cue is looked at only if the first is no group. Of two groups the first is opened
  // here and the second in the recursive calls.
  const vfr_GroupCue* group2 = group1 == nullptr ? asGroup(cue2A) : nullptr;
  if (group1 == nullptr && group2 == nullptr) {
    const ebs_Object* sub = subRelatorE.get();
    if (sub == nullptr) return cue1A.sim(cue2A);
    const evc_Relator* relator =
        sub->is(evc_RELATOR_ID) ? dynamic_cast<const evc_Relator*>(sub) : nullptr;
    if (relator == nullptr) {
      throw ert_Error("%s:\nsub relator (%s) is no relator", kGroupSimSig, sub->pid().nameE);
    }
    return relator->sim(cue1A, cue2A);
  }
  // Checked only once a group is involved, so two single cues still compare with any sim type.
  if (negSimHandlingE &&
      (simTypeE == vfr_GS_RMS || simTypeE == vfr_GS_RMC || simTypeE == vfr_GS_MED)) {
    throw ert_Error("%s:\n neg sim handling not implemented for %s", kGroupSimSig,
                    vfr_name(simTypeE));
  }
  const vfr_GroupCue& group = group1 != nullptr ? *group1 : *group2;
  ebs_FloatArr sims;
  sims.size(group.size(), false);
  for (int32 i = 0; i < group.size(); ++i) {
    // The cues keep their order, as a sub relator may not be symmetric. Two groups fold in two
    // stages, first over the second group's members, then over the first's. With the flag, an
    // inner mean of -1 is itself negative and so drops out of the outer mean.
    sims[i] = group1 != nullptr ? sim(group.cue(i), cue2A) : sim(cue1A, group.cue(i));
  }
  return fold(simTypeE, negSimHandlingE, sims);
}

esm_OutStream& vfr_GroupRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  if (outA.text()) outA.write("sim type = ");
  outA << simTypeE;
  if (outA.text()) esm_endl(outA);
  esm_writeAligned(outA, "neg sim handling = ", negSimHandlingE);
  esm_writeAligned(outA, "sub relator = ", subRelatorE);
  return outA;
}

esm_InStream& vfr_GroupRelator::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  vfr_GroupRelator read(*this);
  if (inA.text()) inA.check("sim type =");
  vfr_readChecked(inA, read.simTypeE);
  // The old field has to be consumed to reach the sub relator. Its value is dropped, and the flag
  // stays as this object had it.
  if (version == 100) {
    int32 subDim = 0;
    esm_readField(inA, "sub dim", subDim);
  } else if (version > 100) {
    esm_readField(inA, "neg sim handling", read.negSimHandlingE);
  }
  esm_readField(inA, "sub relator", read.subRelatorE);
  *this = read;
  return inA;
}
