#ifndef KERNEL_COMMON_SRC_FACETOPOLOGY_TOPOLOGYFIT_H_
#define KERNEL_COMMON_SRC_FACETOPOLOGY_TOPOLOGYFIT_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/FaceTopology/Detection.h"
#include "Kernel/common/src/FaceTopology/Topology.h"
#include "Kernel/common/src/detector_interfaces/Estimators.h"

// Fits the 3D face topology to 2D landmark detections: the rigid pose
// (rotation times scale from model to image-aligned coordinates) and the
// node positions that best reconcile the model with the detections. Every
// result above 1e30 is a failure; an unsolvable system gives
// 3.4028235e38 (FLT_MAX). Stored form 1.00: "topology =         ",
// "default std dev =  ", "rigid iterations = ", "isotropic fit =    " in a
// keyed block. The work topology is scratch: one instance serves one caller
// at a time.
class vtp_TopologyFit : public ebs_Stored<vtp_TopologyFit, vtp_TOPOLOGY_FIT_ID,
                                          vde_PoseEstimator> {
 public:
  ebs_ObjectRef topologyE;
  float defaultStdDevE = 1.0f;
  int32 rigidIterationsE = 10;
  bool isotropicFitE = false;

  vtp_TopologyFit() {}
  vtp_TopologyFit(const vtp_TopologyFit& fitA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(fitA);
  }
  explicit vtp_TopologyFit(const ebs_Object& objectA) { operator=(objectA); }
  ~vtp_TopologyFit() override {}

  vtp_TopologyFit& operator=(const vtp_TopologyFit& fitA);
  vde_PoseEstimator& operator=(const vde_PoseEstimator& estimatorA) override {
    operator=(static_cast<const ebs_Object&>(estimatorA));
    return *this;
  }
  using ebs_Stored::operator=;
  void free() override {}

  // The tension fit: pA gets 3N coordinates; returns their model energy.
  static float fit(const vtp_Topology& topologyA,
                   const vtp_Detection& detectionA, ets_FloatVec& pA);
  // The isotropic fit (one weight per pair); pA untouched on failure.
  static float isotropicFit(const vtp_Topology& topologyA,
                            const vtp_Detection& detectionA, ets_FloatVec& pA);
  // The rigid fit: rigidA gets the pose; returns the last step's objective.
  // No iterations give the identity and 0.
  static float fit(const vtp_Topology& topologyA,
                   const vtp_Detection& detectionA, int32 iterationsA,
                   ets_Float3DMat& rigidA);

  // Keeps a copy of topologyA scaled to the face size of graphA.
  void init(const vtp_Topology& topologyA, const egp_SpatialGraph& graphA);
  ets_Float3DMat rigidMat(const vtp_Detection& detectionA) const;
  // The graph's nodes as detections of precision 1 / (default std dev)^2.
  ets_Float3DMat rigidMat(const egp_SpatialGraph& graphA) const;
  using vde_PoseEstimator::process;
  // The rigid matrix brought to determinant about 1.
  void process(const egp_SpatialGraph& graphA,
               ets_Float3DMat& poseMatA) const override;

  float fit(const vtp_Detection& detectionA, ets_FloatVec& pA) const;
  float fit(const vtp_Detection& detectionA, ets_Float3DMat& rigidA) const;
  // Rigid fit, the topology turned by it, then the node fit.
  float fit(const vtp_Detection& detectionA, ets_Float3DMat& rigidA,
            ets_FloatVec& pA) const;
  // The same; on success graphA gets the fitted nodes, and on failure
  // rigidA and graphA stay as they were.
  float fit(const vtp_Detection& detectionA, ets_Float3DMat& rigidA,
            egp_SpatialGraph& graphA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  const vtp_Topology& topology(const char* signatureA) const;
  // The work topology turned by the rigid fit into mA; false with the
  // failure value in valueA.
  bool turnedWork(const vtp_Detection& detectionA, const char* signatureA,
                  ets_Float3DMat& mA, float& valueA) const;

  mutable vtp_Topology workTopologyE;
};

#endif  // KERNEL_COMMON_SRC_FACETOPOLOGY_TOPOLOGYFIT_H_
