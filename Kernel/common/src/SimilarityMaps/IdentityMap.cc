/*
 * Passes a vector through unchanged, skipping the copy when both arguments are one object, and
 * stores nothing but a version header.
 */
#include "Kernel/common/src/SimilarityMaps/IdentityMap.h"

void vfs_IdentityMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  if (&outA != &inA) outA = inA;
}

esm_OutStream& vfs_IdentityMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  return outA;
}

esm_InStream& vfs_IdentityMap::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  return inA;
}
