#ifndef KERNEL_COMMON_SRC_TRACKER_TRACKERFRAME_H_
#define KERNEL_COMMON_SRC_TRACKER_TRACKERFRAME_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tracker/ClassRegistry.h"
#include "Kernel/common/src/Tracker/Range.h"
#include "Kernel/common/src/detector_interfaces/Detector.h"
#include "Kernel/common/src/detector_interfaces/Tracker.h"

// What the standard, fast and multi trackers share: the detector and the
// settings it is run with (region, scale and pose ranges, sensitivity), the
// quality, smoothness and frame rate, the setters that store them (roll,
// pan and tilt take a minimum and an extent), the detector check and its
// configuration before a run, and the range check of quality and
// smoothness. Each tracker stores the fields in its own order.
template <class Self, uint32 IdA>
class vtr_TrackerFrame : public ebs_Stored<Self, IdA, vde_Tracker> {
 public:
  typedef ebs_Stored<Self, IdA, vde_Tracker> Stored;

  ebs_ObjectRef detectorE;  // vde_Detector, required
  ets_IntRect regionE;
  vtr_Range scaleRangeE;
  vtr_Range rollRangeE;
  vtr_Range panRangeE;
  vtr_Range tiltRangeE;
  float sensitivityE = 0.0f;
  float qualityE = 1.0f;
  float smoothnessE = 0.0f;
  float frameRateE = 30.0f;

  vtr_TrackerFrame() {}
  vtr_TrackerFrame(const vtr_TrackerFrame&) : ert_RefCounter(), Stored() {}
  using Stored::operator=;
  vde_Tracker& operator=(const vde_Tracker& trackerA) override {
    Stored::operator=(static_cast<const ebs_Object&>(trackerA));
    return *this;
  }

  bool setRegion(const ets_IntRect& rectA) override {
    regionE = rectA;
    return true;
  }
  bool setScaleRange(float minA, float maxA) override {
    scaleRangeE = vtr_Range(minA, maxA);
    return true;
  }
  bool setRollRange(float minA, float extentA) override {
    rollRangeE = vtr_Range(minA, minA + extentA);
    return true;
  }
  bool setPanRange(float minA, float extentA) override {
    panRangeE = vtr_Range(minA, minA + extentA);
    return true;
  }
  bool setTiltRange(float minA, float extentA) override {
    tiltRangeE = vtr_Range(minA, minA + extentA);
    return true;
  }
  bool setSensitivity(float sensitivityA) override {
    sensitivityE = sensitivityA;
    return true;
  }

 protected:
  // The stored fields every tracker reads alike: "region" (optional in a
  // text form, always there in the binary one) and the four pose ranges in
  // their order. The written forms differ (each tracker pads its labels to
  // its own width), so each tracker writes its own.
  void readRegion(esm_InStream& inA) {
    if (!inA.text()) {
      esm_readValue(inA, regionE);
    } else if (inA.take("region =")) {
      esm_readValue(inA, regionE);
    }
  }
  void readPoseRanges(esm_InStream& inA) {
    esm_readField(inA, "scale range", scaleRangeE);
    esm_readField(inA, "roll range", rollRangeE);
    esm_readField(inA, "pan range", panRangeE);
    esm_readField(inA, "tilt range", tiltRangeE);
  }
  void copyFrame(const vtr_TrackerFrame& frameA) {
    detectorE = frameA.detectorE;
    regionE = frameA.regionE;
    scaleRangeE = frameA.scaleRangeE;
    rollRangeE = frameA.rollRangeE;
    panRangeE = frameA.panRangeE;
    tiltRangeE = frameA.tiltRangeE;
    sensitivityE = frameA.sensitivityE;
    qualityE = frameA.qualityE;
    smoothnessE = frameA.smoothnessE;
    frameRateE = frameA.frameRateE;
  }
  // The held detector; another class throws "%s:\nwrong detector (%s)
  // attached" behind signatureA.
  vde_Detector& detector(const char* signatureA) const {
    ebs_Object* held = detectorE.get();
    auto* d = held != nullptr && held->is(vde_DETECTOR_ID) ? dynamic_cast<vde_Detector*>(held)
                                                           : nullptr;
    if (d == nullptr) {
      throw ert_Error("%s:\nwrong detector (%s) attached", signatureA,
                      held != nullptr ? held->pid().nameE : "NULL");
    }
    return *d;
  }
  // The scale range, the pose ranges as minimum and extent, and the
  // sensitivity given.
  void configure(vde_Detector& detectorA, float sensitivityA) const {
    detectorA.setScaleRange(scaleRangeE.minE, scaleRangeE.maxE);
    detectorA.setRollRange(rollRangeE.minE, rollRangeE.maxE - rollRangeE.minE);
    detectorA.setPanRange(panRangeE.minE, panRangeE.maxE - panRangeE.minE);
    detectorA.setTiltRange(tiltRangeE.minE, tiltRangeE.maxE - tiltRangeE.minE);
    detectorA.setSensitivity(sensitivityA);
  }
  // A quality or smoothness outside [0, 1] throws "%s:\n<whatA> out of
  // range (allowed range is 0.0 ... 1.0)" behind signatureA.
  static void checkUnit(float valueA, const char* signatureA, const char* whatA) {
    if (!(valueA >= 0.0f && valueA <= 1.0f)) {
      throw ert_Error("%s:\n%s out of range (allowed range is 0.0 ... 1.0)", signatureA, whatA);
    }
  }
};

#endif  // KERNEL_COMMON_SRC_TRACKER_TRACKERFRAME_H_
