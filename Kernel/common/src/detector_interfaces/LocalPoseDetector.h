#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_LOCALPOSEDETECTOR_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_LOCALPOSEDETECTOR_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/IntAssoc.h"
#include "Kernel/common/src/detector_interfaces/LocalDetector.h"

// A landmark detector built for one head pose, run only on faces whose
// tilt and pan lie within the deviations of its reference pose. With "enforce
// pan symmetry" a face turned the other way is also tried mirrored (paired
// node ids exchanged, pan negated) and the better result wins, mirrored
// back. The pairs come as ids (a0, b0, a1, b1, ...) or, when read, as node
// names, paired by the words "Left" and "Right".
//
// Stored form 1.00: "detector", "node id map", "enforce pan symmetry", "tilt
// dev", "pan dev" (labels padded to 23 characters). A name association read
// as the node id map is turned into the id pairs.
class vde_LocalPoseDetector
    : public ebs_Stored<vde_LocalPoseDetector, vde_LOCAL_POSE_DETECTOR_ID,
                        vde_LocalDetector> {
 public:
  ebs_ObjectRef detectorE;
  ebs_ObjectRef nodeIdMapE;
  bool enforcePanSymmetryE = false;
  float tiltDevE = 0;
  float panDevE = 0;

  vde_LocalPoseDetector() {}
  vde_LocalPoseDetector(const vde_LocalPoseDetector& detectorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(detectorA);
  }
  explicit vde_LocalPoseDetector(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vde_LocalPoseDetector() override {}

  vde_LocalPoseDetector& operator=(const vde_LocalPoseDetector& detectorA);
  vde_LocalDetector& operator=(const vde_LocalDetector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  using ebs_Stored::operator=;
  void free() override {}

  // The pairs of the names holding "Left" whose "Right" partner exists.
  ebs_IntArr idMap(const ebs_IntAssoc& assocA) const;
  // Exchanges the paired node ids and mirrors the pan of the axes.
  void mirrorNodeIds(egp_SpatialGraph& graphA) const;

  // The wrapped detector's; pan 0 with pan symmetry. A missing detector is
  // refused as in process.
  ets_Float2DVec refDepthPose() const override;
  using vde_LocalDetector::process;
  float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  const vde_LocalDetector& detector() const;
};

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_LOCALPOSEDETECTOR_H_
