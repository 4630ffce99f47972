#ifndef KERNEL_COMMON_SRC_FACETOPOLOGY_LOCALTOPOLOGYDETECTOR_H_
#define KERNEL_COMMON_SRC_FACETOPOLOGY_LOCALTOPOLOGYDETECTOR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/FaceTopology/ClassRegistry.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/detector_interfaces/LocalDetector.h"

// Refines a rough face graph into all nodes of a 3D face topology with the
// head pose: cuts a normalised crop around the face (a plain cut when the
// face is smaller than in the normalised crop, a warp otherwise), runs its
// sequence of landmark detectors (adding detections), topology fits (moving
// the working graph to the fit of all detections so far) and "reset
// detection" commands on it, optionally every detector on the mirrored crop
// too, and maps the working graph back into the image.
//
// Stored form 1.01: "topology =       ", "pose estimator = ",
// "crop distance =  ", "crop offset =    ", "crop width =     ",
// "crop height =    ", "symmetry map =   ", "sequence =       ",
// "detector overrides = ", "filter warp coord adjust = " in a keyed block;
// binary data of 1.00 ends before the flag (read as false). After reading,
// a node registry as symmetry map becomes the id map, (detector, settings
// set) pairs of the sequence become the configured detectors, and the
// overrides are applied to every detector once and dropped.
class vtp_LocalTopologyDetector
    : public ebs_Stored<vtp_LocalTopologyDetector,
                        vtp_LOCAL_TOPOLOGY_DETECTOR_ID, vde_LocalDetector> {
 public:
  ebs_ObjectRef topologyE;
  ebs_ObjectRef poseEstimatorE;
  ebs_ObjectRef cropDistanceE;
  ets_Float3DVec cropOffsetE;
  int32 cropWidthE = 200;
  int32 cropHeightE = 200;
  ebs_ObjectRef symmetryMapE;
  ebs_ObjectRef sequenceE;
  ebs_ObjectRef detectorOverridesE;
  bool filterWarpCoordAdjustE = false;

  vtp_LocalTopologyDetector();
  vtp_LocalTopologyDetector(const vtp_LocalTopologyDetector& detectorA)
      : vtp_LocalTopologyDetector() {
    operator=(detectorA);
  }
  explicit vtp_LocalTopologyDetector(const ebs_Object& objectA)
      : vtp_LocalTopologyDetector() {
    operator=(objectA);
  }
  ~vtp_LocalTopologyDetector() override {}

  vtp_LocalTopologyDetector& operator=(const vtp_LocalTopologyDetector& dA);
  vde_LocalDetector& operator=(const vde_LocalDetector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  using ebs_Stored::operator=;
  void free() override {}

  using vde_LocalDetector::process;
  // The sum of the detector runs' scores; outGraphA changes only on
  // success.
  float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  void normalise();
};

#endif  // KERNEL_COMMON_SRC_FACETOPOLOGY_LOCALTOPOLOGYDETECTOR_H_
