#include "Kernel/common/src/processing_modules/ClassRegistry.h"

#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/DataChannel.h"
#include "Kernel/common/src/processing_modules/GeneralModule.h"
#include "Kernel/common/src/processing_modules/ModuleList.h"
#include "Kernel/common/src/processing_modules/SharedItemManager.h"

EBS_DEFINE_CLASS_MODULE(epi, EPI_CLASS_LIST);

namespace {

bool epiInitDoneG = false;

}  // namespace

void epi_init() {
  if (epiInitDoneG) return;
  epiInitDoneG = true;
  eim_init();
  egp_init();
  epi_classRegistryInit();
}
