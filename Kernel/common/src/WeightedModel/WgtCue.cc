/*
 * Couples a template with its weight and hands the template out only after checking that the
 * reference holds a cue. Reading makes the same class check but lets an empty reference pass, so
 * cue must test on each call.
 */
#include "Kernel/common/src/WeightedModel/WgtCue.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

vmm_WgtCue::vmm_WgtCue(const evc_Cue& cueA, double weightA)
    : weightE(weightA) {
  cueRefE = cueA;
}

const evc_Cue& vmm_WgtCue::cue(const char* signatureA) const {
  const evc_Cue* cue = !cueRefE.empty() && cueRefE.get()->is(evc_CUE_ID)
                           ? dynamic_cast<const evc_Cue*>(cueRefE.get())
                           : nullptr;
  // An empty reference and an object of another class end in the same error, headed by the
  // caller's signature.
  if (cue == nullptr) throw ert_Error("%s:\nweighted cue holds no cue", signatureA);
  return *cue;
}

esm_OutStream& vmm_WgtCue::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "cue ref = ", cueRefE);
  esm_writeAligned(outA, "weight =  ", weightE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vmm_WgtCue::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  vmm_WgtCue read = *this;
  esm_readKeyedBlock(inA, {esm_key("cue ref", read.cueRefE),
                           esm_key("weight", read.weightE)});
  // Tested on the copy before it is assigned, so a refused object does not replace the current
  // template.
  if (!read.cueRefE.empty() && !read.cueRefE.get()->is(evc_CUE_ID)) {
    inA.parseError("cue ref holds '%s', which is no cue",
                   read.cueRefE.get()->pid().nameE);
  }
  *this = read;
  return inA;
}
