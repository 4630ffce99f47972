/*
 * Applies the shared class-module test to this module's class table.
 */
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/SdkPlugins/ClassRegistry.h"

EBS_CLASS_MODULE_TEST(SdkPlugins, vcv_classModuleG);
