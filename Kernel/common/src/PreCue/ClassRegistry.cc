/*
 * Defines the pre-cue module's class table and its start-up, which initialises the modules it
 * builds on before registering its own classes.
 */
#include "Kernel/common/src/PreCue/ClassRegistry.h"

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/PreCue/Jpv.h"
#include "Kernel/common/src/PreCue/JpvPreCue.h"
#include "Kernel/common/src/PreCue/JpvPreCueCreator.h"
#include "Kernel/common/src/PreCue/SclPreCue.h"
#include "Kernel/common/src/PreCue/SclPreCueCreator.h"
#include "Kernel/common/src/PreImage/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(vpt, VPT_CLASS_LIST);

namespace {

bool vptInitDoneG = false;

}  // namespace

void vpt_init() {
  if (vptInitDoneG) return;
  // Set before the calls below, so a nested vpt_init reached from one of them would return at
  // once.
  vptInitDoneG = true;
  vbs_init();
  vde_init();
  vpi_init();
  evc_init();
  vpt_classRegistryInit();
}
