/*
 * Defines the rectangle-feature module's class table and registers it. erf_init may be called
 * repeatedly: the first call initialises the image and geometry modules and then this one, later
 * calls return.
 */
#include "Kernel/common/src/RectFeature/ClassRegistry.h"

#include "Kernel/common/src/Geometry/ClassRegistry.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/RectFeature/CascadeFeature.h"
#include "Kernel/common/src/RectFeature/DbfCentipede.h"
#include "Kernel/common/src/RectFeature/DbfSet.h"
#include "Kernel/common/src/RectFeature/LocalFeatureSet.h"
#include "Kernel/common/src/RectFeature/LocalTreeFeature.h"
#include "Kernel/common/src/RectFeature/NodeFeature.h"
#include "Kernel/common/src/RectFeature/ScanParam.h"
#include "Kernel/common/src/RectFeature/SlantDetector.h"
#include "Kernel/common/src/RectFeature/TreeFeature.h"

EBS_DEFINE_CLASS_MODULE(erf, ERF_CLASS_LIST);

namespace {

bool erfInitDoneG = false;

}  // namespace

void erf_init() {
  if (erfInitDoneG) return;
  // Set before the calls below, so a nested call returns at once.
  erfInitDoneG = true;
  eim_init();
  ege_init();
  erf_classRegistryInit();
}
