/*
 * Brings up the module's class table once, after the modules it builds on, because its classes
 * name parents from them.
 */
#include "Kernel/common/src/PreImage/ClassRegistry.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/PreImage/Jpv.h"
#include "Kernel/common/src/PreImage/JpvParam.h"
#include "Kernel/common/src/PreImage/JpvPreImage.h"
#include "Kernel/common/src/PreImage/JpvPreImageCreator.h"
#include "Kernel/common/src/PreImage/PreImageTest.h"

EBS_DEFINE_CLASS_MODULE(vpi, VPI_CLASS_LIST);

namespace {

bool vpiInitDoneG = false;

}  // namespace

void vpi_init() {
  if (vpiInitDoneG) return;
  // Set before the calls, so a nested call returns at once.
  vpiInitDoneG = true;
  vbs_init();
  eim_init();
  vpi_classRegistryInit();
}
