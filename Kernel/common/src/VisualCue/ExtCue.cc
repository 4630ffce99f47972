/*
 * Compares two external cues by handing their borrowed templates to evc_sim. Both pointers pass
 * through templateOf, which throws under the caller's signature, so a null never reaches evc_sim.
 * Storing writes just a version header, and reading leaves templatePtrE as it was.
 */
#include "Kernel/common/src/VisualCue/ExtCue.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/VisualCue/Functions.h"

const uint32* evc_ExtCue::templateOf(const evc_Cue& cueA,
                                     const char* signatureA) {
  const evc_ExtCue* ext =
      cueA.is(evc_EXT_CUE_ID) ? dynamic_cast<const evc_ExtCue*>(&cueA) : nullptr;
  if (ext == nullptr) {
    throw ert_Error("%s:\ncue is '%s' but must be evc_ExtCue", signatureA,
                    cueA.pid().nameE);
  }
  if (ext->templatePtrE == nullptr) {
    throw ert_Error("%s:\nthe external cue has no template", signatureA);
  }
  return ext->templatePtrE;
}

float evc_ExtCue::sim(const evc_Cue& cueA) const {
  static const char kSignature[] =
      "float evc_ExtCue::sim( const evc_Cue& cueA ) const";
  // C++ leaves the order of these two checks open; if both fail, either message may appear.
  return evc_sim(templateOf(*this, kSignature), templateOf(cueA, kSignature));
}

esm_OutStream& evc_ExtCue::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  return outA;
}

esm_InStream& evc_ExtCue::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  return inA;
}
