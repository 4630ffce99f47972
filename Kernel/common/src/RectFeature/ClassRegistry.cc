#include "Kernel/common/src/RectFeature/ClassRegistry.h"

#include "Kernel/common/src/Geometry/ClassRegistry.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/RectFeature/DbfCentipede.h"
#include "Kernel/common/src/RectFeature/DbfSet.h"
#include "Kernel/common/src/RectFeature/ScanParam.h"

EBS_DEFINE_CLASS_MODULE(erf, ERF_CLASS_LIST);

namespace {

bool erfInitDoneG = false;

}  // namespace

void erf_init() {
  if (erfInitDoneG) return;
  erfInitDoneG = true;
  eim_init();
  ege_init();
  erf_classRegistryInit();
}
