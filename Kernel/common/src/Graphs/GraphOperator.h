#ifndef KERNEL_COMMON_SRC_GRAPHS_GRAPHOPERATOR_H_
#define KERNEL_COMMON_SRC_GRAPHS_GRAPHOPERATOR_H_

#include "Kernel/common/src/Graphs/GraphInterface.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"

// Changes a spatial graph (modify) or derives a new one from it (map). An
// implementation overrides at least one; each default is written in terms
// of the other. An operator that overrides neither throws
// ert_NotImplementedError naming its class instead of recursing without end.
class egp_GraphOperator
    : public egp_InterfaceT<egp_GraphOperator, egp_GRAPH_OPERATOR_ID, true> {
 public:
  egp_GraphOperator() {}
  egp_GraphOperator(const egp_GraphOperator&)
      : ert_RefCounter(), egp_InterfaceT() {}
  // Copies nothing.
  virtual egp_GraphOperator& operator=(const egp_GraphOperator&) {
    return *this;
  }
  using egp_InterfaceT::operator=;
  // graphA becomes map(graphA) (through its converting assignment).
  virtual void modify(egp_SpatialGraph& graphA) const;
  // outA becomes a copy of inA (its converting assignment), then modify.
  virtual void map(const egp_SpatialGraph& inA, egp_SpatialGraph& outA) const;

 private:
  // Set while a default body runs on this operator.
  mutable bool inDefaultE = false;
  friend class egp_GraphOperatorDefault;
};

#endif  // KERNEL_COMMON_SRC_GRAPHS_GRAPHOPERATOR_H_
