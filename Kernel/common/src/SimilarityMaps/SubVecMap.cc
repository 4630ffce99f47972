/*
 * Copies one stretch of the input to the output, and stores and reads its offset and size. The
 * size is resolved and checked anew on each call, because with -1 it depends on the input's
 * length.
 */
#include "Kernel/common/src/SimilarityMaps/SubVecMap.h"

namespace {

const char kSubVecOffset[] = "offset = ";
const char kSubVecSize[] = "size =   ";

}  // namespace

vfs_SubVecMap& vfs_SubVecMap::operator=(const vfs_SubVecMap& mapA) {
  offsetE = mapA.offsetE;
  sizeE = mapA.sizeE;
  return *this;
}

void vfs_SubVecMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  const int64 n = inA.size();
  int64 s = sizeE;
  // With 5 elements and offset 2 this gives 3; with offset 5 it gives 0, which still passes the
  // check below.
  if (sizeE == -1) s = n - offsetE < 0 ? 0 : n - offsetE;
  // In 64 bits, so that no offset and size wrap past the check; the cut
  // itself clamps start and length into the input.
  if (n < offsetE + s) {
    throw ert_Error(
        "%s:\ninput vector too small",
        "ets_VectorMap& vfs_SubVecMap::map( const ets_FloatVec& inVecA, "
        "ets_FloatVec& outVecA ) const");
  }
  // subVec takes the length first, then the offset.
  ets_FloatVec part = inA.subVec(static_cast<int32>(s), offsetE);
  outA = part;
}

esm_OutStream& vfs_SubVecMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  epi_cnv::put(outA, kSubVecOffset, offsetE);
  epi_cnv::put(outA, kSubVecSize, sizeE);
  return outA;
}

esm_InStream& vfs_SubVecMap::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  epi_cnv::get(inA, kSubVecOffset, offsetE);
  epi_cnv::get(inA, kSubVecSize, sizeE);
  return inA;
}
