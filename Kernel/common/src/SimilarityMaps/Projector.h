#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_PROJECTOR_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_PROJECTOR_H_

#include "Kernel/common/src/SimilarityMaps/VectorMap.h"
#include "Kernel/common/src/Tensor/Mat.h"

// Projects its input onto the span of the rows of altE and returns the
// projection in input coordinates: the sum over the rows r of (r . in) r.
// With orthonormal rows that is the orthogonal projection; other rows are
// not normalised. No mean is removed: a centring step is a map of its own
// in front. An input longer than the rows enters with its first elements
// only; a shorter one throws.
//
// Stored form: short version header 1.00, "alt = " and the matrix.
class vfs_Projector : public vfs_VectorMap<vfs_Projector, vfs_PROJECTOR_ID> {
 public:
  ets_FloatMat altE;

  vfs_Projector() {}
  vfs_Projector(const vfs_Projector& mapA) : ert_RefCounter(), vfs_VectorMap() {
    operator=(mapA);
  }
  explicit vfs_Projector(const ebs_Object& objectA) { operator=(objectA); }
  ~vfs_Projector() override {}
  using vfs_VectorMap::operator=;
  virtual vfs_Projector& operator=(const vfs_Projector& mapA);
  // Releases the rows.
  void free() override { altE.free(); }
  using vfs_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_PROJECTOR_H_
