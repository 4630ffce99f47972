/*
 * Builds the module's class table from VFV_CLASS_LIST and registers it after the face-recognition
 * module, at most once through vfv_init().
 */
#include "Kernel/common/src/FeatureVector/ClassRegistry.h"

#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/FeatureVector/AdvancedFvc.h"
#include "Kernel/common/src/FeatureVector/CompactFvc.h"
#include "Kernel/common/src/FeatureVector/CueInfo.h"
#include "Kernel/common/src/FeatureVector/CueModel.h"
#include "Kernel/common/src/FeatureVector/Gabor.h"
#include "Kernel/common/src/FeatureVector/ImageTrafoCueModelFvc.h"
#include "Kernel/common/src/FeatureVector/ImageTrafoGaborFvc.h"
#include "Kernel/common/src/FeatureVector/ImageTrafoPatchFvc.h"
#include "Kernel/common/src/FeatureVector/PatchFvc.h"

EBS_DEFINE_CLASS_MODULE(vfv, VFV_CLASS_LIST);

namespace {

bool vfvInitDoneG = false;

}  // namespace

void vfv_init() {
  if (vfvInitDoneG) return;
  // Set before the calls below, so that a vfv_init() reached again from within them returns at
  // once.
  vfvInitDoneG = true;
  vfr_init();
  vfv_classRegistryInit();
}
