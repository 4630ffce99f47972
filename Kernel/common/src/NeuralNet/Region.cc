/*
 * Tests whether a region lies inside an image or another region, and stores both types. Writer and
 * reader make the same version call and use the same keys, so a key must be changed in both.
 */
#include "Kernel/common/src/NeuralNet/Region.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

bool vin_ImageSize::contains(const vin_Region& regionA) const {
  return contains(regionA.offsetE, regionA.sizeE);
}

esm_OutStream& vin_ImageSize::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "w = ", wE);
  esm_writeAligned(outA, "h = ", hE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vin_ImageSize::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Keys are read into a copy, so a read that throws leaves this object unchanged.
  vin_ImageSize read = *this;
  esm_readKeyedBlock(inA, {esm_key("w", read.wE), esm_key("h", read.hE)});
  *this = read;
  return inA;
}

// Edges may coincide: offset 2 with size 3 contains offset 4 with size 1, as 5 >= 5. The sums are
// 64-bit because offset plus size can exceed int32.
bool vin_Region::contains(const vin_Region& otherA) const {
  return otherA.offsetE.xE >= offsetE.xE && otherA.offsetE.yE >= offsetE.yE &&
         int64(offsetE.xE) + sizeE.wE >= int64(otherA.offsetE.xE) + otherA.sizeE.wE &&
         int64(offsetE.yE) + sizeE.hE >= int64(otherA.offsetE.yE) + otherA.sizeE.hE;
}

esm_OutStream& vin_Region::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "offset = ", offsetE);
  esm_writeAligned(outA, "size =   ", sizeE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vin_Region::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  vin_Region read = *this;
  esm_readKeyedBlock(inA, {esm_key("offset", read.offsetE), esm_key("size", read.sizeE)});
  *this = read;
  return inA;
}
