/*
 * Turns the class list into this library's class table and registers it on the first epi_init()
 * call, after the libraries it builds on.
 */
#include "Kernel/common/src/processing_modules/ClassRegistry.h"

#include "Kernel/common/src/GaborCue/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/AltCnv.h"
#include "Kernel/common/src/processing_modules/BckSupCnv.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/CopyCnv.h"
#include "Kernel/common/src/processing_modules/CrpRszCnv.h"
#include "Kernel/common/src/processing_modules/DataChannel.h"
#include "Kernel/common/src/processing_modules/DetectorTest.h"
#include "Kernel/common/src/processing_modules/GeneralModule.h"
#include "Kernel/common/src/processing_modules/HstEquCnv.h"
#include "Kernel/common/src/processing_modules/ModuleList.h"
#include "Kernel/common/src/processing_modules/MotionCor.h"
#include "Kernel/common/src/processing_modules/PosCorCnv.h"
#include "Kernel/common/src/processing_modules/PoseEst.h"
#include "Kernel/common/src/processing_modules/SharedItemManager.h"
#include "Kernel/common/src/processing_modules/SpcGrpCnv.h"
#include "Kernel/common/src/processing_modules/StatusCnv.h"
#include "Kernel/common/src/processing_modules/VisualCueCnv.h"

EBS_DEFINE_CLASS_MODULE(epi, EPI_CLASS_LIST);

namespace {

// Shared by all callers of epi_init() for the life of the process; nothing sets it back.
bool epiInitDoneG = false;

}  // namespace

void epi_init() {
  if (epiInitDoneG) return;
  // Set before the work starts, so a nested call during the initialisation returns instead of
  // starting it again.
  epiInitDoneG = true;
  // Has to run before the registration below, so that the lower libraries' classes are registered
  // first.
  egc_init();
  epi_classRegistryInit();
}
