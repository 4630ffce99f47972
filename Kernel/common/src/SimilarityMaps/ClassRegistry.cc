/*
 * Defines the similarity module's class table from the shared class list and registers it on the
 * first initialisation. The modules it builds on are initialised before its own classes are
 * registered, and later calls do nothing.
 */
#include "Kernel/common/src/SimilarityMaps/ClassRegistry.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/SimilarityMaps/BiMap.h"
#include "Kernel/common/src/SimilarityMaps/IdentityMap.h"
#include "Kernel/common/src/SimilarityMaps/ImageProjector.h"
#include "Kernel/common/src/SimilarityMaps/KernelMap.h"
#include "Kernel/common/src/SimilarityMaps/LdpMap.h"
#include "Kernel/common/src/SimilarityMaps/LocalMapArr.h"
#include "Kernel/common/src/SimilarityMaps/PolarMap.h"
#include "Kernel/common/src/SimilarityMaps/Projector.h"
#include "Kernel/common/src/SimilarityMaps/Relators.h"
#include "Kernel/common/src/SimilarityMaps/ScalarMaps.h"
#include "Kernel/common/src/SimilarityMaps/SimNormer.h"
#include "Kernel/common/src/SimilarityMaps/SplitMap.h"
#include "Kernel/common/src/SimilarityMaps/SubVecMap.h"
#include "Kernel/common/src/SimilarityMaps/TransVecMap.h"
#include "Kernel/common/src/Statistics/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"

EBS_DEFINE_CLASS_MODULE(vfs, VFS_CLASS_LIST);

namespace {

// Nothing here resets the flag, so the module initialises at most once per process.
bool vfsInitDoneG = false;

}  // namespace

void vfs_init() {
  if (vfsInitDoneG) return;
  vfsInitDoneG = true;
  // The order matters: the registration comes last, when the other modules' initialisers have
  // already been called.
  vbs_init();
  epi_init();
  est_init();
  vfs_classRegistryInit();
}
