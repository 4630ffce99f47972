#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_TRACKERMODULE_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_TRACKERMODULE_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/Estimators.h"
#include "Kernel/common/src/detector_interfaces/Tracker.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Any face tracker as a processing module. in() runs the tracker on the
// carrier's main image (luminance and chroma with "pass color image") at the
// carrier's acquisition time (-1 without one); each out() hands out one
// track in the tracker's order: the box (from the graph through the box
// parameters) under epi_TOOLKIT_BOUNDING_BOX, the graph under
// epi_MAIN_SPATIAL_GRAPH and epi_TOOLKIT_GRAPH, the track id under
// epi_TRACK_ID, the pose angles (convention 1) under epi_POSE_INFO, the
// confidence (c + 1) / 2 and ready c > 0. Once the tracks are used up,
// out() is not ready with confidence 0.
//
// Every output carrier has an entry set of its own (the input's objects,
// new per-track objects), so neither the caller's carrier nor an earlier
// output is overwritten.
//
// Commands set the tracker's ranges, region and tuning values; those with a
// permission flag exist only while it is set. A command reaching a missing
// or wrong tracker fails like in().
//
// Stored form 1.02 after the module header: "tracker", "shared data" (not
// in binary 1.01; optional in text), "pass color image", the seven "allow
// ..." flags and "box param", labels padded to 27 columns.
class vde_TrackerModule
    : public ebs_Stored<vde_TrackerModule, vde_TRACKER_MODULE_ID, epi_Module> {
 public:
  static const int32 kVersion = 102;

  ebs_ObjectRef trackerE;
  ebs_ObjectRef sharedDataE;
  bool passColorImageE = false;
  bool allowRegionChangeE = false;
  bool allowRollChangeE = false;
  bool allowPanChangeE = false;
  bool allowTiltChangeE = false;
  bool allowSensitivityChangeE = false;
  bool allowSmoothnessChangeE = false;
  bool allowQualityChangeE = false;
  vde_BoxParam boxParamE;

  vde_TrackerModule() {}
  vde_TrackerModule(const vde_TrackerModule& moduleA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(moduleA);
  }
  explicit vde_TrackerModule(const ebs_Object& objectA) { operator=(objectA); }
  ~vde_TrackerModule() override {}

  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  // The module part, clones of the tracker and shared data, the flags and
  // the box parameters; the working state stays. Then update().
  virtual vde_TrackerModule& operator=(const vde_TrackerModule& moduleA);
  void collectivate() override;
  void freeTempData() override;

  void inProcess() const override;
  void outProcess() const override;
  using epi_Module::execute;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  // Hands the shared data to the tracker (when both are there).
  void update();

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  vde_Tracker& tracker(const char* signatureA) const;

  mutable vde_TrackInfoArr tracksE;
  mutable int32 cursorE = 0;
  mutable ebs_ObjectSet workingSetE;
};

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_TRACKERMODULE_H_
