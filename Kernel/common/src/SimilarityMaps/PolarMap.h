#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_POLARMAP_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_POLARMAP_H_

#include "Kernel/common/src/SimilarityMaps/VectorMap.h"

// Converts between Cartesian and hyperspherical coordinates: n - 1 angles
// followed by the length, x_i = r cos phi_0 ... cos phi_(i-1) sin phi_i and
// x_(n-1) = r cos phi_0 ... cos phi_(n-2); the last angle lies in (-pi, pi]
// with the sign of its cosine that of the last Cartesian element. The zero
// vector maps to itself. In and out may be one vector.
//
// Stored form: short version header 1.00, "to polar = ".
class vfs_PolarMap : public vfs_VectorMap<vfs_PolarMap, vfs_POLAR_MAP_ID> {
 public:
  bool toPolarE = true;

  vfs_PolarMap() {}
  explicit vfs_PolarMap(bool toPolarA) : toPolarE(toPolarA) {}
  explicit vfs_PolarMap(const ebs_Object& objectA) { operator=(objectA); }
  ~vfs_PolarMap() override {}
  using vfs_VectorMap::operator=;
  virtual vfs_PolarMap& operator=(const vfs_PolarMap& mapA) {
    toPolarE = mapA.toPolarE;
    return *this;
  }
  void free() override {}
  using vfs_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_POLARMAP_H_
