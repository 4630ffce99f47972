#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_SELECTIVEGRAPHMERGER_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_SELECTIVEGRAPHMERGER_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Graphs/GraphMerger.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"

// Merges two graphs of one face: each contributes the nodes whose ids are
// listed for it; nodes from both are blended by the node balance (weight
// of the second), the others taken over; the principal matrices are
// blended by the matrix balance. The result lists the first graph's
// selected nodes, then those only the second contributes, with ids and
// positions only.
//
// Stored form: version 1.00, "id arr 1", "id arr 2", "mat balance", "node
// balance" (labels padded to 15 columns); a text line that is missing
// leaves its field unchanged.
class vlf_SelectiveGraphMerger
    : public ebs_Stored<vlf_SelectiveGraphMerger, vlf_SELECTIVE_GRAPH_MERGER_ID,
                        egp_GraphMerger> {
 public:
  ebs_IntArr idArr1E;
  ebs_IntArr idArr2E;
  float matBalanceE = 0.0f;
  float nodeBalanceE = 0.5f;

  vlf_SelectiveGraphMerger() {}
  vlf_SelectiveGraphMerger(const vlf_SelectiveGraphMerger& mergerA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(mergerA);
  }
  explicit vlf_SelectiveGraphMerger(const ebs_Object& objectA) { operator=(objectA); }
  ~vlf_SelectiveGraphMerger() override {}
  using ebs_Stored::operator=;
  egp_GraphMerger& operator=(const egp_GraphMerger& mergerA) override {
    operator=(static_cast<const ebs_Object&>(mergerA));
    return *this;
  }
  virtual vlf_SelectiveGraphMerger& operator=(const vlf_SelectiveGraphMerger& mergerA);
  void free() override {}

  using egp_GraphMerger::merge;
  void merge(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
             egp_SpatialGraph& resultA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_SELECTIVEGRAPHMERGER_H_
