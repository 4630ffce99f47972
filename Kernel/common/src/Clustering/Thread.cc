/*
 * Stores a worker as a version followed by its id and pool size.
 */
#include "Kernel/common/src/Clustering/Thread.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

esm_OutStream& vcr_Thread::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, false);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "id =        ", idE);
  esm_writeAligned(outA, "pool size = ", poolSizeE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vcr_Thread::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, false);
  // The locals start from the current values, so a missing key keeps its field, and a read that
  // throws changes neither.
  int32 id = idE, poolSize = poolSizeE;
  esm_readKeyedBlock(inA, {esm_key("id", id), esm_key("pool size", poolSize)});
  idE = id;
  poolSizeE = poolSize;
  return inA;
}
