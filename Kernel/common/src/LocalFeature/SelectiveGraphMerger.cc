/*
 * Merges chosen nodes of two graphs into a new one and reads and writes the settings for it.
 * merge() cuts each graph's ids down to those listed for it, writes the first selection, blending
 * positions where both select a node, and then appends what only the second selects. blend()
 * serves the matrix and the positions, each with its own weight. writeData() and readData() must
 * keep the same field order, as binary streams are read by position alone.
 */
#include "Kernel/common/src/LocalFeature/SelectiveGraphMerger.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// The words up to the equals sign must agree with those readData() takes, or a written text field
// would be skipped on reading.
const char* const kSgmLabels[4] = {"id arr 1 =     ", "id arr 2 =     ",
                                   "mat balance =  ", "node balance = "};

// The graph's node ids in node order.
ebs_IntArr ids(const egp_SpatialGraph& graphA) {
  ebs_IntArr out;
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) out.add(graphA.id(i));
  return out;
}

float blend(float aA, float bA, float wA) { return (1.0f - wA) * aA + wA * bA; }

}  // namespace

vlf_SelectiveGraphMerger& vlf_SelectiveGraphMerger::operator=(
    const vlf_SelectiveGraphMerger& mergerA) {
  if (this == &mergerA) return *this;
  idArr1E = mergerA.idArr1E;
  idArr2E = mergerA.idArr2E;
  matBalanceE = mergerA.matBalanceE;
  nodeBalanceE = mergerA.nodeBalanceE;
  return *this;
}

void vlf_SelectiveGraphMerger::merge(const egp_SpatialGraph& graph1A,
                                     const egp_SpatialGraph& graph2A,
                                     egp_SpatialGraph& resultA) const {
  // The inputs may be the result itself: they are read from copies.
  const egp_SpatialGraph g1 = graph1A, g2 = graph2A;
  resultA.free();
  const ets_Float3DMat& a = g1.principalMatE;
  const ets_Float3DMat& b = g2.principalMatE;
  const float m = matBalanceE;
  resultA.principalMatE = ets_Float3DMat(
      blend(a.m00E, b.m00E, m), blend(a.m01E, b.m01E, m), blend(a.m02E, b.m02E, m),
      blend(a.m10E, b.m10E, m), blend(a.m11E, b.m11E, m), blend(a.m12E, b.m12E, m),
      blend(a.m20E, b.m20E, m), blend(a.m21E, b.m21E, m), blend(a.m22E, b.m22E, m));
  // A listed id that the graph lacks drops out here, so index() below is asked only for ids the
  // graph holds.
  const ebs_IntArr s1 = ids(g1).intersection(idArr1E);
  const ebs_IntArr s2 = ids(g2).intersection(idArr2E);
  const float w = nodeBalanceE;
  const auto append = [&resultA](int32 idA, const ets_Float3DVec& posA) {
    resultA.addNode();
    const int32 i = resultA.numberOfNodes() - 1;
    resultA.id(i, idA);
    resultA.position(i, posA);
  };
  for (int32 k = 0; k < s1.size(); ++k) {
    const int32 id = s1[k];
    ets_Float3DVec p = g1.position(g1.index(id));
    // The test is on the selection, not on g2: a node that g2 has but that is not listed for it
    // keeps the first graph's position.
    if (s2.contains(id)) {
      const ets_Float3DVec q = g2.position(g2.index(id));
      p = ets_Float3DVec(blend(p.xE, q.xE, w), blend(p.yE, q.yE, w), blend(p.zE, q.zE, w));
    }
    append(id, p);
  }
  for (int32 k = 0; k < s2.size(); ++k) {
    const int32 id = s2[k];
    // Shared ids were already written by the first loop; without this test they would appear
    // twice.
    if (!s1.contains(id)) append(id, g2.position(g2.index(id)));
  }
}

esm_OutStream& vlf_SelectiveGraphMerger::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, kSgmLabels[0], idArr1E);
  esm_writeAligned(outA, kSgmLabels[1], idArr2E);
  esm_writeAligned(outA, kSgmLabels[2], matBalanceE);
  esm_writeAligned(outA, kSgmLabels[3], nodeBalanceE);
  return outA;
}

esm_InStream& vlf_SelectiveGraphMerger::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  if (!inA.text()) {
    esm_readValue(inA, idArr1E);
    esm_readValue(inA, idArr2E);
    esm_readValue(inA, matBalanceE);
    esm_readValue(inA, nodeBalanceE);
    return inA;
  }
  // Each line only when it is there.
  if (inA.take("id arr 1 =")) esm_readValue(inA, idArr1E);
  if (inA.take("id arr 2 =")) esm_readValue(inA, idArr2E);
  if (inA.take("mat balance =")) esm_readValue(inA, matBalanceE);
  if (inA.take("node balance =")) esm_readValue(inA, nodeBalanceE);
  return inA;
}
