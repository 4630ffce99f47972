/*
 * Defines the classifier library's class table and an init that brings up the libraries it builds
 * on before registering its own classes.
 */
#include "Kernel/common/src/Classifier/ClassRegistry.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Classifier/Classifiers.h"
#include "Kernel/common/src/Classifier/Modules.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(vcl, VCL_CLASS_LIST);

namespace {

bool vclInitDoneG = false;

}  // namespace

void vcl_init() {
  if (vclInitDoneG) return;
  // Set before the nested calls, so any call that comes back here returns at once.
  vclInitDoneG = true;
  epi_init();
  vde_init();
  vbs_init();
  vcl_classRegistryInit();
}
