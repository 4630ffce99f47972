/*
 * Runs the shared class module test on the graph module's rows.
 */
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"

EBS_CLASS_MODULE_TEST(Graphs, egp_classModuleG);
