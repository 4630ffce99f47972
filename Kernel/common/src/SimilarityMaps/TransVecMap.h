#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_TRANSVECMAP_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_TRANSVECMAP_H_

#include "Kernel/common/src/SimilarityMaps/VectorMap.h"

// Adds vecE to its input by the vector sum: an empty translation copies the
// input, an empty input gives the translation, other sizes must agree. In
// and out may be one vector.
//
// Stored form: short version header 1.00, "vec = " and the vector's own
// stored form.
class vfs_TransVecMap
    : public vfs_VectorMap<vfs_TransVecMap, vfs_TRANS_VEC_MAP_ID> {
 public:
  ets_FloatVec vecE;

  vfs_TransVecMap() {}
  explicit vfs_TransVecMap(const ebs_Object& objectA) { operator=(objectA); }
  ~vfs_TransVecMap() override {}
  using vfs_VectorMap::operator=;
  virtual vfs_TransVecMap& operator=(const vfs_TransVecMap& mapA);
  void free() override {}
  using vfs_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_TRANSVECMAP_H_
