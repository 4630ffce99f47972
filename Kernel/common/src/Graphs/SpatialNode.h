#ifndef KERNEL_COMMON_SRC_GRAPHS_SPATIALNODE_H_
#define KERNEL_COMMON_SRC_GRAPHS_SPATIALNODE_H_

#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

// A graph node with a 3D position ((0, 0, 0) when made).
//
// Two spatial nodes are equal when their ids and group fields are and each
// coordinate pair satisfies |a - b| <= 0.0001 * max(|a|, |b|): zero equals
// only zero, and a NaN nothing.
//
// Stored form: the raw node's, then text "position ( x, y, z )" on a line of
// its own, binary the three floats and a bool that is always false (a set
// one marks a format no longer read). The text reader takes "( x, y )" with
// z = 0.
class egp_SpatialNode
    : public ebs_Stored<egp_SpatialNode, egp_SPATIAL_NODE_ID, egp_RawNode> {
 public:
  ets_Float3DVec positionE;

  // A spatial node (or derived) whole; another node's id and field alone.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // A spatial node (or derived) by the typed comparison, another node by the
  // raw node's.
  bool operator==(const ebs_Object& objectA) const override;
  bool operator==(const egp_SpatialNode& nodeA) const;
  bool operator!=(const egp_SpatialNode& nodeA) const {
    return !operator==(nodeA);
  }
  using ebs_Object::read;
  esm_InStream& read(esm_InStream& inA) override;
  void rawInit() {}

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_GRAPHS_SPATIALNODE_H_
