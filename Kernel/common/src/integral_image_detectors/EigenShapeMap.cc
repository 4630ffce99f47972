/*
 * Copies, applies and stores a shape map made of a reference graph, a mean shape and a basis. The
 * projection itself is done by vbf_shapeProjection, which gets these fields together with the kept
 * radial-basis map. Writing and reading use the same field order.
 */
#include "Kernel/common/src/integral_image_detectors/EigenShapeMap.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/bit_image_detectors/LocalDetector.h"

// The target keeps its own rbfMapE, so copying a map does not carry over the state of its last
// call.
vpf_EigenShapeMap& vpf_EigenShapeMap::operator=(const vpf_EigenShapeMap& mapA) {
  if (this == &mapA) return *this;
  refGraphE = mapA.refGraphE;
  avgE = mapA.avgE;
  eigenMatE = mapA.eigenMatE;
  subDimE = mapA.subDimE;
  return *this;
}

void vpf_EigenShapeMap::map(const egp_SpatialGraph& inputA,
                            egp_SpatialGraph& outputA) const {
  // A subDimE of 0 or -1 selects all rows, 8 for a basis of height 8. The signature is passed
  // along for error messages.
  vbf_shapeProjection(
      refGraphE, eigenMatE, avgE, subDimE >= 1 ? subDimE : eigenMatE.height(),
      inputA, outputA, rbfMapE,
      "void vpf_EigenShapeMap::map( const egp_SpatialGraph& inputA, "
      "egp_SpatialGraph& outputA ) const");
}

esm_OutStream& vpf_EigenShapeMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "ref graph = ", refGraphE);
  esm_writeAligned(outA, "avg =       ", avgE);
  esm_writeAligned(outA, "eigen mat = ", eigenMatE);
  esm_writeAligned(outA, "sub dim =   ", subDimE);
  return outA;
}

esm_InStream& vpf_EigenShapeMap::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Fields go into a local map first, so a read that throws halfway leaves this map unchanged.
  vpf_EigenShapeMap read;
  esm_readField(inA, "ref graph", read.refGraphE);
  esm_readField(inA, "avg", read.avgE);
  esm_readField(inA, "eigen mat", read.eigenMatE);
  esm_readField(inA, "sub dim", read.subDimE);
  *this = read;
  return inA;
}
