/*
 * Registers the class-module test for ege_classModuleG under the name Geometry.
 */
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Geometry/ClassRegistry.h"

EBS_CLASS_MODULE_TEST(Geometry, ege_classModuleG);
