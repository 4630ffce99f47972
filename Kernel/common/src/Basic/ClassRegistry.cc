/*
 * Generates the tables and creators of the base and vision modules and runs their start-up, base
 * first.
 */
#include "Kernel/common/src/Basic/ClassRegistry.h"

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Basic/FloatArrArr.h"
#include "Kernel/common/src/Basic/IntAssoc.h"
#include "Kernel/common/src/Basic/Phase.h"
#include "Kernel/common/src/Basic/Job.h"
#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ObjectStack.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/StringArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/StdStream.h"

// Each CLASS row expands to a new expression here, so its header must be included above.
EBS_DEFINE_CLASS_MODULE(ebs, EBS_CLASS_LIST);
EBS_DEFINE_CLASS_MODULE(vbs, VBS_CLASS_LIST);

namespace {

bool initDoneG = false;
bool vbsInitDoneG = false;

}  // namespace

void ebs_init() {
  if (initDoneG) return;
  // Set before the work: a nested call returns at once, and after an exception later calls do not
  // retry.
  initDoneG = true;
  esm_init();
  ebs_classRegistryInit();
  ebs_Phase::initLookups();
}

void vbs_init() {
  if (vbsInitDoneG) return;
  vbsInitDoneG = true;
  ebs_init();
  vbs_classRegistryInit();
}
