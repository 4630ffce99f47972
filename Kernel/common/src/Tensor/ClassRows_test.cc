/*
 * Applies the shared class module test to the tensor library's table.
 */
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"

EBS_CLASS_MODULE_TEST(Tensor, ets_classModuleG);
