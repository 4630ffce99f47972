#ifndef KERNEL_COMMON_SRC_SEARCH_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_SEARCH_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The gallery search module's classes (vision branch, library 0x426): id
// 0x426000 + row.
#define VCS_CLASS_LIST(CLASS, ROW)                         \
  CLASS(vcs_EXHAUSTIVE_ID, vcs_Exhaustive, evc_Searcher) \
  CLASS(vcs_RANDOM_FLAT_CLUSTER_ID, vcs_RandomFlatCluster, evc_Searcher)

// vcs_init: once only, the cue module, the vision base, then the
// registration.
EBS_DECLARE_CLASS_MODULE(vcs, 0x426000, VCS_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_SEARCH_CLASSREGISTRY_H_
