#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_LOCALMAPARR_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_LOCALMAPARR_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/SimilarityMaps/VectorMap.h"

// Cuts its input into consecutive segments of the lengths of size arr, maps
// segment k by map arr element k and joins the results; a segment whose
// element is empty is dropped. The lengths must add up to the input's
// size. The maps see windows on the input; the output is sized to the
// previous call's length first. One caller at a time: the work vector and
// the remembered length change in map.
//
// Stored form: short version header 1.00, "size arr = ", "map arr =  ".
// Reading refuses negative lengths, fewer maps than lengths and elements
// that are no vector maps.
class vfs_LocalMapArr : public vfs_VectorMap<vfs_LocalMapArr, vfs_LOCAL_MAP_ARR_ID> {
 public:
  ebs_IntArr sizeArrE;
  ebs_ObjectArr mapArrE;

  vfs_LocalMapArr() {}
  vfs_LocalMapArr(const vfs_LocalMapArr& mapA) : ert_RefCounter(), vfs_VectorMap() {
    operator=(mapA);
  }
  explicit vfs_LocalMapArr(const ebs_Object& objectA) { operator=(objectA); }
  ~vfs_LocalMapArr() override {}
  using vfs_VectorMap::operator=;
  // Both arrays, the maps cloned; not the work buffers.
  virtual vfs_LocalMapArr& operator=(const vfs_LocalMapArr& mapA);
  // Empties both arrays.
  void free() override;
  using vfs_VectorMap::map;
  // Lengths that do not add up to the input's size, and data that breaks
  // the rules reading enforces, throw ert_Error before outA changes.
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable ets_FloatVec workE;
  mutable int32 outSizeE = 0;
};

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_LOCALMAPARR_H_
