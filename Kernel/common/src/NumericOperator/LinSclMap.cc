/*
 * Computes a dot product with a stored vector plus an offset, and stores both in a keyed block.
 */
#include "Kernel/common/src/NumericOperator/LinSclMap.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

float vop_LinSclMap::map(const ets_FloatVec& vecA) const {
  // The sizes are compared before the product, so an empty vec accepts only an empty input. With
  // vec (1, 2) and offs 0.5, the input (3, 4) gives 3 + 8 + 0.5 = 11.5.
  if (vecA.size() != vecE.size()) {
    throw ert_Error(
        "float vop_LinSclMap::map( const ets_FloatVec& vecA ) const:\ninput "
        "vector size (%i) deviates from expected size (%i)\n",
        vecA.size(), vecE.size());
  }
  return vecE * vecA + offsE;
}

esm_OutStream& vop_LinSclMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "vec =  ", vecE);
  esm_writeAligned(outA, "offs = ", offsE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vop_LinSclMap::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Reading goes into a copy that is assigned at the end, so an error part way leaves this object
  // unchanged.
  vop_LinSclMap read = *this;
  esm_readKeyedBlock(inA, {esm_key("vec", read.vecE), esm_key("offs", read.offsE)});
  *this = read;
  return inA;
}
