/*
 * Routes similarity, image stamps and consistency checks of external cues to whatever the caller
 * has plugged in. For cues, a function comes first, then a wrapped relator, then the cues' own
 * sim. Without a relator the stamp falls back to 0, while the consistency check throws.
 */
#include "Kernel/common/src/VisualCue/ExtRelator.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"

float evc_ExtRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  static const char kSignature[] =
      "float evc_ExtRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A "
      ") const";
  // Both templates are fetched before a path is chosen, so unsuitable cues are refused whichever
  // path is set.
  const uint32* t1 = evc_ExtCue::templateOf(cue1A, kSignature);
  const uint32* t2 = evc_ExtCue::templateOf(cue2A, kSignature);
  if (simFunctionE != nullptr) return simFunctionE(contextE, t1, t2);
  if (relatorE != nullptr) {
    // Word 0 is a size in bytes and the relator expects words: 512 >> 2 is 128.
    return relatorE->sim(t1, static_cast<int32>(t1[0] >> 2), t2,
                         static_cast<int32>(t2[0] >> 2));
  }
  return cue1A.sim(cue2A);
}

uint32 evc_ExtRelator::imageStamp(const evc_Cue& cueA) const {
  if (relatorE == nullptr) return 0;
  // Tested here for this method's own wording; templateOf then still catches an external cue
  // without a template.
  if (!cueA.is(evc_EXT_CUE_ID)) {
    throw ert_Error("%s:\n cueA is '%s' but must be evc_ExtCue",
                    "uint32 evc_ExtRelator::imageStamp( const evc_Cue& cueA ) "
                    "const",
                    cueA.pid().nameE);
  }
  const uint32* t = evc_ExtCue::templateOf(
      cueA, "uint32 evc_ExtRelator::imageStamp( const evc_Cue& cueA ) const");
  return relatorE->imageStamp(t, static_cast<int32>(t[0] >> 2));
}

uint32 evc_ExtRelator::imageStamp(const uint32* arrA, int32 arrSizeA) const {
  return relatorE != nullptr ? relatorE->imageStamp(arrA, arrSizeA) : 0;
}

bool evc_ExtRelator::isConsistent(const void* templatePtrA,
                                  ebs_String* reportA) const {
  if (relatorE == nullptr) {
    throw ert_Error("%s\n:deep consistency check not supported",
                    "bool evc_ExtRelator::isConsistent( const void* "
                    "templatePtrA, ebs_String* reportPtrA ) const;\t");
  }
  return relatorE->isConsistent(templatePtrA, reportA);
}

esm_OutStream& evc_ExtRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  return outA;
}

esm_InStream& evc_ExtRelator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  return inA;
}
