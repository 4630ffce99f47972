/*
 * Compares a scored cue by unwrapping it and leaving the work to the relator, and stores the inner
 * cue with its score. Both sides go through innerCue, which throws unless a cue is held.
 */
#include "Kernel/common/src/SdkPlugins/ScoredCue.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/VisualCue/Relator.h"

namespace {

const int32 kScoredCueVersionG = 100;
const char kScoredSimG[] =
    "float vcv_ScoredCue::sim( const evc_Cue& cueA, const evc_Relator& "
    "relatorA ) const";

// The inner template of a scored cue, checked to be a cue.
const evc_Cue& innerCue(const vcv_ScoredCue& cueA) {
  const ebs_Object* inner = cueA.cueRefE.get();
  if (inner == nullptr) throw ert_Error("%s:\nno template held", kScoredSimG);
  // The reference returned below refers to the held object, so it must not outlive what cueA
  // holds.
  const evc_Cue* cue = inner->is(evc_CUE_ID)
                           ? dynamic_cast<const evc_Cue*>(inner)
                           : nullptr;
  if (cue == nullptr) {
    throw ert_Error("%s:\nheld object %s is no template", kScoredSimG,
                    inner->pid().nameE);
  }
  return *cue;
}

}  // namespace

float vcv_ScoredCue::sim(const evc_Cue& cueA,
                         const evc_Relator& relatorA) const {
  const evc_Cue& mine = innerCue(*this);
  const vcv_ScoredCue* scored = as<vcv_ScoredCue>(cueA, vcv_SCORED_CUE_ID);
  // Takes off one layer per side; a plain cueA goes through unchanged. The score is not consulted.
  return relatorA.sim(mine, scored != nullptr ? innerCue(*scored) : cueA);
}

esm_OutStream& vcv_ScoredCue::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kScoredCueVersionG, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "cue ref = ", cueRefE);
  esm_writeAligned(outA, "score =   ", scoreE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vcv_ScoredCue::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kScoredCueVersionG, true);
  // Filled first and assigned last, so a failed read leaves the old cue and score in place.
  vcv_ScoredCue read(*this);
  esm_readKeyedBlock(inA, {esm_key("cue ref", read.cueRefE),
                           esm_key("score", read.scoreE)});
  operator=(read);
  return inA;
}
