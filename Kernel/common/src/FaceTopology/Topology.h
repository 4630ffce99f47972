#ifndef KERNEL_COMMON_SRC_FACETOPOLOGY_TOPOLOGY_H_
#define KERNEL_COMMON_SRC_FACETOPOLOGY_TOPOLOGY_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceTopology/ClassRegistry.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/SmallMat.h"
#include "Kernel/common/src/Tensor/Vec.h"

class vde_RefDistance;

// The statistical 3D shape model of the face: N node ids, their mean
// positions (3N floats) and for every pair of nodes i > j, numbered
// k = i(i-1)/2 + j, the upper triangle (xx, xy, xz, yy, yz, zz) of the 3x3
// precision of pos_i - pos_j (3N(N-1) floats). The model's energy of a
// configuration p is the sum over pairs of r^T P_ij r with
// r = (p_i - p_j) - (pos_i - pos_j). Any two topologies compare equal.
//
// Stored form 1.00: "id arr =   ", "pos vec =  ", "prec vec = " in a keyed
// block; binary the id array and the two float arrays as count and floats.
// A stored topology whose arrays do not fit its node count is refused and
// the topology keeps what it had.
class vtp_Topology : public ebs_Stored<vtp_Topology, vtp_TOPOLOGY_ID> {
 public:
  ebs_IntArr idArrE;
  ets_FloatVec posVecE;
  ets_FloatVec precVecE;

  vtp_Topology() {}
  vtp_Topology(const vtp_Topology& topologyA) : ert_RefCounter(), ebs_Stored() {
    operator=(topologyA);
  }
  explicit vtp_Topology(const ebs_Object& objectA) { operator=(objectA); }
  ~vtp_Topology() override {}

  vtp_Topology& operator=(const vtp_Topology& topologyA);
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vtp_TOPOLOGY_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  int32 size() const { return idArrE.size(); }
  ets_Float3DVec position(int32 iA) const {
    return ets_Float3DVec(posVecE[3 * iA], posVecE[3 * iA + 1],
                          posVecE[3 * iA + 2]);
  }

  // Positions -> M pos, precisions -> M^-T P M^-1 (the energy of a
  // configuration transformed alike is kept).
  void transform(const ets_Float3DMat& matA);
  // Scales so that the two reference nodes are the reference value apart.
  // Missing or coinciding reference nodes throw; the topology is unchanged.
  void scale(const vde_RefDistance& refDistanceA);
  // One node per index with its id and model position (or pA's).
  egp_SpatialGraph graph() const;
  egp_SpatialGraph graph(const ets_FloatVec& pA) const;
  // The restriction of topologyA to the listed ids, centred on the kept
  // nodes' centroid.
  void subTopology(const vtp_Topology& topologyA, const ebs_IntArr& idArrA);

  // The sum of log det over pairs with a positive determinant.
  float precision() const;
  // The energy of pA (3N floats).
  float error(const ets_FloatVec& pA) const;

  // The tension system (full pair precisions): the model configuration
  // solves matA pos = vecA.
  void createTensionMat(ets_FloatMat& matA) const;
  void createTensionVec(ets_FloatVec& vecA) const;
  // The isotropic system: one weight (trace / 3) per pair.
  void createIsotropicMat(ets_FloatMat& matA) const;
  void createIsotropicVec(ets_FloatVec& vecA) const;
  void createIsotropicVec(ets_FloatVec& xA, ets_FloatVec& yA,
                          ets_FloatVec& zA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // Pair (iA > jA)'s six floats.
  const float* pair(int32 iA, int32 jA) const {
    return &precVecE[6 * (int64(iA) * (iA - 1) / 2 + jA)];
  }
  static float isoWeight(const float* qA) {
    return (qA[0] + qA[3] + qA[5]) * 0.33333334f;
  }
};

#endif  // KERNEL_COMMON_SRC_FACETOPOLOGY_TOPOLOGY_H_
