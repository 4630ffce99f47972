/*
 * Stores a range gate as a keyed block, and reads it back from that block or from a one-line text
 * form.
 */
#include "Kernel/common/src/NumericOperator/RangeFlagOp.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

esm_OutStream& vop_RangeFlagOp::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "min =    ", minE);
  esm_writeAligned(outA, "max =    ", maxE);
  esm_writeAligned(outA, "inside = ", insideE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vop_RangeFlagOp::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  vop_RangeFlagOp read = *this;
  // The words are looked for in text streams only; a binary stream goes straight to the block.
  const bool inside = inA.text() && inA.take("inside");
  if (inside || (inA.text() && inA.take("outside"))) {
    inA.read(read.minE);
    inA.check("-");
    inA.read(read.maxE);
    // Only "inside" or "outside" sets the flag: "outside 1 - 3" gives min 1, max 3 and false, so 2
    // answers false and 3, being past the half-open range, true.
    read.insideE = inside;
  } else {
    esm_readKeyedBlock(inA, {esm_key("min", read.minE), esm_key("max", read.maxE),
                             esm_key("inside", read.insideE)});
  }
  *this = read;
  return inA;
}
