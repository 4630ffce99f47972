/*
 * Registers the test classes and stores the scored cue as the id cue's data followed by the score;
 * writer and reader must keep that order.
 */
#include "Kernel/common/src/WeightedModel/testing/ScoredCue.h"

#include "Kernel/common/src/Clustering/testing/MatrixRelator.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/WeightedModel/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(e23, E23_CLASS_LIST);

void e23_init() {
  static bool done = false;
  if (done) return;
  done = true;
  // The modules these classes build on are registered first.
  e24_init();
  vmm_init();
  e23_classRegistryInit();
}

esm_OutStream& e23_ScoredCue::writeData(esm_OutStream& outA) const {
  evc_IdCue::writeData(outA);
  return esm_writeField(outA, "score", scoreE);
}

esm_InStream& e23_ScoredCue::readData(esm_InStream& inA) {
  evc_IdCue::readData(inA);
  return esm_readField(inA, "score", scoreE);
}
