#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_GRAPHMAPS_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_GRAPHMAPS_H_

#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/Graphs/GraphOperator.h"
#include "Kernel/common/src/Graphs/SpatialMap.h"
#include "Kernel/common/src/NumericOperator/Operator.h"
#include "Kernel/common/src/Tensor/Mat.h"

// Regularises a landmark graph with a linear shape model: the input is
// aligned to the reference graph (rigid with mirroring), resampled at every
// reference node through a linear radial-basis map, projected onto the
// first sub dim modes of the eigen matrix about the mean shape (x0, y0, x1,
// y1, ... of the reference nodes), and returned as the reference graph
// (its ids, edges and z) with the projected x, y carried back into the
// input's frame. A mean shape or eigen rows of another length than twice
// the reference's node count are refused.
//
// Stored form 1.00: "ref graph = ", "avg =       ", "eigen mat = ", "sub
// dim =   ".
class vop_EigenShapeMap
    : public vop_Stored<vop_EigenShapeMap, vop_EIGEN_SHAPE_MAP_ID, egp_SpatialMap> {
 public:
  egp_SpatialGraph refGraphE;
  ets_FloatVec avgE;
  ets_FloatMat eigenMatE;
  // -1 or 0: every mode.
  int32 subDimE = -1;

  vop_EigenShapeMap() {}
  vop_EigenShapeMap(const vop_EigenShapeMap& mapA) : ert_RefCounter(), vop_Stored() {
    operator=(mapA);
  }
  explicit vop_EigenShapeMap(const ebs_Object& objectA) { operator=(objectA); }
  ~vop_EigenShapeMap() override {}

  virtual vop_EigenShapeMap& operator=(const vop_EigenShapeMap& mapA);
  using vop_Stored::operator=;
  void free() override {}

  using egp_SpatialMap::map;
  void map(const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // Refitted by every map.
  mutable ege_RBFMap2D rbfE;
};

// Adds nodes to a graph, or moves existing ones, at weighted sums of other
// nodes' positions: node param maps a node id to a set of (node id,
// weight). Entries apply in the set's order, so a later entry may use a
// node an earlier one placed. A weight naming a node the graph lacks is
// refused (the entries before it stay applied).
//
// Stored form 1.00: "{", "node param = " and the set, "}".
class vop_InsertNodesGraphOp
    : public vop_Stored<vop_InsertNodesGraphOp, vop_INSERT_NODES_GRAPH_OP_ID,
                        egp_GraphOperator> {
 public:
  ebs_ObjectISet nodeParamE;

  vop_InsertNodesGraphOp() {}
  vop_InsertNodesGraphOp(const vop_InsertNodesGraphOp& opA)
      : ert_RefCounter(), vop_Stored() {
    operator=(opA);
  }
  explicit vop_InsertNodesGraphOp(const ebs_Object& objectA) { operator=(objectA); }
  ~vop_InsertNodesGraphOp() override {}

  virtual vop_InsertNodesGraphOp& operator=(const vop_InsertNodesGraphOp& opA) {
    if (this != &opA) nodeParamE = opA.nodeParamE;
    return *this;
  }
  using vop_Stored::operator=;
  void free() override {}

  void modify(egp_SpatialGraph& graphA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_GRAPHMAPS_H_
