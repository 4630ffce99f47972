/*
 * Instantiates the shared class module test for the statistics class table.
 */
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Statistics/ClassRegistry.h"

EBS_CLASS_MODULE_TEST(Statistics, est_classModuleG);
