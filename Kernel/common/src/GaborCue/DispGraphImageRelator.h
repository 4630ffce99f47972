#ifndef KERNEL_COMMON_SRC_GABORCUE_DISPGRAPHIMAGERELATOR_H_
#define KERNEL_COMMON_SRC_GABORCUE_DISPGRAPHIMAGERELATOR_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/GaborCue/APhBunchCue.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/VisualCue/GraphImageRelator.h"

// Places a bunch graph on a jet image: each node's bunch searches its best
// member and displacement against the image's jet at the node's position;
// the graph similarity is the mean. Levels can be left out at either end of
// the bank (a spatial jet image then computes only the band), and a fast
// disp fraction other than exactly 1 searches only the best-correlated part
// of each bunch. With the graph and image assigned, each node remembers the
// results at its last "cached positions" positions.
//
// Stored form: the graph-image relator's, then the long version header
// 1.00 and "fast disp fraction", "ignore high levels", "ignore low levels",
// "cached positions".
class egc_DispGraphImageRelator
    : public ebs_Stored<egc_DispGraphImageRelator,
                        egc_DISP_GRAPH_IMAGE_RELATOR_ID, evc_GraphImageRelator> {
 public:
  float fastDispFractionE = 1.0f;
  int32 ignoreHighLevelsE = 0;
  int32 ignoreLowLevelsE = 0;
  int32 cachedPositionsE = 1;

  egc_DispGraphImageRelator() {}
  egc_DispGraphImageRelator(const egc_DispGraphImageRelator& relatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit egc_DispGraphImageRelator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~egc_DispGraphImageRelator() override {}
  using ebs_Stored::operator=;

  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  evc_GraphImageRelator& operator=(
      const evc_GraphImageRelator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  // The four parameters; the cache starts again.
  virtual egc_DispGraphImageRelator& operator=(
      const egc_DispGraphImageRelator& relatorA);
  bool operator==(const ebs_Object& objectA) const override;

  // Bunch graphs first.
  bool cue1(const ebs_ClassId& classIdA) const override;
  float sim(const evc_CueGraph& graphA, const ege_Cluster2D& positionsA,
            const evc_CueImage& imageA) const override;
  using evc_GraphImageRelator::sim;
  // Through the cache when graphA and imageA are the assigned objects.
  float disp(const evc_CueGraph& graphA, const ege_Cluster2D& positionsA,
             const evc_CueImage& imageA, ets_Float2DVecArr& dispsA,
             ebs_FloatArr& simsA) const override;
  using evc_GraphImageRelator::disp;
  // A bunch graph only; another graph throws and the previous one stays.
  void assign(const evc_CueGraphPtr& graphA) const override;
  void assign(const evc_CueImagePtr& imageA) const override;
  float nodeSim(int32 iA, const ets_Float2DVec& posA) const override;
  float nodeDisp(int32 iA, const ets_Float2DVec& posA,
                 ets_Float2DVec& dispA) const override;
  // Empties the cache for the assigned graph (when a graph and an image are
  // assigned and cached positions is at least 1).
  void resetCache() const;

  const ets_Float2DVecArr& resultDisps() const { return resultDispsE; }
  const ebs_FloatArr& resultSims() const { return resultSimsE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // The image's jet at posA, only the level band's kernels on a spatial jet
  // image.
  const egc_APhCue& imageJet(const evc_CueImage& imageA,
                             const ets_Float2DVec& posA,
                             const egc_GaborParam& paramA) const;
  float compare(const egc_APhBunchCue& bunchA, const egc_APhCue& jetA,
                const egc_GaborParam& paramA, ets_Float2DVec& dispA) const;
  bool bandActive() const {
    return ignoreHighLevelsE > 0 || ignoreLowLevelsE > 0;
  }

  mutable ets_Float2DVecArr resultDispsE;
  mutable ebs_FloatArr resultSimsE;
  mutable ebs_FloatArr workValuesE;
  mutable ebs_IntArr workIndicesE;
  // Per node the positions, displacements and similarities of its slots
  // (grown as slots fill), and its last filled slot (-1: none).
  mutable ert_TmplArr<ets_Float2DVecArr> cachePosE;
  mutable ert_TmplArr<ets_Float2DVecArr> cacheDispE;
  mutable ert_TmplArr<ebs_FloatArr> cacheSimE;
  mutable ebs_IntArr lastSlotE;
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_DISPGRAPHIMAGERELATOR_H_
