/*
 * Applies one shared class module test macro to ebs_classModuleG and vbs_classModuleG.
 */
#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"

EBS_CLASS_MODULE_TEST(Basic, ebs_classModuleG);
EBS_CLASS_MODULE_TEST(VisionBasic, vbs_classModuleG);
