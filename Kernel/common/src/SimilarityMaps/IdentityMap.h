#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_IDENTITYMAP_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_IDENTITYMAP_H_

#include "Kernel/common/src/SimilarityMaps/VectorMap.h"

// Copies its input (in and out may be one vector). Stored form: short
// version header 1.00, no fields.
class vfs_IdentityMap : public vfs_VectorMap<vfs_IdentityMap, vfs_IDENTITY_MAP_ID> {
 public:
  vfs_IdentityMap() {}
  explicit vfs_IdentityMap(const ebs_Object& objectA) { operator=(objectA); }
  ~vfs_IdentityMap() override {}
  using vfs_VectorMap::operator=;
  virtual vfs_IdentityMap& operator=(const vfs_IdentityMap&) { return *this; }
  void free() override {}
  using vfs_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_IDENTITYMAP_H_
