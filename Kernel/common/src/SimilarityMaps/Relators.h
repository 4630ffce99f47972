#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_RELATORS_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_RELATORS_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/SimilarityMaps/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/VisualCue/ArrRelator.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// Compares two cues by the first cue's vector of per-component
// similarities to the second, collapsed by a scalar map and taken from
// [-1, 1] to [0, 1] ((m + 1) / 2, not clamped); without a map the sum of
// the components. sim writes a work vector, so one caller at a time.
//
// Stored form: short version header 1.00, "scalar map = " (a reference;
// reading refuses anything but a scalar map or nothing).
class vfs_ScalarMapRelator
    : public ebs_Stored<vfs_ScalarMapRelator, vfs_SCALAR_MAP_RELATOR_ID, evc_Relator> {
 public:
  ebs_ObjectRef scalarMapE;

  vfs_ScalarMapRelator() {}
  vfs_ScalarMapRelator(const vfs_ScalarMapRelator& relatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit vfs_ScalarMapRelator(const ebs_Object& objectA) { operator=(objectA); }
  using ebs_Stored::operator=;
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfs_SCALAR_MAP_RELATOR_ID);
  }
  // A clone of the scalar map; not the work vector.
  virtual vfs_ScalarMapRelator& operator=(const vfs_ScalarMapRelator& relatorA);
  void free() override {}
  using evc_Relator::sim;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable ets_FloatVec workE;
};

// Compares a probe with a gallery through its relator (the probe's own
// similarity without one) and lets its normer rescale the gallery's
// similarities as a set (also an empty set).
//
// Stored form: the array relator's (its short version header 1.00), this
// class's short version header 1.00, "relator =    ", "sim normer = "
// (references; reading refuses anything but a relator, respectively a
// normer, or nothing).
class vfs_RelatorSimNormerArrRelator
    : public ebs_Stored<vfs_RelatorSimNormerArrRelator,
                        vfs_RELATOR_SIM_NORMER_ARR_RELATOR_ID, evc_ArrRelator> {
 public:
  ebs_ObjectRef relatorE;
  ebs_ObjectRef simNormerE;

  vfs_RelatorSimNormerArrRelator() {}
  vfs_RelatorSimNormerArrRelator(const vfs_RelatorSimNormerArrRelator& relatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit vfs_RelatorSimNormerArrRelator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  using ebs_Stored::operator=;
  evc_ArrRelator& operator=(const evc_ArrRelator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  virtual vfs_RelatorSimNormerArrRelator& operator=(
      const vfs_RelatorSimNormerArrRelator& relatorA);
  void free() override { evc_ArrRelator::free(); }
  ebs_FloatArr& sim(const evc_Cue& cueA, const ebs_ObjectCollection& galleryA,
                    ebs_FloatArr& simsA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_RELATORS_H_
