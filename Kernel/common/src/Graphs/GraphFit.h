#ifndef KERNEL_COMMON_SRC_GRAPHS_GRAPHFIT_H_
#define KERNEL_COMMON_SRC_GRAPHS_GRAPHFIT_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"

// Relations between two landmark graphs. Except for the pose angles and
// egp_transformMat, the nodes of the first graph (the source) pair with
// those of the second (the destination) by id: the ids both graphs hold,
// non-negative only, in the source's node order. Every transform or map
// carries source coordinates into destination coordinates.

// The node indices of the common non-negative ids in each graph, entry k of
// both belonging to common id k.
void egp_commonNodes(const egp_RawGraph& srcA, const egp_RawGraph& dstA,
                     ebs_IntArr& srcIndexA, ebs_IntArr& dstIndexA);

// The cluster fits of the paired x-y (2D) or 3D positions.
ets_Float2DAlt egp_float2DAlt(const egp_SpatialGraph& srcA,
                              const egp_SpatialGraph& dstA, ets_AltType typeA);
ets_Float3DAlt egp_float3DAlt(const egp_SpatialGraph& srcA,
                              const egp_SpatialGraph& dstA, ets_AltType typeA);
// Fills mapA from the paired positions (its clusters always replaced) and
// computes it.
void egp_rbfMap2D(const egp_SpatialGraph& srcA, const egp_SpatialGraph& dstA,
                  ege_RBFMap2D& mapA, ets_AltType typeA, ege_RBFType rbfA);
ege_RBFMap2D egp_rbfMap2D(const egp_SpatialGraph& srcA,
                          const egp_SpatialGraph& dstA, ets_AltType typeA,
                          ege_RBFType rbfA);
void egp_rbfMap3D(const egp_SpatialGraph& srcA, const egp_SpatialGraph& dstA,
                  ege_RBFMap3D& mapA, ets_AltType typeA, ege_RBFType rbfA);
ege_RBFMap3D egp_rbfMap3D(const egp_SpatialGraph& srcA,
                          const egp_SpatialGraph& dstA, ets_AltType typeA,
                          ege_RBFType rbfA);
// The shape correction of a linear shape model: inGraphA aligned
// (rigid-mirror fit) to the mean graph, every mean-graph node placed by the
// linear radial-basis map from the mean graph to the aligned input (kept in
// shapeMapA), the coordinates (x0, y0, x1, y1, ...) projected onto the
// first keepA rows of componentsA about meanVecA (none for keepA <= 0) and
// back, and the points returned to the input's frame. outGraphA gets
// exactly the mean graph's nodes, edges and ids, with z 0 or, with keepZA,
// the mean graph's z. Vectors that are not twice the mean graph's node
// count long throw ert_Error (signatureA).
void egp_shapeProjection(const egp_SpatialGraph& meanGraphA,
                         const ets_FloatMat& componentsA,
                         const ets_FloatVec& meanVecA, int32 keepA,
                         const egp_SpatialGraph& inGraphA,
                         egp_SpatialGraph& outGraphA, ege_RBFMap2D& shapeMapA,
                         bool keepZA, const char* signatureA);
// The scaled 3D pose of modelA whose x-y projection fits imageA.
ets_Float3DAlt egp_rigidAlt2DFit(const egp_SpatialGraph& modelA,
                                 const egp_SpatialGraph& imageA);
// e / (e + rms) of the paired x-y positions, e the smaller expansion: 1 for
// equal positions, 0 for fewer than two pairs or no spread.
float egp_sim(const egp_SpatialGraph& g1A, const egp_SpatialGraph& g2A);

// Pose angles of the principal matrix (columns normalised first); the
// two-graph forms take g1's times the inverse of g2's.
float egp_theta(const egp_SpatialGraph& gA);
float egp_theta(const egp_SpatialGraph& g1A, const egp_SpatialGraph& g2A);
float egp_phi(const egp_SpatialGraph& gA);
float egp_phi(const egp_SpatialGraph& g1A, const egp_SpatialGraph& g2A);
float egp_slant(const egp_SpatialGraph& gA);
float egp_slant(const egp_SpatialGraph& g1A, const egp_SpatialGraph& g2A);

// The least-squares 3x3 matrix from the centred fromA onto the centred toA.
// With completeA, a third row that vanishes (a flat target) is rebuilt so
// that the third column is orthogonal to the others with their mean squared
// length; when the first two rows vanish as well it stays zero. Arrays of
// different sizes throw ert_Error.
ets_Float3DMat egp_transformMat(const ets_Float3DVecArr& fromA,
                                const ets_Float3DVecArr& toA, bool completeA);
// Node i of fromA paired with node i of toA, for every node of fromA.
ets_Float3DMat egp_transformMat(const egp_SpatialGraph& fromA,
                                const egp_SpatialGraph& toA, bool completeA);

// Abstract rigid fit between two spatial graphs.
class egp_RigidFit : public ebs_Stored<egp_RigidFit, egp_RIGID_FIT_ID> {
 public:
  egp_RigidFit() {}
  egp_RigidFit(const egp_RigidFit& fitA) : ert_RefCounter(), ebs_Stored(fitA) {}
  ~egp_RigidFit() override {}
  using ebs_Stored::operator=;
  virtual egp_RigidFit& operator=(const egp_RigidFit&) { return *this; }
  virtual ets_Float3DAlt alt(const egp_SpatialGraph& srcA,
                             const egp_SpatialGraph& dstA) const = 0;
};

// The standard fit: rigid in 3D, the pose from 2D, or rigid in the plane
// lifted to 3D, as the two flags say. Stored form: bare version 1.00, then
// "limit src to xy" and "limit dst to xy" (each read only when its label
// follows). The flags are not compared.
class egp_StdRigidFit
    : public ebs_Stored<egp_StdRigidFit, egp_STD_RIGID_FIT_ID, egp_RigidFit> {
 public:
  bool limitSrcToXYE = false;
  bool limitDstToXYE = false;

  egp_StdRigidFit() {}
  egp_StdRigidFit(bool limitSrcToXYA, bool limitDstToXYA)
      : limitSrcToXYE(limitSrcToXYA), limitDstToXYE(limitDstToXYA) {}
  egp_StdRigidFit(const egp_StdRigidFit& fitA)
      : ert_RefCounter(), ebs_Stored(fitA) {
    operator=(fitA);
  }
  explicit egp_StdRigidFit(const ebs_Object& objectA) { operator=(objectA); }
  ~egp_StdRigidFit() override {}

  using ebs_Stored::operator=;
  egp_RigidFit& operator=(const egp_RigidFit& fitA) override {
    operator=(static_cast<const ebs_Object&>(fitA));
    return *this;
  }
  virtual egp_StdRigidFit& operator=(const egp_StdRigidFit& fitA);
  void free() override {}
  // Source-only x-y (with a 3D destination) throws ert_Error.
  ets_Float3DAlt alt(const egp_SpatialGraph& srcA,
                     const egp_SpatialGraph& dstA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Abstract similarity of two graphs; equal to any metric.
class egp_GraphMetric : public ebs_Stored<egp_GraphMetric, egp_GRAPH_METRIC_ID> {
 public:
  egp_GraphMetric() {}
  ~egp_GraphMetric() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(egp_GRAPH_METRIC_ID);
  }
  virtual egp_GraphMetric& operator=(const egp_GraphMetric&) { return *this; }
  virtual float operator()(const egp_Graph& g1A, const egp_Graph& g2A) const {
    return sim(g1A, g2A);
  }
  virtual float sim(const egp_Graph& g1A, const egp_Graph& g2A) const = 0;
};

// egp_sim of two spatial graphs; stored as the bare version 1.00.
class egp_StdGraphMetric
    : public ebs_Stored<egp_StdGraphMetric, egp_STD_GRAPH_METRIC_ID, egp_GraphMetric> {
 public:
  egp_StdGraphMetric() {}
  ~egp_StdGraphMetric() override {}
  using ebs_Stored::operator=;
  egp_GraphMetric& operator=(const egp_GraphMetric& metricA) override {
    operator=(static_cast<const ebs_Object&>(metricA));
    return *this;
  }
  virtual egp_StdGraphMetric& operator=(const egp_StdGraphMetric&) { return *this; }
  void free() override {}
  // Graphs that are no spatial graphs throw ert_Error.
  float sim(const egp_Graph& g1A, const egp_Graph& g2A) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_GRAPHS_GRAPHFIT_H_
