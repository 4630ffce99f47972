#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"

EBS_CLASS_MODULE_TEST(VisualCue, evc_classModuleG);
