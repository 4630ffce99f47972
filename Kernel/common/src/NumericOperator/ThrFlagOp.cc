/*
 * Writes and reads a threshold gate, passing the version header first in both directions and then
 * the two fields.
 */
#include "Kernel/common/src/NumericOperator/ThrFlagOp.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

esm_OutStream& vop_ThrFlagOp::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "thr =   ", thrE);
  esm_writeAligned(outA, "above = ", aboveE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vop_ThrFlagOp::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Fields go into a copy, so a throw while reading leaves this gate unchanged. The text "below
  // 0.5" sets thrE to 0.5 and aboveE to false.
  vop_ThrFlagOp read = *this;
  if (inA.text() && inA.take("above")) {
    inA.read(read.thrE);
    read.aboveE = true;
  } else if (inA.text() && inA.take("below")) {
    inA.read(read.thrE);
    read.aboveE = false;
  } else {
    esm_readKeyedBlock(inA, {esm_key("thr", read.thrE),
                             esm_key("above", read.aboveE)});
  }
  *this = read;
  return inA;
}
