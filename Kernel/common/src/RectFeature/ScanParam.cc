/*
 * Copies, writes and reads the four floats of a scan parameter set. The labels and their order in
 * writeData and readData must agree, or stored sets can no longer be read.
 */
#include "Kernel/common/src/RectFeature/ScanParam.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"

erf_ScanParam& erf_ScanParam::operator=(const erf_ScanParam& paramA) {
  // Assigning an object to itself changes nothing, so it returns at once.
  if (this == &paramA) return *this;
  refGridBaseE = paramA.refGridBaseE;
  minRefDistanceE = paramA.minRefDistanceE;
  maxRefDistanceE = paramA.maxRefDistanceE;
  scaleStepFactorE = paramA.scaleStepFactorE;
  return *this;
}

esm_OutStream& erf_ScanParam::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  esm_writeAligned(outA, "ref grid base =     ", refGridBaseE);
  esm_writeAligned(outA, "min ref distance =  ", minRefDistanceE);
  esm_writeAligned(outA, "max ref distance =  ", maxRefDistanceE);
  return esm_writeAligned(outA, "scale step factor = ", scaleStepFactorE);
}

esm_InStream& erf_ScanParam::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, false);
  // The fields go into a local set first, so an error thrown part way leaves this object with its
  // old values.
  erf_ScanParam fresh;
  esm_readField(inA, "ref grid base", fresh.refGridBaseE);
  esm_readField(inA, "min ref distance", fresh.minRefDistanceE);
  esm_readField(inA, "max ref distance", fresh.maxRefDistanceE);
  esm_readField(inA, "scale step factor", fresh.scaleStepFactorE);
  *this = fresh;
  return inA;
}
