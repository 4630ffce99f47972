#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_VBFLANDMARKER_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_VBFLANDMARKER_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Refines the carrier's landmark graph in place with a bit-image local
// detector, or a chain of them (the mean confidence), and fits the sdk
// graph onto it as the toolkit graph (its principal matrix is the sdk
// graph's own, carried along by the map). The confidence is the
// detector's; the carrier is then ready. init() and actArr() hand out the
// activities of the detector (of the advanced scan detector built from a
// chain).
//
// Stored form: the module part, version 1.00 (short), "detector =", "sdk
// graph =".
class vfr_VbfLandmarker
    : public ebs_Stored<vfr_VbfLandmarker, vfr_VBF_LANDMARKER_ID, epi_Module> {
 public:
  static const int32 kVersion = 100;
  ebs_ObjectRef detectorE;
  ebs_ObjectRef sdkGraphE;

  vfr_VbfLandmarker() {}
  vfr_VbfLandmarker(const vfr_VbfLandmarker& landmarkerA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(landmarkerA);
  }
  explicit vfr_VbfLandmarker(const ebs_Object& objectA) { operator=(objectA); }
  ~vfr_VbfLandmarker() override {}

  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  virtual vfr_VbfLandmarker& operator=(const vfr_VbfLandmarker& landmarkerA);

  void inProcess() const override;
  void reset() const override {}
  // The activity detector: the detector itself, or an advanced local scan
  // detector made from a chain.
  void init();
  // Its activities of the last run; throws before init.
  ebs_FloatArr actArr() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  ebs_ObjectPtr activityDetectorE;
  mutable ege_RBFMap2D mapE;
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_VBFLANDMARKER_H_
