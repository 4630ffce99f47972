/*
 * Registers the search classes once; vcs_init sets its flag first, then initialises the cue module
 * and the vision base before its own registration.
 */
#include "Kernel/common/src/Search/ClassRegistry.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Search/Exhaustive.h"
#include "Kernel/common/src/Search/RandomFlatCluster.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(vcs, VCS_CLASS_LIST);

namespace {

bool vcsInitDoneG = false;

}  // namespace

void vcs_init() {
  if (vcsInitDoneG) return;
  vcsInitDoneG = true;
  evc_init();
  vbs_init();
  vcs_classRegistryInit();
}
