/*
 * Answers questions about an epi_CommonDCR and writes landmark positions into it. The queries test
 * contains() or held slots before reading, so a missing entry becomes null, false, zero or
 * kAbsent, and Outcome separates that from an entry of the wrong shape. Node lookups go from an id
 * to an index to a position through positionOf, whichever graph is read. The setters fill the main
 * spatial graph, and setNodePosition then copies it to epi_TOOLKIT_GRAPH, the graph landmarkGraph
 * and numberOfNodes look at.
 */
#include "Kernel/common/src/Toolkit/CarrierQueries.h"

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

namespace vtk_carrier {

namespace {

const ebs_BitField kAllNodes(0xFFFFFFFFu);

// The class test and the cast both have to succeed, so a null result covers an absent entry as
// well as an object of another class. A caller that must tell the two apart tests contains()
// first, as surfaceNormal does.
const egp_SpatialGraph* graphAt(const epi_CommonDCR& dcrA, uint32 idA) {
  if (!dcrA.contains(idA)) return nullptr;
  const ebs_Object& object = dcrA.object(idA);
  return object.is(egp_SPATIAL_GRAPH_ID)
             ? dynamic_cast<const egp_SpatialGraph*>(&object)
             : nullptr;
}

bool positionOf(const egp_SpatialGraph& graphA, int32 idA, float* xA,
                float* yA, float* zA) {
  const int32 index = graphA.index(idA);
  // Ids are not indices: a node with id 45 may sit at index 2. A negative index means the id is
  // not in the graph. Returning before the writes leaves the outputs as they were.
  if (index < 0 || index >= graphA.numberOfNodes()) return false;
  const ets_Float3DVec& p = graphA.position(index);
  if (xA != nullptr) *xA = p.xE;
  if (yA != nullptr) *yA = p.yE;
  if (zA != nullptr) *zA = p.zE;
  return true;
}

}  // namespace

const ebs_Object* held(const epi_CommonDCR& dcrA, uint32 idA) {
  if (!dcrA.contains(idA)) return nullptr;
  // Goes through the reference, not dcrA.object(), so that an entry whose slot is empty comes back
  // as null.
  return dcrA.entries().objectRef(static_cast<int32>(idA)).get();
}

const egp_SpatialGraph* landmarkGraph(const epi_CommonDCR& dcrA) {
  if (!dcrA.contains(epi_TOOLKIT_GRAPH)) return nullptr;
  return &dcrA.spatialGraph(epi_TOOLKIT_GRAPH);
}

int32 numberOfNodes(const epi_CommonDCR& dcrA) {
  const egp_SpatialGraph* graph = landmarkGraph(dcrA);
  return graph == nullptr ? 0 : graph->numberOfNodes();
}

bool nodePosition(const egp_SpatialGraph* graphA, int32 idA, float* xA,
                  float* yA, float* zA) {
  return graphA != nullptr && positionOf(*graphA, idA, xA, yA, zA);
}

Outcome surfaceNormal(const epi_CommonDCR& dcrA, int32 idA, float* xA,
                      float* yA, float* zA) {
  if (!dcrA.contains(epi_SURFACE_GRAPH)) return Outcome::kAbsent;
  const egp_SpatialGraph* graph = graphAt(dcrA, epi_SURFACE_GRAPH);
  if (graph == nullptr) return Outcome::kInvalid;
  // The surface graph keeps the normal in the node's position field, which is why the ordinary
  // position lookup serves here.
  return positionOf(*graph, idA, xA, yA, zA) ? Outcome::kOk : Outcome::kAbsent;
}

bool poseAngles(const epi_CommonDCR& dcrA, float* tiltA, float* panA,
                float* rollA) {
  if (dcrA.contains(epi_POSE_INFO)) {
    const ebs_FloatArr pose(dcrA.object(epi_POSE_INFO));
    // The outputs of this method must be non-null: unlike those of lightInfo, they are written
    // without a test.
    if (pose.size() < 3) return false;
    *tiltA = pose[0];
    *panA = pose[1];
    *rollA = pose[2];
    return true;
  }
  if (!dcrA.contains(epi_MAIN_SPATIAL_GRAPH)) return false;
  const ets_Float3DVec angles =
      vde_poseVec(dcrA.spatialGraph(epi_MAIN_SPATIAL_GRAPH).principalMatE,
                  vde_EULER_CONVENTION_1);
  *tiltA = angles.xE;
  *panA = angles.yE;
  *rollA = angles.zE;
  return true;
}

bool poseMatrix(const epi_CommonDCR& dcrA, float* const* outA) {
  if (!dcrA.contains(epi_MAIN_SPATIAL_GRAPH)) return false;
  // A copy, so that normalize() leaves the graph in the carrier unchanged.
  ets_Float3DMat m = dcrA.spatialGraph(epi_MAIN_SPATIAL_GRAPH).principalMatE;
  m.normalize();
  const float values[9] = {m.m00E, m.m01E, m.m02E, m.m10E, m.m11E,
                           m.m12E, m.m20E, m.m21E, m.m22E};
  // Entry i belongs to row i / 3 and column i % 3, so outA[5] receives m12E. The array outA must
  // exist with nine entries; a null entry skips that value.
  for (int32 i = 0; i < 9; ++i) {
    if (outA[i] != nullptr) *outA[i] = values[i];
  }
  return true;
}

Outcome lightInfo(const epi_CommonDCR& dcrA, float* xA, float* yA, float* zA,
                  float* ambientA) {
  if (!dcrA.contains(epi_LIGHT_INFO)) return Outcome::kAbsent;
  const ets_FloatVec light(dcrA.object(epi_LIGHT_INFO));
  // Checked before the first write, so three values give kInvalid with no output touched. Values
  // after the fourth are ignored.
  if (light.size() < 4) return Outcome::kInvalid;
  if (xA != nullptr) *xA = light[0];
  if (yA != nullptr) *yA = light[1];
  if (zA != nullptr) *zA = light[2];
  if (ambientA != nullptr) *ambientA = light[3];
  return Outcome::kOk;
}

Outcome age(const epi_CommonDCR& dcrA, float* ageA) {
  if (!dcrA.contains(epi_AGE)) return Outcome::kAbsent;
  const ebs_Object& object = dcrA.object(epi_AGE);
  const ebs_FloatObj* value =
      object.is(ebs_FLOAT_OBJ_ID) ? dynamic_cast<const ebs_FloatObj*>(&object)
                                  : nullptr;
  if (value == nullptr) return Outcome::kInvalid;
  *ageA = value->valueE;
  return Outcome::kOk;
}

bool boundingBox(const epi_CommonDCR& dcrA, ets_FloatRect* boxA) {
  if (!dcrA.contains(epi_TOOLKIT_BOUNDING_BOX)) return false;
  *boxA = ets_FloatRect(dcrA.object(epi_TOOLKIT_BOUNDING_BOX));
  return true;
}

void setNodePosition(epi_CommonDCR& dcrA, int32 idA, float xA, float yA,
                     float zA, bool resetA) {
  if (resetA) {
    dcrA.detectionReset();
    dcrA.set(epi_MAIN_SPATIAL_GRAPH, egp_SpatialGraph());
  }
  // A reference into the carrier, so the edits below change the main graph itself.
  egp_SpatialGraph& graph = dcrA.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  int32 index = graph.index(idA);
  // An unknown id gets a new node at the end: with three nodes, addNode makes four and index
  // becomes 3. A known id keeps its node and has its position replaced.
  if (index < 0) {
    graph.addNode();
    index = graph.numberOfNodes() - 1;
  }
  graph.id(index, idA);
  graph.position(index, ets_Float3DVec(xA, yA, zA));
  dcrA.set(epi_TOOLKIT_GRAPH, graph);
}

bool setFaceCoordinates(epi_CommonDCR& dcrA, float xEyeLftA, float yEyeLftA,
                        float xEyeRgtA, float yEyeRgtA, float xMouthCtrA,
                        float yMouthCtrA) {
  // Built apart from the carrier, so that the early return for too few points comes before
  // anything is reset.
  egp_SpatialGraph graph;
  const struct {
    float x, y;
    int32 id;
  } points[] = {{xEyeLftA, yEyeLftA, 0},
                {xEyeRgtA, yEyeRgtA, 1},
                {xMouthCtrA, yMouthCtrA, 45}};
  for (const auto& p : points) {
    // Both coordinates at most 1e10 (a NaN fails the test).
    if (!(p.x <= 1e10f && p.y <= 1e10f)) continue;
    graph.addNode();
    // Skipped points take no index. Without the left eye, the right eye lands at index 0 but keeps
    // id 1.
    const int32 i = graph.numberOfNodes() - 1;
    graph.id(i, p.id);
    graph.position(i, ets_Float3DVec(p.x, p.y, 0));
  }
  if (graph.numberOfNodes() < 2) return false;
  // The reset comes before the new graph is stored, so it cannot act on that graph.
  dcrA.detectionReset();
  dcrA.set(epi_MAIN_SPATIAL_GRAPH, graph);
  return true;
}

}  // namespace vtk_carrier
