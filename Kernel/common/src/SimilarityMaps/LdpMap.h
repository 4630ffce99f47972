#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_LDPMAP_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_LDPMAP_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/SimilarityMaps/VectorMap.h"

// A linear map by basis vectors v_i with factors d_i (all 1 without
// factors): P_d(x) = sum d_i (v_i . x) v_i; complementary gives x - P_d(x),
// bijective P_d(x) + x - P(x) with P unscaled; vec, when set, is added last.
// Basis vectors are float vectors or compact vectors (expanded per call);
// elements of other classes are skipped. The first one fixes the input
// dimension.
//
// Stored form: short version header 1.03; "vec arr =   " (the object
// array), "diag arr =      ", "complementary = ", "vec = ", "bijective = ".
// 1.00 and 1.01 hold a float vector array under "vec arr =", 1.00 ends
// after complementary, 1.01 and 1.02 after vec; fields a version lacks keep
// their values. Reading refuses an empty basis, empty elements and fewer
// factors than basis vectors.
class vfs_LdpMap : public vfs_VectorMap<vfs_LdpMap, vfs_LDP_MAP_ID> {
 public:
  ebs_ObjectArr vecArrE;
  ebs_FloatArr diagArrE;
  bool complementaryE = false;
  ets_FloatVec vecE;
  bool bijectiveE = false;

  vfs_LdpMap() {}
  vfs_LdpMap(const vfs_LdpMap& mapA) : ert_RefCounter(), vfs_VectorMap() {
    operator=(mapA);
  }
  explicit vfs_LdpMap(const ebs_Object& objectA) { operator=(objectA); }
  ~vfs_LdpMap() override {}
  using vfs_VectorMap::operator=;
  virtual vfs_LdpMap& operator=(const vfs_LdpMap& mapA);
  void free() override {}
  using vfs_VectorMap::map;
  // An input of another size than the first basis vector, an empty element,
  // too few factors or a basis vector longer than the input throw
  // ert_Error.
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_LDPMAP_H_
