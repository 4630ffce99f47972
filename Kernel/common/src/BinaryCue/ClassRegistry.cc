/*
 * Registers the module's classes, once per process. vfh_init brings up the three modules it
 * depends on first and its own classes last, so the bases named in the class list are there when
 * the rows are registered.
 */
#include "Kernel/common/src/BinaryCue/ClassRegistry.h"

#include "Kernel/common/src/BinaryCue/AdvancedConverter.h"
#include "Kernel/common/src/BinaryCue/BitCue.h"
#include "Kernel/common/src/BinaryCue/BitImgConverter.h"
#include "Kernel/common/src/BinaryCue/BitImgCue.h"
#include "Kernel/common/src/BinaryCue/BitImgRelator.h"
#include "Kernel/common/src/BinaryCue/BitVecArrCue.h"
#include "Kernel/common/src/BinaryCue/ClassifierCascade.h"
#include "Kernel/common/src/BinaryCue/Converter.h"
#include "Kernel/common/src/BinaryCue/Twin.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/SimilarityMaps/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(vfh, VFH_CLASS_LIST);

namespace {

bool vfhInitDoneG = false;

}  // namespace

void vfh_init() {
  if (vfhInitDoneG) return;
  // Set before the calls below, so a call that comes back here returns at once.
  vfhInitDoneG = true;
  vfr_init();
  vfs_init();
  epi_init();
  vfh_classRegistryInit();
}
