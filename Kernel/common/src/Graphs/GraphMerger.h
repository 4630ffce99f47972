#ifndef KERNEL_COMMON_SRC_GRAPHS_GRAPHMERGER_H_
#define KERNEL_COMMON_SRC_GRAPHS_GRAPHMERGER_H_

#include "Kernel/common/src/Graphs/GraphInterface.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"

// Combines two spatial graphs into one. An implementation fills the result
// of the three-argument merge; the two-argument forms return a new graph.
class egp_GraphMerger
    : public egp_InterfaceT<egp_GraphMerger, egp_GRAPH_MERGER_ID, true> {
 public:
  egp_GraphMerger() {}
  egp_GraphMerger(const egp_GraphMerger&) : ert_RefCounter(), egp_InterfaceT() {}
  // Copies nothing.
  virtual egp_GraphMerger& operator=(const egp_GraphMerger&) { return *this; }
  using egp_InterfaceT::operator=;
  virtual void merge(const egp_SpatialGraph& graph1A,
                     const egp_SpatialGraph& graph2A,
                     egp_SpatialGraph& resultA) const = 0;
  // A default spatial graph filled by the three-argument merge.
  virtual egp_SpatialGraph merge(const egp_SpatialGraph& graph1A,
                                 const egp_SpatialGraph& graph2A) const;
  egp_SpatialGraph operator()(const egp_SpatialGraph& graph1A,
                              const egp_SpatialGraph& graph2A) const {
    return merge(graph1A, graph2A);
  }
};

#endif  // KERNEL_COMMON_SRC_GRAPHS_GRAPHMERGER_H_
