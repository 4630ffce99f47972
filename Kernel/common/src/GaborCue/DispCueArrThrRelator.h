#ifndef KERNEL_COMMON_SRC_GABORCUE_DISPCUEARRTHRRELATOR_H_
#define KERNEL_COMMON_SRC_GABORCUE_DISPCUEARRTHRRELATOR_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/GaborCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/DispSimRelator.h"

// Compares two magnitude-and-phase jet arrays jet by jet: each pair's
// similarity after the displacement estimate (egc_disp, jets as stored);
// similarities below the threshold count 0; the result is the mean over the
// first array's jets (0 for none). The weighted form multiplies jet i's
// similarity by node weight i (jets past the weights: 1) before the
// threshold, and still divides by the jet count.
//
// Both arrays must be jet arrays (or derived, such as bunch jets) of equal
// Gabor parameters, and the second must hold at least the first's jets;
// anything else throws before a jet is read.
//
// Stored form, long version header 1.00: "threshold = " (and in the
// weighted form "node weight arr = " with the weights as a whole object).
// What both relators share: the threshold, the accepted cues (jet arrays,
// egc_APhHomCueArr or derived, in either place) and the inherited typed
// assignments, which forward to the converting one.
template <class Self, uint32 IdA>
class egc_ThrRelatorFrame : public ebs_Stored<Self, IdA, evc_DispSimRelator> {
 public:
  typedef ebs_Stored<Self, IdA, evc_DispSimRelator> Stored;
  float thresholdE = 0.0f;

  using Stored::operator=;
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  evc_DispSimRelator& operator=(const evc_DispSimRelator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }

  bool cue1(const ebs_ClassId& classIdA) const override {
    return classIdA.is(egc_APH_HOM_CUE_ARR_ID);
  }
  bool cue2(const ebs_ClassId& classIdA) const override {
    return classIdA.is(egc_APH_HOM_CUE_ARR_ID);
  }
};

class egc_DispCueArrThrRelator
    : public egc_ThrRelatorFrame<egc_DispCueArrThrRelator,
                                 egc_DISP_CUE_ARR_THR_RELATOR_ID> {
 public:
  egc_DispCueArrThrRelator() {}
  egc_DispCueArrThrRelator(const egc_DispCueArrThrRelator& relatorA)
      : ert_RefCounter(), egc_ThrRelatorFrame() {
    operator=(relatorA);
  }
  explicit egc_DispCueArrThrRelator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~egc_DispCueArrThrRelator() override {}
  using egc_ThrRelatorFrame::operator=;

  virtual egc_DispCueArrThrRelator& operator=(
      const egc_DispCueArrThrRelator& relatorA) {
    thresholdE = relatorA.thresholdE;
    return *this;
  }

  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

class egc_DispCueArrThrWgtRelator
    : public egc_ThrRelatorFrame<egc_DispCueArrThrWgtRelator,
                                 egc_DISP_CUE_ARR_THR_WGT_RELATOR_ID> {
 public:
  ebs_FloatArr nodeWeightArrE;

  egc_DispCueArrThrWgtRelator() {}
  egc_DispCueArrThrWgtRelator(const egc_DispCueArrThrWgtRelator& relatorA)
      : ert_RefCounter(), egc_ThrRelatorFrame() {
    operator=(relatorA);
  }
  explicit egc_DispCueArrThrWgtRelator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~egc_DispCueArrThrWgtRelator() override {}
  using egc_ThrRelatorFrame::operator=;

  virtual egc_DispCueArrThrWgtRelator& operator=(
      const egc_DispCueArrThrWgtRelator& relatorA) {
    if (this == &relatorA) return *this;
    thresholdE = relatorA.thresholdE;
    nodeWeightArrE = relatorA.nodeWeightArrE;
    return *this;
  }

  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_DISPCUEARRTHRRELATOR_H_
