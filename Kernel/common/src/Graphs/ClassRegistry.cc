/*
 * Defines the graph module's class table from its list, and the initialisation that runs once and
 * brings up the geometry module before registering the graph classes.
 */
#include "Kernel/common/src/Graphs/ClassRegistry.h"

#include "Kernel/common/src/Geometry/ClassRegistry.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Graphs/ObjGraph.h"
#include "Kernel/common/src/Graphs/ObjNode.h"
#include "Kernel/common/src/Graphs/RawGraph.h"
#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Graphs/SpatialNode.h"

EBS_DEFINE_CLASS_MODULE(egp, EGP_CLASS_LIST);

namespace {

bool egpInitDoneG = false;

}  // namespace

void egp_init() {
  if (egpInitDoneG) return;
  // Set before the calls below, so that a nested call returns at once.
  egpInitDoneG = true;
  ege_init();
  egp_classRegistryInit();
}
