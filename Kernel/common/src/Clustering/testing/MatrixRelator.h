#ifndef KERNEL_COMMON_SRC_CLUSTERING_TESTING_MATRIXRELATOR_H_
#define KERNEL_COMMON_SRC_CLUSTERING_TESTING_MATRIXRELATOR_H_

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// Test classes of the clustering module, in library 24 of the kernel branch
// (names "e24_").
#define E24_CLASS_LIST(CLASS, ROW)                              \
  CLASS(e24_MATRIX_RELATOR_ID, e24_MatrixRelator, evc_Relator) \
  CLASS(e24_PLUGIN_MATRIX_RELATOR_ID, e24_PluginMatrixRelator, e24_MatrixRelator)

// e24_init: once only, vcr_init(), then the registration.
EBS_DECLARE_CLASS_MODULE(e24, 24 << 12, E24_CLASS_LIST);

// Compares evc_IdCue templates by their ids: the similarity of ids i and j
// is element (i, j) of an n x n matrix (row by row); ids outside it throw.
// Counts its calls (working state, neither stored nor copied). Stored form:
// "size" and "sims".
class e24_MatrixRelator
    : public ebs_Stored<e24_MatrixRelator, e24_MATRIX_RELATOR_ID, evc_Relator> {
 public:
  int32 sizeE = 0;
  ebs_FloatArr simsE;
  mutable int32 callsE = 0;

  e24_MatrixRelator() {}
  e24_MatrixRelator(const e24_MatrixRelator& relatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  e24_MatrixRelator& operator=(const e24_MatrixRelator& relatorA) {
    sizeE = relatorA.sizeE;
    simsE = relatorA.simsE;
    return *this;
  }
  using ebs_Stored::operator=;
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }

  // Element (i, j) and (j, i) become simA.
  void set(int32 iA, int32 jA, float simA);
  void size(int32 nA);
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  using evc_Relator::sim;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A matrix relator that stands for a plug-in relator: it needs its parent
// (any object) before it may be used, and a read or copied one has none.
class e24_PluginMatrixRelator
    : public ebs_Stored<e24_PluginMatrixRelator, e24_PLUGIN_MATRIX_RELATOR_ID,
                        e24_MatrixRelator> {
 public:
  const ebs_Object* parentE = nullptr;

  e24_PluginMatrixRelator() {}
  e24_PluginMatrixRelator(const e24_PluginMatrixRelator& relatorA)
      : ert_RefCounter(), ebs_Stored() {
    e24_MatrixRelator::operator=(relatorA);
  }
  using ebs_Stored::operator=;
  e24_PluginMatrixRelator& operator=(const e24_PluginMatrixRelator& relatorA) {
    e24_MatrixRelator::operator=(relatorA);
    return *this;
  }
  bool needsParent() const override { return parentE == nullptr; }
  void setParent(const ebs_Object* parentA) override { parentE = parentA; }
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  using evc_Relator::sim;

  esm_OutStream& writeData(esm_OutStream& outA) const {
    return e24_MatrixRelator::writeData(outA);
  }
  esm_InStream& readData(esm_InStream& inA) { return e24_MatrixRelator::readData(inA); }
};

#endif  // KERNEL_COMMON_SRC_CLUSTERING_TESTING_MATRIXRELATOR_H_
