#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_TESTING_FAKEDETECTORS_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_TESTING_FAKEDETECTORS_H_

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/detector_interfaces/Detector.h"
#include "Kernel/common/src/detector_interfaces/Estimators.h"
#include "Kernel/common/src/detector_interfaces/LocalDetector.h"
#include "Kernel/common/src/detector_interfaces/Tracker.h"

// Detectors made for tests, in library 26 of the kernel branch (names
// "e26_"), registered like real classes so modules clone and read them.
#define E26_CLASS_LIST(CLASS, ROW)                          \
  CLASS(e26_FAKE_DETECTOR_ID, e26_FakeDetector, vde_Detector) \
  CLASS(e26_BYTE_DETECTOR_ID, e26_ByteDetector, vde_Detector) \
  CLASS(e26_FAKE_LOCAL_DETECTOR_ID, e26_FakeLocalDetector, vde_LocalDetector) \
  CLASS(e26_SCALE_OPERATOR_ID, e26_ScaleOperator, ets_ScalarOperator) \
  CLASS(e26_FAKE_TRACKER_ID, e26_FakeTracker, vde_Tracker) \
  CLASS(e26_PLACING_DETECTOR_ID, e26_PlacingDetector, vde_Detector) \
  CLASS(e26_FIXED_POSE_ESTIMATOR_ID, e26_FixedPoseEstimator, vde_PoseEstimator)

// e26_init: once only, vde_init(), then the registration.
EBS_DECLARE_CLASS_MODULE(e26, 26 << 12, E26_CLASS_LIST);

// A detector that reports a fixed list of detections for any image (the
// region form for every image class) and records what it is asked: the
// region and image class of the last process call and the arguments of the
// last setter calls. Its graphs hold one node (id 7) at the detection's
// corner; failGraphE makes createGraph fail. Only the detections and the
// flag are stored and copied.
class e26_FakeDetector
    : public ebs_Stored<e26_FakeDetector, e26_FAKE_DETECTOR_ID, vde_Detector> {
 public:
  vde_DetInfoArr detectionsE;
  bool failGraphE = false;

  mutable ets_IntRect lastRegionE;
  mutable std::string lastImageE;
  mutable int32 processCountE = 0;
  // The last setter called and its two values.
  mutable std::string lastSetterE;
  mutable float firstE = 0;
  mutable float secondE = 0;
  std::string sharedE;

  e26_FakeDetector() {}
  e26_FakeDetector(const e26_FakeDetector& detectorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(detectorA);
  }
  e26_FakeDetector& operator=(const e26_FakeDetector& detectorA) {
    detectionsE = detectorA.detectionsE;
    failGraphE = detectorA.failGraphE;
    return *this;
  }
  using ebs_Stored::operator=;
  vde_Detector& operator=(const vde_Detector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  // Adds a detection of this activity at (x, y) of scale 1.
  e26_FakeDetector& with(float xA, float yA, float actA);

  int32 patchWidth() const override { return 20; }
  int32 patchHeight() const override { return 10; }
  using vde_Detector::process;
  int32 process(const eim_Image& imageA, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override;
  bool setScaleRange(float minA, float maxA) override {
    return note("scale", minA, maxA);
  }
  bool setRollRange(float lowA, float extentA) const override {
    return note("roll", lowA, extentA);
  }
  bool setPanRange(float lowA, float extentA) override {
    return note("pan", lowA, extentA);
  }
  bool setTiltRange(float lowA, float extentA) override {
    return note("tilt", lowA, extentA);
  }
  bool setSensitivity(float valueA) const override {
    return note("sensitivity", valueA, 0);
  }
  bool setMaxObjects(float valueA) const override {
    return note("max objects", valueA, 0);
  }
  using vde_Detector::createGraph;
  bool createGraph(const vde_DetInfo& infoA,
                   egp_SpatialGraph& graphA) const override;
  void registerShared(const ebs_Object& objectA) override {
    sharedE = objectA.pid().nameE;
  }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  bool note(const char* setterA, float firstA, float secondA) const {
    lastSetterE = setterA;
    firstE = firstA;
    secondE = secondA;
    return true;
  }
};

// A detector of byte images only (the byte-image region form) with a range
// through setRange and a reference graph; everything else is the base's.
class e26_ByteDetector
    : public ebs_Stored<e26_ByteDetector, e26_BYTE_DETECTOR_ID, vde_Detector> {
 public:
  mutable ets_IntRect lastRegionE;
  mutable int32 processCountE = 0;
  float minE = 0;
  float maxE = 0;
  egp_SpatialGraph* refGraphE = nullptr;

  e26_ByteDetector() {}
  e26_ByteDetector(const e26_ByteDetector&)
      : ert_RefCounter(), ebs_Stored() {}
  e26_ByteDetector& operator=(const e26_ByteDetector&) { return *this; }
  using ebs_Stored::operator=;
  vde_Detector& operator=(const vde_Detector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }

  int32 patchWidth() const override { return 8; }
  int32 patchHeight() const override { return 8; }
  using vde_Detector::process;
  int32 process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override;
  // Applies the range but reports false.
  bool setRange(float minA, float maxA) override {
    minE = minA;
    maxE = maxA;
    return false;
  }
  using vde_Detector::refGraph;
  const egp_SpatialGraph& refGraph() const override { return *refGraphE; }

  // Nothing beyond the class header.
  esm_OutStream& writeData(esm_OutStream& outA) const { return outA; }
  esm_InStream& readData(esm_InStream& inA) { return inA; }
};

// A landmark detector (the general image form) that answers a fixed
// confidence and either its own result graph (when it has nodes) or the
// input graph with every node moved by stepE; it records its calls and a
// copy of the last input graph. Stored: the confidence, the step, the
// reference pose and the result graph.
class e26_FakeLocalDetector
    : public ebs_Stored<e26_FakeLocalDetector, e26_FAKE_LOCAL_DETECTOR_ID,
                        vde_LocalDetector> {
 public:
  float confE = 0;
  ets_Float3DVec stepE;
  ets_Float2DVec refPoseE;
  egp_SpatialGraph resultE;

  mutable int32 callsE = 0;
  mutable egp_SpatialGraph lastInE;

  e26_FakeLocalDetector() {}
  e26_FakeLocalDetector(float confA, const ets_Float3DVec& stepA)
      : confE(confA), stepE(stepA) {}
  e26_FakeLocalDetector(const e26_FakeLocalDetector& detectorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(detectorA);
  }
  e26_FakeLocalDetector& operator=(const e26_FakeLocalDetector& detectorA) {
    confE = detectorA.confE;
    stepE = detectorA.stepE;
    refPoseE = detectorA.refPoseE;
    resultE = detectorA.resultE;
    return *this;
  }
  using ebs_Stored::operator=;
  vde_LocalDetector& operator=(const vde_LocalDetector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  ets_Float2DVec refDepthPose() const override { return refPoseE; }
  using vde_LocalDetector::process;
  float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A confidence map: the value times factorE (stored).
class e26_ScaleOperator
    : public ebs_Stored<e26_ScaleOperator, e26_SCALE_OPERATOR_ID,
                        ets_ScalarOperator> {
 public:
  float factorE = 2;
  using ebs_Stored::operator=;
  float map(float inA) const override { return inA * factorE; }
  esm_OutStream& writeData(esm_OutStream& outA) const {
    return esm_writeField(outA, "factor", factorE);
  }
  esm_InStream& readData(esm_InStream& inA) {
    return esm_readField(inA, "factor", factorE);
  }
};

// A tracker that reports a fixed list of records for any frame and records
// the time it was given, the last setter call and the shared objects it
// was handed. Only the records are stored and copied.
class e26_FakeTracker
    : public ebs_Stored<e26_FakeTracker, e26_FAKE_TRACKER_ID, vde_Tracker> {
 public:
  vde_TrackInfoArr recordsE;

  mutable double lastTimeE = 0;
  mutable int32 resetsE = 0;
  std::string lastSetterE;
  float firstE = 0;
  float secondE = 0;
  int32 sharedCountE = 0;

  e26_FakeTracker() {}
  e26_FakeTracker(const e26_FakeTracker& trackerA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(trackerA);
  }
  e26_FakeTracker& operator=(const e26_FakeTracker& trackerA) {
    recordsE = trackerA.recordsE;
    return *this;
  }
  using ebs_Stored::operator=;
  vde_Tracker& operator=(const vde_Tracker& trackerA) override {
    operator=(static_cast<const ebs_Object&>(trackerA));
    return *this;
  }
  // Adds a record of this id and confidence with one node at (x, 0).
  e26_FakeTracker& with(int32 idA, float confA, float xA);

  void reset() const override { ++resetsE; }
  int32 process(const eim_Image&, double timeA,
                vde_TrackInfoArr& tracksA) const override {
    lastTimeE = timeA;
    tracksA = recordsE;
    return tracksA.size();
  }
  bool setRegion(const ets_IntRect& rA) override {
    return note("region", float(rA.vecMinE.xE), float(rA.vecMaxE.xE));
  }
  bool setScaleRange(float aA, float bA) override { return note("scale", aA, bA); }
  bool setRollRange(float aA, float bA) override { return note("roll", aA, bA); }
  bool setSmoothness(float aA) override { return note("smoothness", aA, 0); }
  bool setMaxTracks(float aA) override { return note("max tracks", aA, 0); }
  void registerShared(const ebs_Object&) override { ++sharedCountE; }

  esm_OutStream& writeData(esm_OutStream& outA) const {
    return esm_writeField(outA, "records", recordsE);
  }
  esm_InStream& readData(esm_InStream& inA) {
    return esm_readField(inA, "records", recordsE);
  }

 private:
  bool note(const char* setterA, float firstA, float secondA) {
    lastSetterE = setterA;
    firstE = firstA;
    secondE = secondA;
    return true;
  }
};

// A 20 x 10 detector that neither searches roll nor builds graphs, so that
// a module turns the image and places reference graphs itself: process
// call k hands out scripted list k (the last one again once the script is
// used up) and records the image's size; the roll range offered is noted
// and answered with handlesRollE. refGraph(i) is reference graph i. The
// script, the graphs and the flag are stored and copied.
class e26_PlacingDetector
    : public ebs_Stored<e26_PlacingDetector, e26_PLACING_DETECTOR_ID,
                       vde_Detector> {
 public:
  ebs_ObjectList scriptE;     // vde_DetInfoArr per call
  ebs_ObjectList refGraphsE;  // egp_SpatialGraph per graph index
  bool handlesRollE = false;

  mutable int32 callsE = 0;
  mutable std::vector<ets_IntRect> imagesE;  // (0, 0, width, height)
  mutable float rollStartE = -1;
  mutable float rollSpanE = -1;

  e26_PlacingDetector() {}
  e26_PlacingDetector(const e26_PlacingDetector& detectorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(detectorA);
  }
  e26_PlacingDetector& operator=(const e26_PlacingDetector& detectorA) {
    scriptE = detectorA.scriptE;
    refGraphsE = detectorA.refGraphsE;
    handlesRollE = detectorA.handlesRollE;
    return *this;
  }
  using ebs_Stored::operator=;
  vde_Detector& operator=(const vde_Detector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  // Appends a list for the next call.
  vde_DetInfoArr& script();

  int32 patchWidth() const override { return 20; }
  int32 patchHeight() const override { return 10; }
  using vde_Detector::process;
  int32 process(const eim_Image& imageA, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override;
  bool setRollRange(float startA, float spanA) const override {
    rollStartE = startA;
    rollSpanE = spanA;
    return handlesRollE;
  }
  const egp_SpatialGraph& refGraph() const override { return refGraph(0); }
  const egp_SpatialGraph& refGraph(int32 indexA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A pose estimator that reports the rotation of fixed angles (tilt, pan,
// roll in degrees, convention 0) for any graph. Stored: the angles.
class e26_FixedPoseEstimator
    : public ebs_Stored<e26_FixedPoseEstimator, e26_FIXED_POSE_ESTIMATOR_ID,
                       vde_PoseEstimator> {
 public:
  ets_Float3DVec anglesE;

  using ebs_Stored::operator=;
  using vde_PoseEstimator::process;
  void process(const egp_SpatialGraph& graphA,
               ets_Float3DMat& outPoseMatA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const {
    return esm_writeField(outA, "angles", anglesE);
  }
  esm_InStream& readData(esm_InStream& inA) {
    return esm_readField(inA, "angles", anglesE);
  }
};

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_TESTING_FAKEDETECTORS_H_
