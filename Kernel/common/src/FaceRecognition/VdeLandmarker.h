#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_VDELANDMARKER_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_VDELANDMARKER_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Refines the carrier's landmark graph in place with a local landmark
// detector, optionally estimates the head pose from it (principal matrix
// and epi_POSE_INFO) and fits a model graph (the sdk graph, turned into the
// pose first when it carries depth) onto it as the toolkit graph. The
// confidence is the detector's raised to conf exp, also kept as "lm-conf"
// among the carrier's attributes; the carrier is then ready.
//
// Stored form: the module part, version 1.05 (short), labels padded to 18:
// "detector =", "pose estimator =" (1.04), "sdk graph =", "depth sdk graph
// =" (1.05), "conf exp =" (1.01), "allow color =" (1.03). A 1.00 or 1.01
// detector stored as a list of detectors reads as a sequence of them (a
// list element as an integral-image local detector).
class vfr_VdeLandmarker
    : public ebs_Stored<vfr_VdeLandmarker, vfr_VDE_LANDMARKER_ID, epi_Module> {
 public:
  static const int32 kVersion = 105;
  ebs_ObjectRef detectorE;
  ebs_ObjectRef poseEstimatorE;
  ebs_ObjectRef sdkGraphE;
  bool depthSdkGraphE = false;
  float confExpE = 1.0f;
  bool allowColorE = false;

  vfr_VdeLandmarker() {}
  vfr_VdeLandmarker(const vfr_VdeLandmarker& landmarkerA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(landmarkerA);
  }
  explicit vfr_VdeLandmarker(const ebs_Object& objectA) { operator=(objectA); }
  ~vfr_VdeLandmarker() override {}

  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  virtual vfr_VdeLandmarker& operator=(const vfr_VdeLandmarker& landmarkerA);

  void inProcess() const override;
  void reset() const override {}

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable ege_RBFMap2D mapE;
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_VDELANDMARKER_H_
