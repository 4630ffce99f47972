/*
 * Defines the graphics class module from its row list and registers it once, after ets_init.
 */
#include "Kernel/common/src/Graphics/ClassRegistry.h"

#include "Kernel/common/src/Graphics/BitmapObj.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(egr, EGR_CLASS_LIST);

namespace {

bool egrInitDoneG = false;

}  // namespace

void egr_init() {
  if (egrInitDoneG) return;
  // Set first, so a nested call returns at once.
  egrInitDoneG = true;
  ets_init();
  egr_classRegistryInit();
}
