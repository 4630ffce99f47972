/*
 * Implements two graph operations and their stored forms. The shape map hands its reference graph,
 * average and eigen matrix to egp_shapeProjection, which produces the output graph. The node
 * inserter changes a graph in place, setting each listed node to a weighted sum of the positions
 * of other nodes. Both readData methods fill a copy first, so a read that throws leaves the object
 * as it was.
 */
#include "Kernel/common/src/NumericOperator/GraphMaps.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

// rbfE is neither copied here nor stored.
vop_EigenShapeMap& vop_EigenShapeMap::operator=(const vop_EigenShapeMap& mapA) {
  if (this == &mapA) return *this;
  refGraphE = mapA.refGraphE;
  avgE = mapA.avgE;
  eigenMatE = mapA.eigenMatE;
  subDimE = mapA.subDimE;
  return *this;
}

void vop_EigenShapeMap::map(const egp_SpatialGraph& inGraphA,
                            egp_SpatialGraph& outGraphA) const {
  // A sub dim of 0 or less selects the full height: with 20 rows, 0 gives 20 and 8 gives 8.
  egp_shapeProjection(refGraphE, eigenMatE, avgE,
                      subDimE > 0 ? subDimE : eigenMatE.height(), inGraphA,
                      outGraphA, rbfE, true,
                      "void vop_EigenShapeMap::map( const egp_SpatialGraph& "
                      "inGraphA, egp_SpatialGraph& outGraphA ) const");
}

esm_OutStream& vop_EigenShapeMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "ref graph = ", refGraphE);
  esm_writeAligned(outA, "avg =       ", avgE);
  esm_writeAligned(outA, "eigen mat = ", eigenMatE);
  esm_writeAligned(outA, "sub dim =   ", subDimE);
  return outA;
}

esm_InStream& vop_EigenShapeMap::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  vop_EigenShapeMap read(*this);
  esm_readField(inA, "ref graph", read.refGraphE);
  esm_readField(inA, "avg", read.avgE);
  esm_readField(inA, "eigen mat", read.eigenMatE);
  esm_readField(inA, "sub dim", read.subDimE);
  *this = read;
  return inA;
}

void vop_InsertNodesGraphOp::modify(egp_SpatialGraph& graphA) const {
  // Entries are applied in order, so a later one may refer to a node inserted earlier. If one
  // throws, the changes of those before it remain in the graph.
  for (int32 e = 0; e < nodeParamE.size(); ++e) {
    const int32 id = int32(nodeParamE.key(e));
    const auto& weights = static_cast<const ebs_ObjectISet&>(
        nodeParamE.arrPtrE[e].object(ebs_classOf<ebs_OBJECT_ISET_ID>()));
    // The weights are used as given, without division by their sum. Weights 0.5 and 0.5 on (0, 0,
    // 0) and (4, 2, 0) give (2, 1, 0); an empty set gives the origin.
    double x = 0, y = 0, z = 0;
    for (int32 w = 0; w < weights.size(); ++w) {
      const int32 source = graphA.index(int32(weights.key(w)));
      if (source < 0) {
        throw ert_Error("%s:\nnode %i of the weights for node %i is not in the "
                        "graph",
                        "void vop_InsertNodesGraphOp::modify( egp_SpatialGraph& "
                        "graphA ) const",
                        int32(weights.key(w)), id);
      }
      const double weight = weights.indexedToDouble(w);
      const ets_Float3DVec& p = graphA.position(source);
      x += double(p.xE) * weight;
      y += double(p.yE) * weight;
      z += double(p.zE) * weight;
    }
    // Looked up after the sum is complete, so an existing node can contribute its old position to
    // its new one.
    int32 node = graphA.index(id);
    if (node < 0) {
      // The count before the addition is the index of the appended node.
      node = graphA.numberOfNodes();
      graphA.addNode();
    }
    graphA.id(node, id);
    graphA.position(node, ets_Float3DVec(float(x), float(y), float(z)));
  }
}

esm_OutStream& vop_InsertNodesGraphOp::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "node param = ", nodeParamE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vop_InsertNodesGraphOp::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  vop_InsertNodesGraphOp read(*this);
  esm_readKeyedBlock(inA, {esm_key("node param", read.nodeParamE)});
  *this = read;
  return inA;
}
