#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_SPLITMAP_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_SPLITMAP_H_

#include "Kernel/common/src/SimilarityMaps/VectorMap.h"

// Maps two stretches of its input, size1E elements from offs1E and size2E
// from offs2E (they may overlap or come in any order), by map1RefE and
// map2RefE and joins the results; a part whose map is empty is left out.
// The maps see windows on the input, not copies; the output is sized to
// the previous call's length first, so inputs of one layout do not
// reallocate. One caller at a time: the window, the work vector and the
// remembered length change in map.
//
// Stored form: short version header 1.00, "offs 1 = ", "size 1 = ",
// "offs 2 = ", "size 2 = ", "map 1 = ", "map 2 = " (binary: four int32,
// then the two references). Reading refuses negative offsets or sizes and
// references to anything but vector maps.
class vfs_SplitMap : public vfs_VectorMap<vfs_SplitMap, vfs_SPLIT_MAP_ID> {
 public:
  int32 offs1E = 0;
  int32 size1E = 0;
  int32 offs2E = 0;
  int32 size2E = 0;
  ebs_ObjectRef map1RefE;
  ebs_ObjectRef map2RefE;

  vfs_SplitMap() {}
  vfs_SplitMap(const vfs_SplitMap& mapA) : ert_RefCounter(), vfs_VectorMap() {
    operator=(mapA);
  }
  explicit vfs_SplitMap(const ebs_Object& objectA) { operator=(objectA); }
  ~vfs_SplitMap() override {}
  using vfs_VectorMap::operator=;
  // The four integers and clones of both maps; not the work buffers.
  virtual vfs_SplitMap& operator=(const vfs_SplitMap& mapA);
  void free() override {}
  using vfs_VectorMap::map;
  // A stretch outside the input, a negative offset or size, or a map that
  // is no vector map throws ert_Error before outA changes.
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable ets_FloatVec workE;
  mutable int32 outSizeE = 0;
};

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_SPLITMAP_H_
