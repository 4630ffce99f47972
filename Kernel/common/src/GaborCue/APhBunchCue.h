#ifndef KERNEL_COMMON_SRC_GABORCUE_APHBUNCHCUE_H_
#define KERNEL_COMMON_SRC_GABORCUE_APHBUNCHCUE_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/GaborCue/APhCue.h"
#include "Kernel/common/src/GaborCue/APhHomCueArr.h"
#include "Kernel/common/src/GaborCue/AbsCue.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/VisualCue/CueGraph.h"

// Example jets of one landmark (the members) compared with a new jet by
// their best match: a member wins only when strictly better than those
// before it and than 0, so ties go to the first and a bunch without a
// positive match gives 0 and the displacement (0, 0).
//
// Stored form: the jet array's, then the bunch's own short version header
// 1.00.
class egc_APhBunchCue : public egc_APhHomCueArr {
 public:
  egc_APhBunchCue() {}
  egc_APhBunchCue(const egc_APhBunchCue& bunchA)
      : ert_RefCounter(), egc_APhHomCueArr() {
    operator=(bunchA);
  }
  explicit egc_APhBunchCue(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_APhBunchCue() override {}
  using egc_APhHomCueArr::operator=;

  const ebs_ClassId& pid() const override {
    return ebs_classOf<egc_APH_BUNCH_CUE_ID>();
  }
  egc_APhHomCueArr& operator=(const egc_APhHomCueArr& arrA) override {
    operator=(static_cast<const ebs_Object&>(arrA));
    return *this;
  }
  virtual egc_APhBunchCue& operator=(const egc_APhBunchCue& bunchA) {
    assignArr(bunchA);
    return *this;
  }
  // Takes a bunch or any magnitude-and-phase jet array.
  ebs_Object& operator=(const ebs_Object& objectA) override;

  float sim(const egc_APhCue& jetA) const;
  float sim(const egc_AbsCue& jetA) const;
  // An egc_APhCue or an egc_AbsCue (exact classes).
  float sim(const evc_Cue& cueA) const override;
  float focusSim(const egc_APhCue& jetA, int32 firstA, int32 countA) const;
  float disp(const egc_APhCue& jetA, ets_Float2DVec& dispA) const;
  // An egc_APhCue (exact class).
  float disp(const evc_Cue& cueA, ets_Float2DVec& dispA) const override;
  float focusDisp(const egc_APhCue& jetA, int32 firstA, int32 countA,
                  ets_Float2DVec& dispA) const;
  // The displacement search over the best-correlated fraction of the
  // members (at least one), in the order of falling correlation; the two
  // arrays are the caller's scratch.
  float fastDisp(const egc_APhCue& jetA, float fractionA, ets_Float2DVec& dispA,
                 ebs_FloatArr& workValuesA, ebs_IntArr& workIndicesA) const;
  float fastFocusDisp(const egc_APhCue& jetA, float fractionA, int32 firstA,
                      int32 countA, ets_Float2DVec& dispA,
                      ebs_FloatArr& workValuesA, ebs_IntArr& workIndicesA) const;
  // Normalises every member, then removes (or, with combineA, merges) the
  // most similar pair while its similarity exceeds thresholdA.
  void cluster(float thresholdA, bool useDispA, bool combineA);

  using egc_APhHomCueArr::write;
  using egc_APhHomCueArr::read;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

 private:
  const egc_APhCue& member(int32 iA) const {
    return static_cast<const egc_APhCue&>(cue(iA));
  }
  template <class Rank, class Disp>
  float fastSearch(float fractionA, ets_Float2DVec& dispA,
                   ebs_FloatArr& workValuesA, ebs_IntArr& workIndicesA,
                   Rank rankA, Disp dispOfA) const;
};

// One bunch per node of a face graph: per node the coefficients of its
// members and their number, one bank for all. cue(i) points one view bunch
// at node i and returns it.
//
// Stored form, short version header 1.00: "gabor param =", "bunch size
// arr =", "number of cues =", then every node's coefficients. Reading
// refuses bunch sizes that do not match the node data.
class egc_APhBunchCueArr
    : public ebs_Stored<egc_APhBunchCueArr, egc_APH_BUNCH_CUE_ARR_ID,
                        evc_CueCollection> {
 public:
  ert_TmplArr<ebs_AbsPhaseArr> nodeDataE;
  ebs_IntArr bunchSizeArrE;
  egc_GaborParam gaborParamE;

  egc_APhBunchCueArr() {}
  egc_APhBunchCueArr(const egc_APhBunchCueArr& arrA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(arrA);
  }
  explicit egc_APhBunchCueArr(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_APhBunchCueArr() override {}
  using ebs_Stored::operator=;

  evc_CueCollection& operator=(const evc_CueCollection& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  virtual egc_APhBunchCueArr& operator=(const egc_APhBunchCueArr& arrA);

  void init(int32 nA, const egc_GaborParam& paramA);
  // Node iA takes a copy of the bunch's members (of this bank's jet size).
  void cue(int32 iA, const egc_APhBunchCue& bunchA);
  const evc_Cue& cue(int32 iA) const override;
  int32 size() const override { return nodeDataE.size(); }
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;
  void free() override {}

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable egc_APhBunchCue viewE;
};

// A cue graph whose node cues are bunches (an egc_APhBunchCueArr).
// Stored form: the cue graph's, then its own long version header 1.00.
class egc_APhBunchGraph
    : public ebs_Stored<egc_APhBunchGraph, egc_APH_BUNCH_GRAPH_ID, evc_CueGraph> {
 public:
  egc_APhBunchGraph() {}
  egc_APhBunchGraph(const egc_APhBunchGraph& graphA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(graphA);
  }
  explicit egc_APhBunchGraph(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_APhBunchGraph() override {}
  using ebs_Stored::operator=;

  evc_CueGraph& operator=(const evc_CueGraph& graphA) override {
    operator=(static_cast<const ebs_Object&>(graphA));
    return *this;
  }
  virtual egc_APhBunchGraph& operator=(const egc_APhBunchGraph& graphA) {
    evc_CueGraph::operator=(static_cast<const evc_CueGraph&>(graphA));
    return *this;
  }

  // The bank of the node bunches; another kind of collection throws.
  const egc_GaborParam& gaborParam() const;
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_APHBUNCHCUE_H_
