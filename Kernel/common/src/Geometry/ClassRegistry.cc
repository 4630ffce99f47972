/*
 * Registers the geometry module's classes from EGE_CLASS_LIST, once per process and after
 * ets_init().
 */
#include "Kernel/common/src/Geometry/ClassRegistry.h"

#include "Kernel/common/src/Geometry/BallCluster.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Geometry/ClusterArr.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(ege, EGE_CLASS_LIST);

namespace {

bool egeInitDoneG = false;

}  // namespace

void ege_init() {
  if (egeInitDoneG) return;
  // Set before the calls below, so an ege_init() reached from within them returns at once.
  egeInitDoneG = true;
  ets_init();
  ege_classRegistryInit();
}
