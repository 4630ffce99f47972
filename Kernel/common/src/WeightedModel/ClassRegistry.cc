/*
 * Registers the weighted-model classes once per process, after the modules they build on.
 */
#include "Kernel/common/src/WeightedModel/ClassRegistry.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/SdkPlugins/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"
#include "Kernel/common/src/WeightedModel/LogSizeSimMap.h"
#include "Kernel/common/src/WeightedModel/ModelSimMap.h"
#include "Kernel/common/src/WeightedModel/WgtCue.h"
#include "Kernel/common/src/WeightedModel/WgtModel.h"
#include "Kernel/common/src/WeightedModel/WgtModelManager.h"

EBS_DEFINE_CLASS_MODULE(vmm, VMM_CLASS_LIST);

namespace {

bool vmmInitDoneG = false;

}  // namespace

void vmm_init() {
  if (vmmInitDoneG) return;
  // Set first, so a nested call returns at once.
  vmmInitDoneG = true;
  evc_init();
  vbs_init();
  // Has to precede the registration, as two classes in the list name vcv classes as their bases.
  vcv_init();
  vmm_classRegistryInit();
}
