#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_DETECTORMODULE_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_DETECTORMODULE_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"
#include "Kernel/common/src/detector_interfaces/Detector.h"
#include "Kernel/common/src/processing_modules/Module.h"

class eim_Image;

// Any face detector as a processing module. in() runs the detector once over
// the carrier's main image (luminance and chroma together with "pass color
// image") and keeps the detections strongest first; each out() hands out one
// of them: the box under epi_TOOLKIT_BOUNDING_BOX, (tilt, pan, roll) under
// epi_POSE_INFO, the detector's landmark graph under epi_MAIN_SPATIAL_GRAPH
// and epi_TOOLKIT_GRAPH, the confidence (c + 1) / 2 and the ready flag
// act > 0. When only candidates below the detector's threshold came back
// (the strongest activity is negative), the strongest alone is handed out.
// Once the detections are used up, out() is not ready.
//
// Every output carrier has an entry set of its own: it refers to the input's
// objects, less the previous detection's entries, and holds new box, pose,
// graph, confidence and image-info objects, so neither the caller's carrier
// nor an earlier output is ever overwritten.
//
// Commands change the detector's ranges and parameters and the scan region;
// the roll, pan, tilt, sensitivity and max-objects commands exist only while
// their stored permission flag is set. Commands that reach the detector
// while it is missing or of another class fail like in().
//
// Stored form (version 1.02) after the module header: "detector =", "shared
// data =", "scan region =", "pass color image =", "allow roll change =",
// "allow pan change =", "allow tilt change =", "allow sensitivity change ="
// and "allow max objects change =", labels padded to 27 columns. Older
// forms lack the shared data (binary 1.00 and 1.01) and the last flag (1.00);
// text may leave out the shared data and the scan region. Those fields keep
// their values then.
class vde_DetectorModule : public ebs_Stored<vde_DetectorModule,
                                             vde_DETECTOR_MODULE_ID, epi_Module> {
 public:
  static const int32 kVersion = 102;

  ebs_ObjectRef detectorE;
  ebs_ObjectRef sharedDataE;
  ets_IntRect scanRegionE;
  bool passColorImageE = false;
  bool allowRollChangeE = false;
  bool allowPanChangeE = false;
  bool allowTiltChangeE = false;
  bool allowSensitivityChangeE = false;
  bool allowMaxObjectsChangeE = false;

  vde_DetectorModule() : scanRegionE(0, 0, 0, 0) {}
  vde_DetectorModule(const vde_DetectorModule& moduleA)
      : ert_RefCounter(), ebs_Stored(), scanRegionE(0, 0, 0, 0) {
    operator=(moduleA);
  }
  explicit vde_DetectorModule(const ebs_Object& objectA)
      : scanRegionE(0, 0, 0, 0) {
    operator=(objectA);
  }
  ~vde_DetectorModule() override {}

  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  // The module part, clones of the detector and shared data, the region
  // and the flags; the working state stays. Then update().
  virtual vde_DetectorModule& operator=(const vde_DetectorModule& moduleA);

  void inProcess() const override;
  void outProcess() const override;
  using epi_Module::execute;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  // Hands the shared data to the detector (when both are there).
  void update();

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  vde_Detector& detector(const char* signatureA) const;
  // The image to search: the main byte image, or luminance and chroma
  // together; holderA keeps a combined image alive.
  const eim_Image& image(ebs_ObjectPtr& holderA) const;

  mutable vde_DetInfoArr detectionsE;
  mutable ebs_IntArr orderE;
  mutable int32 cursorE = 0;
  mutable ebs_ObjectSet workingSetE;
};

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_DETECTORMODULE_H_
