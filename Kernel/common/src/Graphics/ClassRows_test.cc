/*
 * Runs the shared class module test on the graphics module's table.
 */
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Graphics/ClassRegistry.h"

EBS_CLASS_MODULE_TEST(Graphics, egr_classModuleG);
