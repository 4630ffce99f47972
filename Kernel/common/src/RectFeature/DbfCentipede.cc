/*
 * Writes and reads the centipede's two threshold arrays, upper before lower in both directions,
 * and instantiates the shared comparison-set template for it.
 */
#include "Kernel/common/src/RectFeature/DbfCentipede.h"

#include "Kernel/common/src/RectFeature/DbfSet.inc"

void erf_DbfCentipede::writeExtra(esm_OutStream& outA) const {
  esm_writeAligned(outA, "uth arr = ", uthArrE);
  esm_writeAligned(outA, "lth arr = ", lthArrE);
}

void erf_DbfCentipede::readExtra(esm_InStream& inA) {
  esm_readField(inA, "uth arr", uthArrE);
  esm_readField(inA, "lth arr", lthArrE);
}

template class erf_DbfT<erf_DbfCentipede, erf_DBF_CENTIPEDE_ID>;
