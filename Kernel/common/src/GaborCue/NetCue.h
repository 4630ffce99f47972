#ifndef KERNEL_COMMON_SRC_GABORCUE_NETCUE_H_
#define KERNEL_COMMON_SRC_GABORCUE_NETCUE_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/GaborCue/GaborParam.h"
#include "Kernel/common/src/VisualCue/CueCollection.h"
#include "Kernel/common/src/VisualCue/CueGraph.h"

// A trained net in place of a reference jet: the similarity to a measured
// jet (egc_AbsCue or egc_APhCue, exact classes) is the net's activity on
// the jet's magnitudes. Stored form: long version header 1.00,
// "gabor param =", "net ref =".
class egc_AbsNetCue
    : public ebs_Stored<egc_AbsNetCue, egc_ABS_NET_CUE_ID, evc_Cue> {
 public:
  egc_GaborParam gaborParamE;
  ebs_ObjectRef netRefE;
  mutable ebs_FloatArr netInputE;

  egc_AbsNetCue() {}
  egc_AbsNetCue(const egc_AbsNetCue& cueA) : ert_RefCounter(), ebs_Stored() {
    operator=(cueA);
  }
  explicit egc_AbsNetCue(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_AbsNetCue() override {}
  using ebs_Stored::operator=;
  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  // The bank and the net (not the scratch input).
  virtual egc_AbsNetCue& operator=(const egc_AbsNetCue& cueA);
  void free() override {}

  // A cue without a net, or a jet of another class, throws ert_Error.
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// One net per node with one bank; cue(i) re-points the one current cue at
// net i, so a cue obtained earlier judges with the net of the latest call.
// Stored form: long version header 1.00, "gabor param =", "net arr =".
class egc_AbsNetCueArr
    : public ebs_Stored<egc_AbsNetCueArr, egc_ABS_NET_CUE_ARR_ID, evc_CueCollection> {
 public:
  ebs_ObjectArr netArrE;
  mutable egc_AbsNetCue currentE;

  egc_AbsNetCueArr() {}
  egc_AbsNetCueArr(const egc_AbsNetCueArr& arrA) : ert_RefCounter(), ebs_Stored() {
    operator=(arrA);
  }
  explicit egc_AbsNetCueArr(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_AbsNetCueArr() override {}
  using ebs_Stored::operator=;
  evc_CueCollection& operator=(const evc_CueCollection& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  virtual egc_AbsNetCueArr& operator=(const egc_AbsNetCueArr& arrA);
  void free() override {}
  void collectivate() override {}

  void init(int32 nA, const egc_GaborParam& paramA);
  const egc_GaborParam& gaborParam() const { return currentE.gaborParamE; }
  int32 size() const override { return netArrE.size(); }
  const evc_Cue& cue(int32 iA) const override;
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A cue graph whose collection is a net array. Stored form: the cue
// graph's, then a long version header 1.00.
class egc_AbsNetGraph
    : public ebs_Stored<egc_AbsNetGraph, egc_ABS_NET_GRAPH_ID, evc_CueGraph> {
 public:
  egc_AbsNetGraph() {}
  egc_AbsNetGraph(const egc_AbsNetGraph& graphA) : ert_RefCounter(), ebs_Stored() {
    operator=(graphA);
  }
  explicit egc_AbsNetGraph(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_AbsNetGraph() override {}
  using ebs_Stored::operator=;
  virtual egc_AbsNetGraph& operator=(const egc_AbsNetGraph& graphA) {
    evc_CueGraph::operator=(graphA);
    return *this;
  }
  // The net array's bank; another collection throws ert_Error naming it.
  const egc_GaborParam& gaborParam() const;
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_NETCUE_H_
