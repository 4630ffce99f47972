/*
 * Writes and reads the carried object as a single reference field behind a version header.
 */
#include "Kernel/common/src/VisualCue/ObjectCue.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"

esm_OutStream& evc_ObjectCue::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeField(outA, "obj ref", objRefE);
  return outA;
}

esm_InStream& evc_ObjectCue::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  ebs_ObjectRef ref;
  esm_readField(inA, "obj ref", ref);
  // Reached only once the field has been read, so a failed read keeps the old object.
  objRefE.swap(ref);
  return inA;
}
