/*
 * Derives a pose matrix from the direction between two model nodes. process first resolves both
 * graphs and node ids, then fits each model to the located graph, subtracts the carried nodes, and
 * builds the matrix from the normalised difference.
 */
#include "Kernel/common/src/LocalFeature/TwoPointPoseEstimator.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/Alt.h"

namespace {

const char kTppSig[] =
    "void vlf_TwoPointPoseEstimator::process( const egp_SpatialGraph& graphA, "
    "ets_Float3DMat& outPoseMatA ) const";

const egp_SpatialGraph& modelGraph(const ebs_ObjectRef& refA, const char* whichA) {
  const ebs_Object* held = refA.get();
  const auto* graph = held != nullptr && held->is(egp_SPATIAL_GRAPH_ID)
                          ? dynamic_cast<const egp_SpatialGraph*>(held)
                          : nullptr;
  if (graph == nullptr) throw ert_Error("%s:\nmissing or incorrect %s", kTppSig, whichA);
  return *graph;
}

// The model node's position; an id the graph lacks throws, naming it.
ets_Float3DVec modelPoint(const egp_SpatialGraph& graphA, int32 idA, const char* whichA) {
  const int32 index = graphA.index(idA);
  if (index < 0) {
    throw ert_Error("%s:\n%s has no node with id %i", kTppSig, whichA, idA);
  }
  return graphA.position(index);
}

}  // namespace

vlf_TwoPointPoseEstimator& vlf_TwoPointPoseEstimator::operator=(
    const vlf_TwoPointPoseEstimator& estimatorA) {
  if (this == &estimatorA) return *this;
  graph1E = estimatorA.graph1E;
  graph2E = estimatorA.graph2E;
  id1E = estimatorA.id1E;
  id2E = estimatorA.id2E;
  sphericZCorrectionE = estimatorA.sphericZCorrectionE;
  return *this;
}

void vlf_TwoPointPoseEstimator::process(const egp_SpatialGraph& graphA,
                                        ets_Float3DMat& outPoseMatA) const {
  const egp_SpatialGraph& g1 = modelGraph(graph1E, "graph 1");
  const egp_SpatialGraph& g2 = modelGraph(graph2E, "graph 2");
  const ets_Float3DVec p1 = modelPoint(g1, id1E, "graph 1");
  const ets_Float3DVec p2 = modelPoint(g2, id2E, "graph 2");
  const ets_Float3DAlt a1 = egp_rigidAlt2DFit(g1, graphA);
  const ets_Float3DAlt a2 = egp_rigidAlt2DFit(g2, graphA);
  // Each node goes through the fit of its own model, and only then do both lie in the located
  // frame and can be subtracted.
  ets_Float3DVec v = a2 * p2 - a1 * p1;
  if (sphericZCorrectionE) {
    const ets_Float3DMat& m = a1.matE;
    // The length of the first matrix row is the scale of the fit when the matrix is a rotation
    // times a scale. Only the first fit supplies it.
    const float k = static_cast<float>(std::sqrt(
        static_cast<double>(m.m00E) * m.m00E + static_cast<double>(m.m01E) * m.m01E +
        static_cast<double>(m.m02E) * m.m02E));
    // This length is meaningful only if both models share one coordinate frame and unit.
    const ets_Float3DVec d = p2 - p1;
    const float l = static_cast<float>(static_cast<double>(k) * std::sqrt(d * d));
    // Depth follows from Pythagoras: length 5 with x = 3 and y = 0 gives z = 4. If x and y already
    // exceed the length, z becomes 0 instead of the root of a negative number. The result is never
    // negative, whatever sign the fits gave.
    v.zE = std::sqrt(std::max(0.0f, l * l - v.xE * v.xE - v.yE * v.yE));
  }
  const float length = std::sqrt(v * v);
  // Coinciding points leave v at zero, and the matrix is then all zeros.
  if (length != 0.0f) v = v * (1.0f / length);
  // The third row is v and the first two are perpendicular to it. v = (0, 0, 1) gives the
  // identity; (0.6, 0, 0.8) gives a first row of (0.8, 0, -0.6).
  outPoseMatA = ets_Float3DMat(v.zE, 0.0f, -v.xE, 0.0f, v.zE, -v.yE, v.xE, v.yE, v.zE);
}

// Labels and their order match readData; change both together.
esm_OutStream& vlf_TwoPointPoseEstimator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "graph 1 =              ", graph1E);
  esm_writeAligned(outA, "graph 2 =              ", graph2E);
  esm_writeAligned(outA, "id 1 =                 ", id1E);
  esm_writeAligned(outA, "id 2 =                 ", id2E);
  esm_writeAligned(outA, "spheric z correction = ", sphericZCorrectionE);
  return outA;
}

esm_InStream& vlf_TwoPointPoseEstimator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  esm_readField(inA, "graph 1", graph1E);
  esm_readField(inA, "graph 2", graph2E);
  esm_readField(inA, "id 1", id1E);
  esm_readField(inA, "id 2", id2E);
  esm_readField(inA, "spheric z correction", sphericZCorrectionE);
  return inA;
}
