/*
 * Compares face graphs and pairs detections with tracks. The plain similarity works on x-y node
 * positions alone, while the matching relies on egp_sim and reads its values from a table filled
 * once. The other two helpers serve references: one rejects an object of the wrong class while it
 * is being read, the other hands out a centred copy of a graph.
 */
#include "Kernel/common/src/Tracker/Functions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Kernel/common/src/Graphs/GraphFit.h"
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
  // Without nodes the means below would divide by zero.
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
    // Raw positions are compared, so a pure shift lowers the result. Nodes at x 0 and 2 against
    // the same two shifted by 1 give r = 1 and sqrt(e / n) = 1, hence 1 / 2 = 0.5.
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
  // The work is done on a local graph, so a throw on the way leaves outA untouched.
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

void vtr_matchGraphs(const std::vector<const egp_SpatialGraph*>& candidatesA,
                     const std::vector<const egp_SpatialGraph*>& tracksA, float thrA,
                     ebs_IntArr& detToTrackA, ebs_IntArr& trackToDetA) {
  const int32 n = int32(candidatesA.size()), m = int32(tracksA.size());
  detToTrackA.size(n, false);
  // Set before the early return, so that an empty side still yields -1 throughout.
  detToTrackA.init(-1);
  trackToDetA.size(m, false);
  trackToDetA.init(-1);
  if (n == 0 || m == 0) return;
  std::vector<float> table(size_t(n) * size_t(m));
  for (int32 d = 0; d < n; ++d) {
    for (int32 t = 0; t < m; ++t) {
      table[size_t(d) * m + t] = egp_sim(*candidatesA[size_t(d)], *tracksA[size_t(t)]);
    }
  }
  for (int32 pairs = 0; pairs < std::min(n, m); ++pairs) {
    float best = 0.0f;
    int32 bestD = -1, bestT = -1;
    for (int32 d = 0; d < n; ++d) {
      if (detToTrackA[d] >= 0) continue;
      for (int32 t = 0; t < m; ++t) {
        if (trackToDetA[t] >= 0) continue;
        const float v = table[size_t(d) * m + t];
        // The first free pair is taken whatever its value, a negative one counting as 0. Ties keep
        // the lower candidate, then the lower track.
        if (bestD < 0 || v > best) {
          best = bestD < 0 ? std::max(0.0f, v) : v;
          bestD = d;
          bestT = t;
        }
      }
    }
    // No remaining pair can do better, so the search ends. With rows {0.9, 0.8} and {0.85, 0.3}
    // and a threshold of 0.5, candidate 0 takes track 0 and candidate 1 stays at -1.
    if (bestD < 0 || best < thrA) return;
    detToTrackA[bestD] = bestT;
    trackToDetA[bestT] = bestD;
  }
}
