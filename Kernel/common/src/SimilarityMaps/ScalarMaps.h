#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_SCALARMAPS_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_SCALARMAPS_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/SimilarityMaps/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/Vec.h"

// The frame of this module's scalar maps: equal to any scalar map, the
// scalar-map assignment routed to the converting one. Each stores a short
// version header 1.00 and its fields; map keeps no state.
template <class Self, uint32 IdA>
class vfs_ScalarMapT : public ebs_Stored<Self, IdA, ets_ScalarMap> {
 public:
  using ebs_Stored<Self, IdA, ets_ScalarMap>::operator=;
  ets_ScalarMap& operator=(const ets_ScalarMap& mapA) override {
    this->operator=(static_cast<const ebs_Object&>(mapA));
    return *this;
  }
  void free() override {}
};

// A cascade of scalar maps with one threshold each. A stage passes when its
// value reaches its threshold; the result is the mean half-margin of the
// stages (>= 0) when all pass, else (passed half-margins - n) / n, stopping
// at the first failing stage; no stages give 1.
//
// Stored form: "map arr = " (the stages), "thr arr = " (the thresholds).
// Reading refuses empty stages, stages that are no scalar maps and
// threshold counts other than the stage count.
class vfs_CascadeMap : public vfs_ScalarMapT<vfs_CascadeMap, vfs_CASCADE_MAP_ID> {
 public:
  ebs_ObjectArr mapArrE;
  ebs_FloatArr thrArrE;

  vfs_CascadeMap() {}
  vfs_CascadeMap(const vfs_CascadeMap& mapA) : ert_RefCounter(), vfs_ScalarMapT() {
    operator=(mapA);
  }
  explicit vfs_CascadeMap(const ebs_Object& objectA) { operator=(objectA); }
  using vfs_ScalarMapT::operator=;
  virtual vfs_CascadeMap& operator=(const vfs_CascadeMap& mapA);
  // Appends a clone of mapA as the last stage, with its threshold.
  void add(const ets_ScalarMap& mapA, float thrA);
  // Inconsistent stages (set in code) throw ert_Error.
  float map(const ets_FloatVec& vecA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Looks a confidence up in a 2-D table: x and y are the vector's
// projections onto vx and vy, shifted by tx and ty and taken from [-1, 1]
// to [0, 1] (clamped); the table is the byte image conf image, read at the
// nearest cell (ties to even) and scaled by 1/256.
//
// Stored form: "vx =         ", "vy =         ", "tx =         ",
// "ty =         ", "conf image = ".
class vfs_Hist2DScalarMap
    : public vfs_ScalarMapT<vfs_Hist2DScalarMap, vfs_HIST_2D_SCALAR_MAP_ID> {
 public:
  ets_FloatVec vxE;
  ets_FloatVec vyE;
  float txE = 0.0f;
  float tyE = 0.0f;
  eim_ByteImage confImageE;

  vfs_Hist2DScalarMap() {}
  vfs_Hist2DScalarMap(const vfs_Hist2DScalarMap& mapA)
      : ert_RefCounter(), vfs_ScalarMapT() {
    operator=(mapA);
  }
  explicit vfs_Hist2DScalarMap(const ebs_Object& objectA) { operator=(objectA); }
  using vfs_ScalarMapT::operator=;
  virtual vfs_Hist2DScalarMap& operator=(const vfs_Hist2DScalarMap& mapA);
  // An empty table, or directions longer than the vector, throw ert_Error.
  float map(const ets_FloatVec& vecA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The kernel's relation between the vector and the stored vector vec.
//
// Stored form: "kernel = " (a reference; reading refuses anything but a
// scalar relation or nothing), "vec =    ".
class vfs_KernelScalarMap
    : public vfs_ScalarMapT<vfs_KernelScalarMap, vfs_KERNEL_SCALAR_MAP_ID> {
 public:
  ebs_ObjectRef kernelE;
  ets_FloatVec vecE;

  vfs_KernelScalarMap() {}
  vfs_KernelScalarMap(const vfs_KernelScalarMap& mapA)
      : ert_RefCounter(), vfs_ScalarMapT() {
    operator=(mapA);
  }
  explicit vfs_KernelScalarMap(const ebs_Object& objectA) { operator=(objectA); }
  using vfs_ScalarMapT::operator=;
  virtual vfs_KernelScalarMap& operator=(const vfs_KernelScalarMap& mapA);
  // Without a kernel throws ert_Error.
  float map(const ets_FloatVec& vecA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_SCALARMAPS_H_
