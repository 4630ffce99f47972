/*
 * Shifts a vector by the stored vecE, for example (1, 2) by (0.5, -1) to (1.5, 1), and writes and
 * reads that vector as its only field.
 */
#include "Kernel/common/src/SimilarityMaps/TransVecMap.h"

namespace {

const char kTransVecVec[] = "vec = ";

}  // namespace

vfs_TransVecMap& vfs_TransVecMap::operator=(const vfs_TransVecMap& mapA) {
  vecE = mapA.vecE;
  return *this;
}

void vfs_TransVecMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  outA = inA + vecE;
}

esm_OutStream& vfs_TransVecMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  epi_cnv::put(outA, kTransVecVec, vecE);
  return outA;
}

esm_InStream& vfs_TransVecMap::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  epi_cnv::get(inA, kTransVecVec, vecE);
  return inA;
}
