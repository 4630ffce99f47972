/*
 * Runs the shared class-module test on the rectangle-feature class table.
 */
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/RectFeature/ClassRegistry.h"

EBS_CLASS_MODULE_TEST(RectFeature, erf_classModuleG);
