#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_MULTIPOSEFACEDETECTOR_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_MULTIPOSEFACEDETECTOR_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"
#include "Kernel/common/src/processing_modules/Module.h"

class vpf_PyramidSatDetector;

// The face finder of the pose-channel pyramid detector: every channel scans
// the grey main image (its minimum face size scaled per channel when the
// ref distance scale has one value per channel), frontal detections have
// their activity multiplied by the frontal adjust factor, and a greedy
// merge keeps the best of overlapping detections (a frontal one may take
// the place of a turned one). Faces are delivered one per out(), best
// first, on a fixed 28 x 28 window: the channel's reference graph placed
// and posed, the box, (tilt, pan, roll, 1) under epi_POSE_INFO and the
// confidence (act + 1) / 2. The roll range goes to the detector, which must
// handle it. Commands "set range" (min and max ref distance), "set roll",
// "set roll step range", "set region".
//
// The channels and their graphs are learnt once, and again after reading,
// assignment and "set range"; a failed learning is tried again next run.
//
// Stored form: the module part, version 1.03 (long header), "detector ref
// =", "ref distance scale =", "overlap threshold =", "frontal adjust factor
// =", the three slant fields, then "scan region =", "frontal take over ="
// (1.02) and "min ref distance =", "max ref distance =" (1.03).
class vfr_MultiPoseFaceDetector
    : public ebs_Stored<vfr_MultiPoseFaceDetector,
                        vfr_MULTI_POSE_FACE_DETECTOR_ID, epi_Module> {
 public:
  static const int32 kVersion = 103;
  static const int32 kPatchSize = 28;
  ebs_ObjectRef detectorRefE;
  ebs_FloatArr refDistanceScaleE;
  float overlapThresholdE = 0.25f;
  float frontalAdjustFactorE = 2.0f;
  float slantStartAngleDegE = 0;
  float slantStepAngleDegE = 22.5f;
  int32 slantStepsE = 0;
  ets_IntRect scanRegionE;
  bool frontalTakeOverE = false;
  float minRefDistanceE = 0;
  float maxRefDistanceE = -1;

  vfr_MultiPoseFaceDetector() : scanRegionE(0, 0, 0, 0) {}
  vfr_MultiPoseFaceDetector(const vfr_MultiPoseFaceDetector& detectorA)
      : ert_RefCounter(), ebs_Stored(), scanRegionE(0, 0, 0, 0) {
    operator=(detectorA);
  }
  explicit vfr_MultiPoseFaceDetector(const ebs_Object& objectA)
      : scanRegionE(0, 0, 0, 0) {
    operator=(objectA);
  }
  ~vfr_MultiPoseFaceDetector() override {}

  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  // The configuration (detector and scale cloned); then reset.
  virtual vfr_MultiPoseFaceDetector& operator=(
      const vfr_MultiPoseFaceDetector& detectorA);
  void freeTempData() override;

  void inProcess() const override;
  void outProcess() const override;
  void reset() const override { initialisedE = false; }
  using epi_Module::execute;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  // The channel count and the reference graphs of all channels.
  void init() const;
  bool initialised() const { return initialisedE; }
  int32 channelCount() const { return channelCountE; }
  const ebs_ObjectList& channelGraphs() const { return channelGraphsE; }
  const vde_DetInfoArr& detections() const { return detectionsE; }
  const ebs_IntArr& order() const { return orderE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  vpf_PyramidSatDetector& detector(const char* signatureA) const;
  // The greedy merge of the ordered detections.
  void merge() const;

  mutable bool initialisedE = false;
  mutable vde_DetInfoArr detectionsE;
  mutable ebs_IntArr orderE;
  mutable int32 nextOutputE = 0;
  mutable ebs_ObjectSet savedInputE;
  mutable int32 channelCountE = 0;
  mutable ebs_ObjectList channelGraphsE;
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_MULTIPOSEFACEDETECTOR_H_
