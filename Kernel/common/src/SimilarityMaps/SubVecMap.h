#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_SUBVECMAP_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_SUBVECMAP_H_

#include "Kernel/common/src/SimilarityMaps/VectorMap.h"

// Cuts sizeE elements from offsetE out of its input; size -1 takes all from
// offset to the end (none when the input is shorter). An input without the
// stretch throws. In and out may be one vector.
//
// Stored form: short version header 1.00, "offset = ", "size =   ".
class vfs_SubVecMap : public vfs_VectorMap<vfs_SubVecMap, vfs_SUB_VEC_MAP_ID> {
 public:
  int32 offsetE = 0;
  int32 sizeE = -1;

  vfs_SubVecMap() {}
  explicit vfs_SubVecMap(const ebs_Object& objectA) { operator=(objectA); }
  ~vfs_SubVecMap() override {}
  using vfs_VectorMap::operator=;
  virtual vfs_SubVecMap& operator=(const vfs_SubVecMap& mapA);
  void free() override {}
  using vfs_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_SUBVECMAP_H_
