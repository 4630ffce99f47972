#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_BIMAP_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_BIMAP_H_

#include "Kernel/common/src/SimilarityMaps/VectorMap.h"

// Blends two maps by a weight: h Q(x) + (1 - h) R(x), with h the scalar
// map's value of the input (after the optional weight pre map) and x the
// input after the optional main pre map. h is not clamped, so weights
// outside [0, 1] extrapolate. One caller at a time: the work vector changes
// in map.
//
// Stored form: short version header 1.00, "scalar map = ", "map Q =      ",
// "map R =      ", "weight pre map = ", "main pre map =   " (references).
class vfs_BiMap : public vfs_VectorMap<vfs_BiMap, vfs_BI_MAP_ID> {
 public:
  ebs_ObjectRef scalarMapRefE;
  ebs_ObjectRef mapQRefE;
  ebs_ObjectRef mapRRefE;
  ebs_ObjectRef weightPreMapRefE;
  ebs_ObjectRef mainPreMapRefE;

  vfs_BiMap() {}
  vfs_BiMap(const vfs_BiMap& mapA) : ert_RefCounter(), vfs_VectorMap() {
    operator=(mapA);
  }
  explicit vfs_BiMap(const ebs_Object& objectA) { operator=(objectA); }
  ~vfs_BiMap() override {}
  using vfs_VectorMap::operator=;
  // Clones of the five references; not the work vector.
  virtual vfs_BiMap& operator=(const vfs_BiMap& mapA);
  // Releases the scalar map and maps Q and R; the pre maps stay.
  void free() override;
  using vfs_VectorMap::map;
  // A missing or wrong scalar map, map Q or map R (checked in this order)
  // throws ert_Error before outA changes.
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable ets_FloatVec workE;
};

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_BIMAP_H_
