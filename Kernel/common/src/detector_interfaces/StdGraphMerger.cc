/*
 * Builds one landmark graph from two by matching node ids, and stores the four settings that steer
 * it. merge() makes two passes: the first walks graph 1 and blends or keeps its nodes, the second
 * adds the nodes of graph 2 whose ids graph 1 lacks. The result therefore lists graph 1's order
 * first, then graph 2's leftovers. writeData() and readData() must keep the same field order,
 * since the binary form has no labels to tell fields apart.
 */
#include "Kernel/common/src/detector_interfaces/StdGraphMerger.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const int32 kStdGraphMergerVersionG = 100;

}  // namespace

void vde_StdGraphMerger::merge(const egp_SpatialGraph& graph1A,
                               const egp_SpatialGraph& graph2A,
                               egp_SpatialGraph& outA) const {
  if (&outA == &graph1A || &outA == &graph2A) {
    // Emptying the result first would empty an input.
    egp_SpatialGraph result;
    // The recursion ends after one level, because the local result can't be one of the inputs.
    merge(graph1A, graph2A, result);
    outA = result;
    return;
  }
  outA.free();
  const float b = matBalanceE;
  const float w = nodeBalanceE;
  // The default balance 0 takes the axes of graph 1; at 0.25 they are three quarters graph 1 and
  // one quarter graph 2.
  outA.principalMatE =
      graph1A.principalMatE * (1.0f - b) + graph2A.principalMatE * b;
  auto append = [&outA](int32 idA, const ets_Float3DVec& pA) {
    egp_SpatialNode& node = static_cast<egp_SpatialNode&>(outA.addNode());
    node.idE = idA;
    node.positionE = pA;
  };
  for (int32 i = 0; i < graph1A.numberOfNodes(); ++i) {
    const int32 id = graph1A.id(i);
    const ets_Float3DVec& p = graph1A.position(i);
    const int32 k = graph2A.index(id);
    // A negative index means graph 2 has no node with this id. A matched node is blended whatever
    // the two switches say. With w = 0.25, x values 10 and 20 give 0.75 * 10 + 0.25 * 20 = 12.5.
    if (k >= 0) {
      const ets_Float3DVec& q = graph2A.position(k);
      append(id, ets_Float3DVec((1.0f - w) * p.xE + w * q.xE,
                                (1.0f - w) * p.yE + w * q.yE,
                                (1.0f - w) * p.zE + w * q.zE));
    } else if (useUnmatched1E) {
      append(id, p);
    }
  }
  // Off by default, so a graph 2 node without a partner is normally dropped.
  if (!useUnmatched2E) return;
  for (int32 k = 0; k < graph2A.numberOfNodes(); ++k) {
    // Ids found in graph 1 were already blended in the first pass; adding them here would put them
    // in twice.
    if (graph1A.index(graph2A.id(k)) < 0) {
      append(graph2A.id(k), graph2A.position(k));
    }
  }
}

esm_OutStream& vde_StdGraphMerger::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kStdGraphMergerVersionG, true);
  esm_writeAligned(outA, "use unmatched 1 = ", useUnmatched1E);
  esm_writeAligned(outA, "use unmatched 2 = ", useUnmatched2E);
  esm_writeAligned(outA, "mat balance =     ", matBalanceE);
  return esm_writeAligned(outA, "node balance =    ", nodeBalanceE);
}

esm_InStream& vde_StdGraphMerger::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kStdGraphMergerVersionG, true);
  // Starts as a copy of this object, so a setting whose line is absent from the text keeps its
  // current value.
  vde_StdGraphMerger read(*this);
  if (inA.text()) {
    if (inA.take("use unmatched 1 =")) esm_readValue(inA, read.useUnmatched1E);
    if (inA.take("use unmatched 2 =")) esm_readValue(inA, read.useUnmatched2E);
    if (inA.take("mat balance =")) esm_readValue(inA, read.matBalanceE);
    if (inA.take("node balance =")) esm_readValue(inA, read.nodeBalanceE);
  } else {
    // Binary data has no optional fields: all four are read, in the order writeData() wrote them.
    esm_readValue(inA, read.useUnmatched1E);
    esm_readValue(inA, read.useUnmatched2E);
    esm_readValue(inA, read.matBalanceE);
    esm_readValue(inA, read.nodeBalanceE);
  }
  // Taken over in one step at the end, so a read that throws on the way leaves the settings as
  // they were.
  operator=(read);
  return inA;
}
