#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_LANDMARKERMODULE_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_LANDMARKERMODULE_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/Module.h"

class eim_Image;

// A landmark detector as a processing module: in() refines the carrier's
// face graph (epi_MAIN_SPATIAL_GRAPH, in place) on its main image and runs
// the optional stages in a fixed order: graph operator, pose estimator
// (the graph's axes), light estimator (epi_LIGHT_INFO), surface estimator
// (epi_SURFACE_GRAPH), the pose angles (epi_POSE_INFO), the toolkit graph
// (the reference "sdk graph" warped onto the landmarks, else the refined
// graph), the box of the toolkit graph, the confidence (through the conf
// map when there is one, also as "lm-conf" of epi_ATTRIBUTES), the module
// id (epi_LM_ID), and ready, whatever the confidence. Every object the
// stages use is class-checked first.
//
// Stored form 1.03 after the module header: text a keyed block ("allow
// color", "local detector", "graph operator", "pose estimator", "light
// estimator", "surface estimator", "conf map", "sdk graph", "box param", in
// any order); binary the flag and the references by version (1.00 without
// graph operator, light and surface estimators; 1.01 adds the light, 1.02
// the surface estimator, 1.03 the graph operator).
class vde_LandmarkerModule
    : public ebs_Stored<vde_LandmarkerModule, vde_LANDMARKER_MODULE_ID,
                        epi_Module> {
 public:
  static const int32 kVersion = 103;

  bool allowColorE = false;
  ebs_ObjectRef localDetectorE;
  ebs_ObjectRef graphOperatorE;
  ebs_ObjectRef poseEstimatorE;
  ebs_ObjectRef lightEstimatorE;
  ebs_ObjectRef surfaceEstimatorE;
  ebs_ObjectRef confMapE;
  ebs_ObjectRef sdkGraphE;
  ebs_ObjectRef boxParamE;

  vde_LandmarkerModule() {}
  vde_LandmarkerModule(const vde_LandmarkerModule& moduleA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(moduleA);
  }
  explicit vde_LandmarkerModule(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vde_LandmarkerModule() override {}

  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  // The module part, the flag and clones of the eight objects.
  virtual vde_LandmarkerModule& operator=(const vde_LandmarkerModule& moduleA);

  void inProcess() const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // Working map of the reference-graph projection; neither copied nor
  // stored.
  mutable ege_RBFMap3D warpMapE;
};

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_LANDMARKERMODULE_H_
