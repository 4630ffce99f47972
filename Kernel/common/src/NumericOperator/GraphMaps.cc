#include "Kernel/common/src/NumericOperator/GraphMaps.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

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
  const int32 k = refGraphE.numberOfNodes();
  // The products below do not check their sizes.
  if (avgE.size() != 2 * k || (eigenMatE.height() > 0 && eigenMatE.width() != 2 * k)) {
    throw ert_Error("%s:\nthe mean shape (%i) and the eigen rows (%i) must hold "
                    "x and y of the %i reference nodes",
                    "void vop_EigenShapeMap::map( const egp_SpatialGraph& "
                    "inGraphA, egp_SpatialGraph& outGraphA ) const",
                    avgE.size(), eigenMatE.width(), k);
  }
  egp_SpatialGraph g(inGraphA);
  const ets_Float2DAlt t = egp_float2DAlt(g, refGraphE, ets_RIGID_MIRROR);
  g.transform(ets_Float3DAlt(t), ebs_BitField(egp_RawNode::kAllGroups));
  egp_rbfMap2D(refGraphE, g, rbfE, ets_RIGID_MIRROR, ege_RBF_LINEAR);
  ege_Cluster2D s = refGraphE.clusterXY(ebs_BitField(egp_RawNode::kAllGroups));
  ets_FloatVec v;
  v.size(2 * k, false);
  for (int32 i = 0; i < k; ++i) {
    s.arrPtrE[i] = rbfE.map(s.arrPtrE[i]);
    v[2 * i] = s.arrPtrE[i].xE;
    v[2 * i + 1] = s.arrPtrE[i].yE;
  }
  ets_FloatVec d = v;
  for (int32 i = 0; i < 2 * k; ++i) d[i] -= avgE[i];
  ets_FloatVec c = eigenMatE * d;
  if (subDimE > 0) {
    for (int32 i = subDimE; i < c.size(); ++i) c[i] = 0;
  }
  v = eigenMatE.transposed() * c;
  const ets_Float2DAlt back = t.inverted();
  for (int32 i = 0; i < k; ++i) {
    const float x = (v.size() == 2 * k ? v[2 * i] : 0) + avgE[2 * i];
    const float y = (v.size() == 2 * k ? v[2 * i + 1] : 0) + avgE[2 * i + 1];
    s.arrPtrE[i] = back * ets_Float2DVec(x, y);
  }
  // The reference with the projected x and y; its z stays (the graph's own
  // x-y setter would zero it).
  outGraphA = refGraphE;
  for (int32 i = 0; i < k; ++i) {
    const float z = outGraphA.position(i).zE;
    outGraphA.position(i, ets_Float3DVec(s.arrPtrE[i].xE, s.arrPtrE[i].yE, z));
  }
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
  for (int32 e = 0; e < nodeParamE.size(); ++e) {
    const int32 id = int32(nodeParamE.key(e));
    const auto& weights = static_cast<const ebs_ObjectISet&>(
        nodeParamE.arrPtrE[e].object(ebs_classOf<ebs_OBJECT_ISET_ID>()));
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
    int32 node = graphA.index(id);
    if (node < 0) {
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
