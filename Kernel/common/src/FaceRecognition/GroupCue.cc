/*
 * Holds several cues and lets them act as one. Comparison goes through cue, which checks a
 * member's type each time it is fetched, and keeps the best similarity found. Reading checks the
 * members before it replaces the old ones.
 */
#include "Kernel/common/src/FaceRecognition/GroupCue.h"

#include <algorithm>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

vfr_GroupCue& vfr_GroupCue::operator=(const vfr_GroupCue& cueA) {
  if (this == &cueA) return *this;
  evc_Cue::operator=(static_cast<const evc_Cue&>(cueA));
  cueArrE = cueA.cueArrE;
  return *this;
}

const evc_Cue& vfr_GroupCue::cue(int32 iA) const {
  checkIndex(iA, "const evc_Cue& vfr_GroupCue::cue( int32 indexA ) const");
  const ebs_Object* member = cueArrE[iA].get();
  const evc_Cue* c =
      member != nullptr && member->is(evc_CUE_ID) ? dynamic_cast<const evc_Cue*>(member) : nullptr;
  if (c == nullptr) {
    throw ert_Error("%s:\nmember %i is no cue",
                    "const evc_Cue& vfr_GroupCue::cue( int32 indexA ) const", iA);
  }
  return *c;
}

// Starting at 0 sets the lower bound and is also the answer for an empty group. Groups of 2 and 3
// members take 6 comparisons, and a member that is itself a group comes back here through its own
// sim.
float vfr_GroupCue::sim(const evc_Cue& cueA) const {
  float best = 0.0f;
  const vfr_GroupCue* other =
      cueA.is(vfr_GROUP_CUE_ID) ? dynamic_cast<const vfr_GroupCue*>(&cueA) : nullptr;
  for (int32 i = 0; i < size(); ++i) {
    if (other == nullptr) {
      best = std::max(best, cue(i).sim(cueA));
      continue;
    }
    for (int32 j = 0; j < other->size(); ++j) best = std::max(best, cue(i).sim(other->cue(j)));
  }
  return best;
}

esm_OutStream& vfr_GroupCue::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "cue arr = ", cueArrE);
  return outA;
}

esm_InStream& vfr_GroupCue::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  ebs_ObjectArr members;
  esm_readField(inA, "cue arr", members);
  // An empty slot is refused like a member of another class, and cueArrE is assigned only after
  // the whole loop.
  for (int32 i = 0; i < members.size(); ++i) {
    const ebs_Object* member = members[i].get();
    if (member == nullptr || !member->is(evc_CUE_ID)) {
      inA.parseError("esm_InStream& vfr_GroupCue::read( esm_InStream& inA ): member %i is no cue",
                     i);
    }
  }
  cueArrE = members;
  return inA;
}
