/*
 * Joins the mapped results of two stretches of one input into one output vector, and stores and
 * reads the layout with both maps. map checks the layout and both references before it touches the
 * output, then lets vfs_mapping::mapWindow append each part at a running position. Both parts go
 * through the shared workE, whose content is copied out before the next part overwrites it.
 */
#include "Kernel/common/src/SimilarityMaps/SplitMap.h"

namespace {

const char kSplitOffs1[] = "offs 1 = ";
const char kSplitSize1[] = "size 1 = ";
const char kSplitOffs2[] = "offs 2 = ";
const char kSplitSize2[] = "size 2 = ";
const char kSplitMap1[] = "map 1 = ";
const char kSplitMap2[] = "map 2 = ";

const char kSplitMapSig[] =
    "const ets_VectorMap& vfs_SplitMap::map( const ets_FloatVec& inVecA, "
    "ets_FloatVec& outVecA ) const";

// The map a reference holds; null when empty. Anything but a vector map
// throws.
const ets_VectorMap* partMap(const ebs_ObjectRef& refA, const char* whichA) {
  // Handled first, so that a null from held below can only mean an object that is no vector map.
  if (refA.empty()) return nullptr;
  const ets_VectorMap* map = vfs_mapping::held<ets_VectorMap>(refA, ets_VECTOR_MAP_ID);
  if (map == nullptr) {
    throw ert_Error("%s:\n%s holds a '%s', not a vector map", kSplitMapSig, whichA,
                    refA.get()->pid().nameE);
  }
  return map;
}

}  // namespace

vfs_SplitMap& vfs_SplitMap::operator=(const vfs_SplitMap& mapA) {
  if (this == &mapA) return *this;
  offs1E = mapA.offs1E;
  size1E = mapA.size1E;
  offs2E = mapA.offs2E;
  size2E = mapA.size2E;
  map1RefE = mapA.map1RefE;
  map2RefE = mapA.map2RefE;
  return *this;
}

void vfs_SplitMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  const int64 n = inA.size();
  // Summed in 64 bits: offset 2147483647 plus size 1 would overflow int32 and could slip past the
  // check. Both stretches must fit the input even when their map is empty.
  const int64 end1 = static_cast<int64>(offs1E) + size1E;
  const int64 end2 = static_cast<int64>(offs2E) + size2E;
  if (n < std::max(end1, end2)) {
    throw ert_Error("%s:\ninput vector size too small", kSplitMapSig);
  }
  if (offs1E < 0 || size1E < 0 || offs2E < 0 || size2E < 0) {
    throw ert_Error("%s:\nnegative offset or size (%i, %i, %i, %i)", kSplitMapSig,
                    offs1E, size1E, offs2E, size2E);
  }
  const ets_VectorMap* map1 = partMap(map1RefE, "map 1");
  const ets_VectorMap* map2 = partMap(map2RefE, "map 2");
  // The output would overwrite the input the windows look at.
  if (mappedInPlace(inA, outA)) return;
  outA.size(outSizeE, false);
  outA.shrink(false);
  int32 pos = 0;
  if (map1 != nullptr) vfs_mapping::mapWindow(*map1, inA, offs1E, size1E, workE, outA, pos);
  if (map2 != nullptr) vfs_mapping::mapWindow(*map2, inA, offs2E, size2E, workE, outA, pos);
  // Needed when both maps are empty: nothing was appended then, and outA still has the previous
  // call's length. Otherwise mapWindow has already set this size.
  outA.size(pos, true);
  outSizeE = pos;
}

esm_OutStream& vfs_SplitMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  epi_cnv::put(outA, kSplitOffs1, offs1E);
  epi_cnv::put(outA, kSplitSize1, size1E);
  epi_cnv::put(outA, kSplitOffs2, offs2E);
  epi_cnv::put(outA, kSplitSize2, size2E);
  epi_cnv::put(outA, kSplitMap1, map1RefE);
  epi_cnv::put(outA, kSplitMap2, map2RefE);
  return outA;
}

esm_InStream& vfs_SplitMap::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // The fields are gathered in locals and taken over together at the end, so a read that throws
  // midway leaves the map as it was.
  int32 layout[4];
  const char* labels[4] = {kSplitOffs1, kSplitSize1, kSplitOffs2, kSplitSize2};
  for (int i = 0; i < 4; ++i) {
    epi_cnv::get(inA, labels[i], layout[i]);
    if (layout[i] < 0) {
      inA.parseError("'%s' is negative (%i)",
                     vfs_mapping::fieldName(labels[i]).c_str(), layout[i]);
    }
  }
  ebs_ObjectRef map1, map2;
  vfs_mapping::readRef<ets_VECTOR_MAP_ID>(inA, kSplitMap1, map1);
  vfs_mapping::readRef<ets_VECTOR_MAP_ID>(inA, kSplitMap2, map2);
  offs1E = layout[0];
  size1E = layout[1];
  offs2E = layout[2];
  size2E = layout[3];
  map1RefE.swap(map1);
  map2RefE.swap(map2);
  return inA;
}
