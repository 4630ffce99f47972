#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_KERNELMAP_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_KERNELMAP_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/SimilarityMaps/VectorMap.h"
#include "Kernel/common/src/Tensor/VecArr.h"

// A mixture of local maps. Term i weighs its map M_i by its kernel's
// relation between the (weight-pre-mapped) input and its prototype v_i;
// the weights, the fixed map's weight (when there is a fixed map) and the
// bypass weight (always) are normalised to sum 1. The parts M_i(x),
// fixed map(x) and, for a positive bypass weight, x itself (x the
// main-pre-mapped input) are summed (additive) or laid side by side;
// spheric scales every part but the bypass and the result to unit length.
// Kernel i is kernel arr element min(i, count - 1). One caller at a time:
// the weights and buffers change in map.
//
// Stored form: short version header 1.00; "vec arr =    ", "kernel arr = ",
// "map arr = ", "spheric = ", "additive = ", "main pre map =   ",
// "weight pre map = ", "fixed map =      ", "fixed weight =   ",
// "bypass weight = ". Reading refuses elements and references of other
// classes, empty elements, terms without a kernel and fewer prototypes than
// terms.
class vfs_KernelMap : public vfs_VectorMap<vfs_KernelMap, vfs_KERNEL_MAP_ID> {
 public:
  ets_FloatVecArr vecArrE;
  ebs_ObjectArr kernelArrE;
  ebs_ObjectArr mapArrE;
  bool sphericE = false;
  bool additiveE = true;
  ebs_ObjectRef mainPreMapE;
  ebs_ObjectRef weightPreMapE;
  ebs_ObjectRef fixedMapE;
  float fixedWeightE = 1.0f;
  float bypassWeightE = 0.0f;

  vfs_KernelMap() {}
  vfs_KernelMap(const vfs_KernelMap& mapA) : ert_RefCounter(), vfs_VectorMap() {
    operator=(mapA);
  }
  explicit vfs_KernelMap(const ebs_Object& objectA) { operator=(objectA); }
  ~vfs_KernelMap() override {}
  using vfs_VectorMap::operator=;
  virtual vfs_KernelMap& operator=(const vfs_KernelMap& mapA);
  // Empties the prototypes, kernels and maps.
  void free() override;
  using vfs_VectorMap::map;
  // Data that breaks the rules reading enforces throws ert_Error.
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // Adds one part (in workE) to outA.
  void addPart(float factorA, bool unitA, ets_FloatVec& outA, bool& firstA) const;

  mutable ebs_FloatArr weightsE;
  mutable ets_FloatVec xmE;
  mutable ets_FloatVec workE;
};

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_KERNELMAP_H_
