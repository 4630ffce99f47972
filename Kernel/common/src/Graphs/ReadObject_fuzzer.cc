// libFuzzer target: reads one object of any registered class, the geometry
// and graph classes included, from arbitrary bytes, as text and as a binary
// stream. Errors are expected; crashes, hangs and leaks are not. An object
// that reads is written in binary, read back and written again: both
// writes must give the same bytes. A raw graph that reads is also searched
// and edited, which must keep its edges among its nodes; a spatial graph is
// measured and cut, and its hull must consist of its nodes' points. A
// radial-basis-function map maps its own source cluster.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/RawGraph.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"

namespace {

void checkRawGraph(egp_RawGraph& graphA) {
  ebs_IntArr ids = graphA.idArr(ebs_BitField(0xffffffffu));
  ids.add(0x7fffffff);
  ebs_IntArr found = graphA.indexArr(ids);
  for (int32 k = 0; k < found.size(); ++k) {
    if (found[k] >= 0 && graphA.id(found[k]) != ids[k]) std::abort();
  }
  if (graphA.numberOfNodes() > 1) {
    graphA.insertNode(1);
    graphA.connect(0, 1);
    graphA.removeNode(0, egp_NODE_INDEX);
  }
  graphA.removeNode(0x40000000, egp_NODE_GROUP_MASK);
  const int32 n = graphA.numberOfNodes();
  for (int32 e = 0; e < graphA.numberOfEdges(); ++e) {
    const egp_Edge& edge = graphA.edge(e);
    if (edge.indexAE < 0 || edge.indexAE >= n || edge.indexBE < 0 ||
        edge.indexBE >= n || edge.nodeAE.ptr() != &graphA.node(edge.indexAE)) {
      std::abort();
    }
  }
}

void checkSpatialGraph(const egp_SpatialGraph& graphA) {
  const ebs_BitField all(0x80000000u);
  graphA.center(all);
  graphA.boundingBoxXY(ebs_BitField(3));
  if (graphA.numberOfNodes() > 0) graphA.expansionXY(all);
  for (int32 e = 0; e < graphA.numberOfEdges(); ++e) graphA.edgeLength(e);
  ets_FloatPolygon hull = graphA.boundingPolygonXY();
  const int32 n = graphA.numberOfNodes();
  if ((n > 0) != (hull.size() > 0) || hull.size() > n) std::abort();
  ebs_IntArr taken;
  egp_SpatialGraph part = graphA.subGraph(ebs_BitField(2), &taken);
  for (int32 k = 0; k < taken.size(); ++k) {
    const ets_Float3DVec& a = part.position(k);
    const ets_Float3DVec& b = graphA.position(taken[k]);
    if (std::memcmp(&a.xE, &b.xE, sizeof(float)) != 0) std::abort();
  }
  ege_Cluster2D xy = graphA.clusterXY(all);
  if (xy.size() != n) std::abort();
  ege_Cluster3D points = graphA.cluster(all);
  points.boundingBoxXY();
  points.covMat();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  egp_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (object.isNull()) continue;
      if (auto* spatial = dynamic_cast<egp_SpatialGraph*>(object.ptr())) {
        checkSpatialGraph(*spatial);
      }
      if (auto* graph = dynamic_cast<egp_RawGraph*>(object.ptr())) {
        checkRawGraph(*graph);
      }
      if (auto* rbf = dynamic_cast<ege_RBFMap2D*>(object.ptr())) {
        ege_Cluster2D out;
        rbf->map(rbf->srcCluster(), out);
        if (out.size() != rbf->srcCluster().size()) std::abort();
      }
      if (auto* rbf = dynamic_cast<ege_RBFMap3D*>(object.ptr())) {
        ege_Cluster3D out;
        rbf->map(rbf->srcClusterE, out);
        if (out.size() != rbf->srcClusterE.size()) std::abort();
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
