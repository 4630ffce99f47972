#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_TWOPOINTPOSEESTIMATOR_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_TWOPOINTPOSEESTIMATOR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/Estimators.h"

// The head pose from two model points: each 3D model graph is fitted
// rigidly to the located graph, its chosen node carried into the located
// frame, and the direction from the first carried point to the second is
// the viewing axis (its depth optionally rebuilt from the model length of
// the segment); the other axes are its cross products with the image axes.
//
// Stored form: version 1.00, "graph 1", "graph 2", "id 1", "id 2",
// "spheric z correction" (labels padded to 23 columns).
class vlf_TwoPointPoseEstimator
    : public ebs_Stored<vlf_TwoPointPoseEstimator, vlf_TWO_POINT_POSE_ESTIMATOR_ID,
                        vde_PoseEstimator> {
 public:
  ebs_ObjectRef graph1E;
  ebs_ObjectRef graph2E;
  int32 id1E = 0;
  int32 id2E = 0;
  bool sphericZCorrectionE = false;

  vlf_TwoPointPoseEstimator() {}
  vlf_TwoPointPoseEstimator(const vlf_TwoPointPoseEstimator& estimatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(estimatorA);
  }
  explicit vlf_TwoPointPoseEstimator(const ebs_Object& objectA) { operator=(objectA); }
  ~vlf_TwoPointPoseEstimator() override {}
  using ebs_Stored::operator=;
  vde_PoseEstimator& operator=(const vde_PoseEstimator& estimatorA) override {
    operator=(static_cast<const ebs_Object&>(estimatorA));
    return *this;
  }
  virtual vlf_TwoPointPoseEstimator& operator=(const vlf_TwoPointPoseEstimator& estimatorA);
  void free() override {}

  using vde_PoseEstimator::process;
  // Missing model graphs, or a chosen id their graph lacks, throw ert_Error
  // with outPoseMatA unchanged.
  void process(const egp_SpatialGraph& graphA, ets_Float3DMat& outPoseMatA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_TWOPOINTPOSEESTIMATOR_H_
