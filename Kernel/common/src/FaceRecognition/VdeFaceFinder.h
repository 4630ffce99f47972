#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_VDEFACEFINDER_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_VDEFACEFINDER_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"
#include "Kernel/common/src/detector_interfaces/Detector.h"
#include "Kernel/common/src/processing_modules/Module.h"

class egp_SpatialGraph;

// Finds the faces of the carrier's main image with any face detector and
// hands them on one per out(), best first: the landmark graph (the
// detector's own, or its reference graph placed, scaled and turned onto the
// detection) under epi_MAIN_SPATIAL_GRAPH and epi_TOOLKIT_GRAPH, the box
// under epi_TOOLKIT_BOUNDING_BOX, (tilt, pan, roll, 1) under
// epi_FACE_POSE_INFO, the confidence (act + 1) / 2 and the ready flag act >
// 0; optionally the graphs of all positive faces as a list. When only
// negative activities came back, the best candidate alone is handed out.
//
// A detector that does not search roll itself gets the image turned by
// every slant step (grey images and whole images only); the detections of
// each turn are brought back into the image, take the turn's roll and are
// thinned at an overlap of 0.25.
//
// Commands (argument blocks): "set range" (two floats), "set roll" (one
// float: -r .. r), "set roll step range" (step, range), "set region" (four
// int32), "set sensitivity", "set max objects" (one float each). A command
// without its arguments throws ert_RangeError; the ones that reach the
// detector throw without one.
//
// Stored form: the module part, version 1.04 (short), then "detector =",
// "slant start angle deg =", "slant step angle deg =", "slant steps =",
// "allow color =", "place graph list into dcr =", "scan region ="; 1.00
// has the detector only, 1.01 adds the slant fields, 1.02 the graph list
// flag, 1.03 the region, 1.04 allow color.
class vfr_VdeFaceFinder
    : public ebs_Stored<vfr_VdeFaceFinder, vfr_VDE_FACE_FINDER_ID, epi_Module> {
 public:
  static const int32 kVersion = 104;
  ebs_ObjectRef detectorE;
  float slantStartAngleDegE = 0;
  float slantStepAngleDegE = 22.5f;
  int32 slantStepsE = 0;
  bool allowColorE = false;
  bool placeGraphListIntoDcrE = false;
  ets_IntRect scanRegionE;

  vfr_VdeFaceFinder() : scanRegionE(0, 0, 0, 0) {}
  vfr_VdeFaceFinder(const vfr_VdeFaceFinder& finderA)
      : ert_RefCounter(), ebs_Stored(), scanRegionE(0, 0, 0, 0) {
    operator=(finderA);
  }
  explicit vfr_VdeFaceFinder(const ebs_Object& objectA)
      : scanRegionE(0, 0, 0, 0) {
    operator=(objectA);
  }
  ~vfr_VdeFaceFinder() override {}

  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  // The module part and the configuration (the detector cloned).
  virtual vfr_VdeFaceFinder& operator=(const vfr_VdeFaceFinder& finderA);
  void collectivate() override;
  void freeTempData() override;

  void inProcess() const override;
  void outProcess() const override;
  using epi_Module::execute;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  // The detections of the last run and their order (best first).
  const vde_DetInfoArr& detections() const { return detectionsE; }
  const ebs_IntArr& order() const { return orderE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  vde_Detector& detector(const char* signatureA) const;
  // The rotations the module runs itself.
  void selfRotate(const vde_Detector& detectorA) const;
  // The detection's graph: the detector's, else its reference graph placed
  // on it (posed when poseA).
  void placeGraph(const vde_Detector& detectorA, const vde_DetInfo& infoA,
                  bool poseA, egp_SpatialGraph& graphA) const;

  mutable eim_ByteImage workImageE;
  mutable vde_DetInfoArr detectionsE;
  mutable ebs_IntArr orderE;
  mutable int32 nextOutputE = 0;
  mutable ebs_ObjectSet savedInputE;
  mutable ebs_ObjectArr stepDetectionsE;
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_VDEFACEFINDER_H_
