/*
 * Registers the test creator's class module and streams the creator as two named fields, vec
 * before confidence, an order the reader must share with the writer.
 */
#include "Kernel/common/src/QuantizedCue/testing/FixedVecCreator.h"

#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"
#include "Kernel/common/src/Stream/Field.h"

EBS_DEFINE_CLASS_MODULE(e19, E19_CLASS_LIST);

void e19_init() {
  static bool done = false;
  if (done) return;
  // Set before the calls below, so a nested call returns at once.
  done = true;
  vqc_init();
  e19_classRegistryInit();
}

esm_OutStream& e19_FixedVecCreator::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "vec", vecE);
  return esm_writeField(outA, "confidence", confidenceE);
}

esm_InStream& e19_FixedVecCreator::readData(esm_InStream& inA) {
  esm_readField(inA, "vec", vecE);
  return esm_readField(inA, "confidence", confidenceE);
}
