#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Image/ClassRegistry.h"

EBS_CLASS_MODULE_TEST(Image, eim_classModuleG);
