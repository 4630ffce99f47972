/*
 * Sums, over the matrix rows, each row scaled by its scalar product with the input; all row
 * lengths are checked before the output is resized.
 */
#include "Kernel/common/src/SimilarityMaps/Projector.h"

namespace {

const char kProjectorAlt[] = "alt = ";

}  // namespace

vfs_Projector& vfs_Projector::operator=(const vfs_Projector& mapA) {
  if (this != &mapA) altE = mapA.altE;
  return *this;
}

void vfs_Projector::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  // The output is cleared before the input is read.
  if (mappedInPlace(inA, outA)) return;
  const int32 rows = altE.height();
  for (int32 i = 0; i < rows; ++i) {
    if (altE[i].size() > inA.size()) {
      throw ert_Error(
          "%s:\ninput vector size (%i) is smaller than row %i (%i elements)",
          "const ets_VectorMap& vfs_Projector::map( const ets_FloatVec& "
          "inVecA, ets_FloatVec& outVecA ) const",
          inA.size(), i, altE[i].size());
    }
  }
  // The output takes the matrix width, not the input's size, and must start at zero because the
  // rows accumulate.
  outA.size(altE.width(), false);
  outA.init(0.0f);
  for (int32 i = 0; i < rows; ++i) {
    const ets_FloatVec& row = altE[i];
    // The inner product is a number: row (0.6, 0.8) and input (5, 0) give 3, which adds (1.8,
    // 2.4).
    outA += row * (row * inA);
  }
}

esm_OutStream& vfs_Projector::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  epi_cnv::put(outA, kProjectorAlt, altE);
  return outA;
}

esm_InStream& vfs_Projector::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  epi_cnv::get(inA, kProjectorAlt, altE);
  return inA;
}
