#include "Kernel/common/src/Tracker/Functions.h"

#include <cmath>

#include "Kernel/common/src/Runtime/Error.h"

const ebs_BitField vtr_allNodesG(0xFFFFFFFFu);

float vtr_plainSim(const egp_SpatialGraph& g1A, const egp_SpatialGraph& g2A) {
  const int32 n = g1A.numberOfNodes();
  if (g2A.numberOfNodes() != n) {
    throw ert_Error(
        "%s:\ngraphs differ in size",
        "float vtr_plainSim( const egp_SpatialGraph& g1A, const "
        "egp_SpatialGraph& g2A )");
  }
  if (n == 0) return 0;
  float c1x = 0, c1y = 0, c2x = 0, c2y = 0;
  for (int32 i = 0; i < n; ++i) {
    c1x += g1A.position(i).xE;
    c1y += g1A.position(i).yE;
    c2x += g2A.position(i).xE;
    c2y += g2A.position(i).yE;
  }
  c1x /= n;
  c1y /= n;
  c2x /= n;
  c2y /= n;
  float a1 = 0, a2 = 0, e = 0;
  for (int32 i = 0; i < n; ++i) {
    const ets_Float3DVec& p1 = g1A.position(i);
    const ets_Float3DVec& p2 = g2A.position(i);
    a1 += (p1.xE - c1x) * (p1.xE - c1x) + (p1.yE - c1y) * (p1.yE - c1y);
    a2 += (p2.xE - c2x) * (p2.xE - c2x) + (p2.yE - c2y) * (p2.yE - c2y);
    e += (p1.xE - p2.xE) * (p1.xE - p2.xE) + (p1.yE - p2.yE) * (p1.yE - p2.yE);
  }
  const float r1 = std::sqrt(a1 / n);
  const float r2 = std::sqrt(a2 / n);
  const float r = r1 < r2 ? r1 : r2;
  const float t = r + std::sqrt(e / n);
  return t > 0 ? r / t : 0.0f;
}

void vtr_centredRefGraph(const ebs_ObjectRef& refA, egp_SpatialGraph& outA,
                         const char* signatureA) {
  if (refA.empty()) {
    throw ert_Error("%s:\nreference graph missing", signatureA);
  }
  egp_SpatialGraph graph;
  graph = *refA.get();
  graph.move(ets_Float3DVec() - graph.center(vtr_allNodesG), vtr_allNodesG);
  outA = graph;
}

void vtr_checkRef(esm_InStream& inA, const ebs_ObjectRef& refA,
                  const ebs_ClassId& classA, const char* ownerA,
                  const char* fieldA) {
  if (refA.empty() || refA.get()->is(classA.idE)) return;
  inA.parseError("%s: the %s is a %s, not a %s", ownerA, fieldA,
                 refA.get()->pid().nameE, classA.nameE);
}
