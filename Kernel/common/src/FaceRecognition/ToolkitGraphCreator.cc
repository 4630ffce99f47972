/*
 * Takes the main spatial graph from the container dcrE, stores the box around its nodes, and then
 * stores a second graph made in one of two ways: a copy of the held output graph mapped onto the
 * landmarks, or copied landmark nodes with the requested ids first. inProcess is const and
 * delivers its results only through dcrE. Writing and reading share one field list, so their
 * labels and order cannot drift apart.
 */
#include "Kernel/common/src/FaceRecognition/ToolkitGraphCreator.h"

#include <algorithm>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"

namespace {

const char kToolkitInProcess[] = "void vfr_ToolkitGraphCreator::inProcess() const";

// The number beside a field is the first version that holds it. The writer ignores it and the
// reader skips fields newer than the stream: version 1.01 fills all but the output graph.
template <class M, class F>
void creatorFields(M& creatorA, F fieldA) {
  fieldA("id arr = ", creatorA.idArrE, 100);
  fieldA("group bf mask = ", creatorA.groupBFMaskE, 100);
  fieldA("max nodes = ", creatorA.maxNodesE, 101);
  fieldA("out graph ref = ", creatorA.outGraphRefE, 102);
}

}  // namespace

vfr_ToolkitGraphCreator& vfr_ToolkitGraphCreator::operator=(
    const vfr_ToolkitGraphCreator& creatorA) {
  if (this == &creatorA) return *this;
  epi_Module::operator=(creatorA);
  idArrE = creatorA.idArrE;
  groupBFMaskE = creatorA.groupBFMaskE;
  maxNodesE = creatorA.maxNodesE;
  outGraphRefE = creatorA.outGraphRefE;
  return *this;
}

void vfr_ToolkitGraphCreator::inProcess() const {
  if (!dcrE.contains(epi_MAIN_SPATIAL_GRAPH)) {
    throw ert_Error("%s: epi_MAIN_SPATIAL_GRAPH missing", kToolkitInProcess);
  }
  const egp_SpatialGraph& g = dcrE.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  dcrE.set(epi_TOOLKIT_BOUNDING_BOX, g.boundingBoxXY(ebs_BitField(0xFFFFFFFFu)));

  if (const ebs_Object* out = outGraphRefE.get()) {
    const auto* model = out->is(egp_SPATIAL_GRAPH_ID)
                            ? dynamic_cast<const egp_SpatialGraph*>(out)
                            : nullptr;
    if (model == nullptr) {
      throw ert_Error("%s: the output graph is a '%s', not an egp_SpatialGraph",
                      kToolkitInProcess, out->pid().nameE);
    }
    // The transform works in place, so it is applied to a copy and the held graph stays as it was
    // for the next call.
    egp_SpatialGraph bent(*model);
    const ege_RBFMap2D map =
        egp_rbfMap2D(bent, g, ets_RIGID_MIRROR, ege_RBF_LINEAR);
    bent.transformXY(map, ebs_BitField(0xFFFFFFFFu));
    dcrE.set(epi_TOOLKIT_GRAPH, bent);
    return;
  }

  auto& t = static_cast<egp_SpatialGraph&>(
      dcrE.set(epi_TOOLKIT_GRAPH, ebs_classOf<egp_SPATIAL_GRAPH_ID>()));
  t.numberOfNodes(0);
  const int32 n = g.numberOfNodes();
  std::vector<int32> order(static_cast<size_t>(n));
  for (int32 p = 0; p < n; ++p) order[p] = p;
  const uint32 mask = groupBFMaskE.wordE;
  for (int32 k = 0; k < idArrE.size(); ++k) {
    int32 j = 0;
    // A node needs every mask bit: mask 6 accepts group bits 7 but not 4, and mask 0 accepts any
    // node. The first match in node order is taken.
    while (j < n && !((g.groupBF(j).wordE & mask) == mask && g.id(j) == idArrE[k])) {
      ++j;
    }
    if (j == n) {
      throw ert_Error("%s: id '%i' not found in graph", kToolkitInProcess, idArrE[k]);
    }
    // Requested ids are distinct, so node j is not among positions 0 .. k - 1.
    const auto at = std::find(order.begin(), order.end(), j);
    // Swapping keeps order a permutation, so no node is lost or doubled. With four nodes and
    // matches 2 then 0, it goes from 0 1 2 3 to 2 1 0 3 to 2 0 1 3.
    if (k < n) std::swap(order[size_t(k)], *at);
  }
  const int32 m = std::min(n, maxNodesE);
  for (int32 p = 0; p < m; ++p) {
    t.addNode();
    t.spatialNode(p) = g.spatialNode(order[size_t(p)]);
  }
  // Five requested ids with the default maximum of 3 end here with "extracted 3 of 5". A negative
  // maximum counts as 0.
  if (std::max(m, 0) < idArrE.size()) {
    throw ert_Error("%s: extracted %i of %i requested nodes", kToolkitInProcess, m,
                    idArrE.size());
  }
}

esm_OutStream& vfr_ToolkitGraphCreator::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), kVersion, false);
  creatorFields(*this, [&](const char* labelA, const auto& valueA, int32) {
    epi_cnv::put(outA, labelA, valueA);
  });
  return outA;
}

esm_InStream& vfr_ToolkitGraphCreator::readData(esm_InStream& inA) {
  // Starting from a copy lets fields missing in an older version keep their present values, and
  // this object changes only once reading has succeeded.
  vfr_ToolkitGraphCreator read(*this);
  read.readModuleHeader(inA);
  const int32 version = ebs_version(inA, pid(), kVersion, false);
  creatorFields(read, [&](const char* labelA, auto& valueA, int32 sinceA) {
    if (version >= sinceA) epi_cnv::get(inA, labelA, valueA);
  });
  *this = read;
  return inA;
}
