/*
 * Runs a callback as one single share and stores the pool as a version and an empty block.
 */
#include "Kernel/common/src/Clustering/ThreadPool.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

void vcr_ThreadPool::run(vcr_Callback& callbackA, int) { callbackA.callback(0, 1); }

esm_OutStream& vcr_ThreadPool::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, false);
  esm_beginKeyedBlock(outA);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vcr_ThreadPool::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, false);
  // With no keys to accept, any key is an error.
  esm_readKeyedBlock(inA, {});
  return inA;
}
