#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_STDGRAPHMERGER_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_STDGRAPHMERGER_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphs/GraphMerger.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"

// Joins two landmark graphs of one face: nodes of both blended by the node
// balance (weight of the second), unmatched nodes kept by two switches, the
// axes blended by the mat balance. Merged nodes carry id and position only;
// no edges. Stored form 1.00: "use unmatched 1", "use unmatched 2", "mat
// balance", "node balance" (each line optional in text).
class vde_StdGraphMerger
    : public ebs_Stored<vde_StdGraphMerger, vde_STD_GRAPH_MERGER_ID,
                        egp_GraphMerger> {
 public:
  bool useUnmatched1E = true;
  bool useUnmatched2E = false;
  float matBalanceE = 0;
  float nodeBalanceE = 0.5f;

  vde_StdGraphMerger() {}
  vde_StdGraphMerger(const vde_StdGraphMerger& mergerA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(mergerA);
  }
  explicit vde_StdGraphMerger(const ebs_Object& objectA) { operator=(objectA); }
  ~vde_StdGraphMerger() override {}

  vde_StdGraphMerger& operator=(const vde_StdGraphMerger& mergerA) {
    if (this == &mergerA) return *this;
    useUnmatched1E = mergerA.useUnmatched1E;
    useUnmatched2E = mergerA.useUnmatched2E;
    matBalanceE = mergerA.matBalanceE;
    nodeBalanceE = mergerA.nodeBalanceE;
    return *this;
  }
  egp_GraphMerger& operator=(const egp_GraphMerger& mergerA) override {
    operator=(static_cast<const ebs_Object&>(mergerA));
    return *this;
  }
  using ebs_Stored::operator=;
  void free() override {}

  using egp_GraphMerger::merge;
  // outA must be another graph than the two merged ones (a merge into one
  // of them works on a copy of it).
  void merge(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
             egp_SpatialGraph& outA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_STDGRAPHMERGER_H_
