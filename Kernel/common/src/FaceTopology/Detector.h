#ifndef KERNEL_COMMON_SRC_FACETOPOLOGY_DETECTOR_H_
#define KERNEL_COMMON_SRC_FACETOPOLOGY_DETECTOR_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceTopology/ClassRegistry.h"
#include "Kernel/common/src/FaceTopology/Detection.h"

class eim_Image;

// The abstract landmark detector feeding the topology fit: on an image crop
// and the current face graph (node positions in the crop's pixels, the head
// pose in its principal matrix) it adds detections at the record's node
// index of each node id, never resetting the record, and returns a score
// that callers add up. Derived detectors may accept further objects in
// their converting assignment (settings). Any two compare equal.
class vtp_Detector : public ebs_Stored<vtp_Detector, vtp_DETECTOR_ID> {
 public:
  vtp_Detector() {}
  vtp_Detector(const vtp_Detector&) : ert_RefCounter(), ebs_Stored() {}
  ~vtp_Detector() override {}

  // An object registered as a detector goes through the most derived
  // typed assignment.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vtp_DETECTOR_ID);
  }
  using ebs_Object::operator!=;

  // ---- The detector's own operations, in slot order
  // Assigns nothing.
  virtual vtp_Detector& operator=(const vtp_Detector&) { return *this; }
  // Whether the detector may also run on the mirrored crop.
  virtual bool allowMirroring() const { return false; }
  // The base throws "Function is not available".
  virtual float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                        vtp_Detection& detectionA) const;
};

#endif  // KERNEL_COMMON_SRC_FACETOPOLOGY_DETECTOR_H_
