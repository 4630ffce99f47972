/*
 * Defines the tracker library's class module and its start-up routine. The routine first
 * initialises the four libraries it builds on and registers the tracker classes last; a file-level
 * flag makes repeated calls return at once.
 */
#include "Kernel/common/src/Tracker/ClassRegistry.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/GaborCue/ClassRegistry.h"
#include "Kernel/common/src/Tracker/FastTracker.h"
#include "Kernel/common/src/Tracker/GaborFlow.h"
#include "Kernel/common/src/Tracker/MultiTracker.h"
#include "Kernel/common/src/Tracker/Range.h"
#include "Kernel/common/src/Tracker/RigidFilter.h"
#include "Kernel/common/src/Tracker/RigidPlanarFilter.h"
#include "Kernel/common/src/Tracker/ScalarFilter.h"
#include "Kernel/common/src/Tracker/ScanRevisor.h"
#include "Kernel/common/src/Tracker/StdTrack.h"
#include "Kernel/common/src/Tracker/StdTracker.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(vtr, VTR_CLASS_LIST);

namespace {

bool vtrInitDoneG = false;

}  // namespace

void vtr_init() {
  if (vtrInitDoneG) return;
  // Set before the calls below, so a nested call to vtr_init from one of them returns instead of
  // recursing.
  vtrInitDoneG = true;
  epi_init();
  egc_init();
  vde_init();
  vfr_init();
  vtr_classRegistryInit();
}
