/*
 * Defines the class table of the detector interfaces and the call that registers it. Set-up runs
 * from the libraries underneath to this one, and a file-local flag turns later calls into no-ops.
 */
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"
#include "Kernel/common/src/detector_interfaces/DetectorModule.h"
#include "Kernel/common/src/detector_interfaces/DownscaleImageTrafo.h"
#include "Kernel/common/src/detector_interfaces/Estimators.h"
#include "Kernel/common/src/detector_interfaces/LandmarkerModule.h"
#include "Kernel/common/src/detector_interfaces/LocalDetector.h"
#include "Kernel/common/src/detector_interfaces/LocalPoseDetector.h"
#include "Kernel/common/src/detector_interfaces/RefDistance.h"
#include "Kernel/common/src/detector_interfaces/StdGraphMerger.h"
#include "Kernel/common/src/detector_interfaces/Tracker.h"
#include "Kernel/common/src/detector_interfaces/TrackerModule.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(vde, VDE_CLASS_LIST);

namespace {

bool vdeInitDoneG = false;

}  // namespace

void vde_init() {
  if (vdeInitDoneG) return;
  // Set first, so a call that comes back here during the set-up below returns instead of
  // recursing.
  vdeInitDoneG = true;
  // Rows of the table name parents such as egp_GraphMerger and epi_Module, so the lower libraries
  // go first.
  egp_init();
  eim_init();
  epi_init();
  vbs_init();
  vde_classRegistryInit();
}
