#ifndef KERNEL_COMMON_SRC_TRACKER_SCANREVISOR_H_
#define KERNEL_COMMON_SRC_TRACKER_SCANREVISOR_H_

#include "Kernel/common/src/Tracker/Revisor.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"
#include "Kernel/common/src/detector_interfaces/Estimators.h"
#include "Kernel/common/src/detector_interfaces/RefDistance.h"

// Revises a graph with an external face detector narrowed to the graph:
// the box the region derives from it, face sizes within the size ratio
// around the reference distance measured on it, and the roll and pan
// intervals of the given widths centred on its pose. The strongest
// detection (the earliest among equals) gets its graph built by the
// detector. The narrowed ranges stay with the detector afterwards.
//
// The detector is the owner's and is never deleted, copied or stored; the
// detections of the last scan are running state. Stored form 1.01:
// "region =       ", "ref distance = ", "size ratio =   ",
// "roll range =   ", "pan range =    ", "sensitivity =  " (1.00 has no ref
// distance).
class vtr_ScanRevisor
    : public ebs_Stored<vtr_ScanRevisor, vtr_SCAN_REVISOR_ID, vtr_Revisor> {
 public:
  static constexpr int32 kVersion = 101;

  vde_BoxParam regionE;
  vde_RefDistance refDistanceE;
  float sizeRatioE = 0;
  float rollRangeE = 0;
  float panRangeE = 0;
  float sensitivityE = 0;

  vde_Detector* detectorE = nullptr;
  mutable vde_DetInfoArr detectionsE;

  vtr_ScanRevisor() {}
  vtr_ScanRevisor(const vtr_ScanRevisor& revisorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(revisorA);
  }
  explicit vtr_ScanRevisor(const ebs_Object& objectA) { operator=(objectA); }
  ~vtr_ScanRevisor() override {}
  using ebs_Stored::operator=;
  vtr_Revisor& operator=(const vtr_Revisor& revisorA) override {
    operator=(static_cast<const ebs_Object&>(revisorA));
    return *this;
  }
  // The configuration; neither the detector nor the detections.
  virtual vtr_ScanRevisor& operator=(const vtr_ScanRevisor& revisorA);

  bool requiresExternalDetector() const override { return true; }
  vde_Detector* detectorPtr() const override { return detectorE; }
  void detectorPtr(vde_Detector* detectorA) override { detectorE = detectorA; }
  // Scans once. No detection: 0; a first detection whose activity is
  // negative (or not a number): -1; both leave outGraphA as it was. A graph
  // without the two reference nodes gives 0 without running the detector.
  // No detector, or a size ratio that is not positive, throws ert_Error.
  float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;
  // Stored only; the scan does not pass it on.
  bool setSensitivity(float sensitivityA) override {
    sensitivityE = sensitivityA;
    return true;
  }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_TRACKER_SCANREVISOR_H_
