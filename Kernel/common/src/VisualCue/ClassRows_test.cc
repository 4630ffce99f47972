/*
 * Runs the shared class module test once for the real cue classes and once for the fakes.
 */
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/testing/FakeCues.h"

EBS_CLASS_MODULE_TEST(VisualCue, evc_classModuleG);
EBS_CLASS_MODULE_TEST(VisualCueFakes, e28_classModuleG);
