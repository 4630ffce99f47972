/*
 * Builds the clustering module's class table from VCR_CLASS_LIST and registers it once, after the
 * modules it depends on.
 */
#include "Kernel/common/src/Clustering/ClassRegistry.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Clustering/Clusterer.h"
#include "Kernel/common/src/Clustering/ClustererCache.h"
#include "Kernel/common/src/Clustering/CueInfo.h"
#include "Kernel/common/src/Clustering/CueInfoBase.h"
#include "Kernel/common/src/Clustering/DistributedClusterer.h"
#include "Kernel/common/src/Clustering/DistributedClustererJob.h"
#include "Kernel/common/src/Clustering/DistributedClustererJobResult.h"
#include "Kernel/common/src/Clustering/IdxSimArr.h"
#include "Kernel/common/src/Clustering/SimCache.h"
#include "Kernel/common/src/Clustering/Thread.h"
#include "Kernel/common/src/Clustering/ThreadPool.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(vcr, VCR_CLASS_LIST);

namespace {

bool vcrInitDoneG = false;

}  // namespace

void vcr_init() {
  if (vcrInitDoneG) return;
  // Set before the calls below, so that a nested vcr_init() returns at once instead of recursing.
  // Such a nested caller runs before this module's classes are registered.
  vcrInitDoneG = true;
  evc_init();
  vbs_init();
  vcr_classRegistryInit();
}
