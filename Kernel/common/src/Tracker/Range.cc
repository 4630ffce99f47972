/*
 * Reads and writes an interval as a versioned pair of fields, trying the bracketed short form
 * first when reading.
 */
#include "Kernel/common/src/Tracker/Range.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/ShortPair.h"

esm_InStream& vtr_Range::read(esm_InStream& inA) {
  if (esm_readShortPair(inA, "[", "]", minE, maxE)) return inA;
  return ebs_Stored::read(inA);
}

esm_OutStream& vtr_Range::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeField(outA, "min", minE);
  esm_writeField(outA, "max", maxE);
  return outA;
}

esm_InStream& vtr_Range::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  float low = 0;
  float high = 0;
  esm_readField(inA, "min", low);
  esm_readField(inA, "max", high);
  // Set together after both reads, so an error at max leaves no new minimum beside the old
  // maximum.
  minE = low;
  maxE = high;
  return inA;
}
