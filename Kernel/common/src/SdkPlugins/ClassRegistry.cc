/*
 * Defines the module's class table from VCV_CLASS_LIST and a start-up function that brings up the
 * modules it builds on before registering its own classes.
 */
#include "Kernel/common/src/SdkPlugins/ClassRegistry.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/SdkPlugins/ConverterModule.h"
#include "Kernel/common/src/SdkPlugins/ConverterPluginModule.h"
#include "Kernel/common/src/SdkPlugins/FvcCatArr.h"
#include "Kernel/common/src/SdkPlugins/RelatorPluginRelator.h"
#include "Kernel/common/src/SdkPlugins/ScoredCue.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/SdkPlugins/SdkCueRelator.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(vcv, VCV_CLASS_LIST);

namespace {

bool vcvInitDoneG = false;

}  // namespace

void vcv_init() {
  if (vcvInitDoneG) return;
  // Set before the calls below, so a nested call to vcv_init returns at once instead of recursing.
  vcvInitDoneG = true;
  epi_init();
  vbs_init();
  // The plug-in converter stores image transforms of that library.
  vde_init();
  vcv_classRegistryInit();
}
