#ifndef KERNEL_COMMON_SRC_CLUSTERING_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_CLUSTERING_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The clustering module's classes (vision branch, library 0x431): id
// 0x431000 + row. The index-similarity pair is a plain value (its parent
// name names no class).
#define VCR_CLASS_LIST(CLASS, ROW)                                            \
  CLASS(vcr_THREAD_ID, vcr_Thread, ebs_Object)                                \
  CLASS(vcr_THREAD_POOL_ID, vcr_ThreadPool, ebs_Object)                       \
  CLASS(vcr_CUE_INFO_ID, vcr_CueInfo, ebs_Object)                             \
  CLASS(vcr_CUE_INFO_BASE_ID, vcr_CueInfoBase, ebs_Object)                    \
  CLASS(vcr_SIM_CACHE_ID, vcr_SimCache, ebs_Object)                           \
  CLASS(vcr_CLUSTERER_ID, vcr_Clusterer, evc_Clusterer)                       \
  ROW(vcr_IDX_SIM_ID, vcr_IdxSim, dcr_NoClass)                                \
  CLASS(vcr_IDX_SIM_ARR_ID, vcr_IdxSimArr, ebs_Object)                        \
  CLASS(vcr_CLUSTERER_CACHE_ID, vcr_ClustererCache, ebs_Object)               \
  CLASS(vcr_DISTRIBUTED_CLUSTERER_JOB_RESULT_ID,                              \
        vcr_DistributedClustererJobResult, ebs_JobResult)                     \
  CLASS(vcr_DISTRIBUTED_CLUSTERER_JOB_ID, vcr_DistributedClustererJob,        \
        ebs_Job)                                                              \
  CLASS(vcr_DISTRIBUTED_CLUSTERER_ID, vcr_DistributedClusterer, evc_Clusterer)

// vcr_init: once only, the cue module, the vision base, then the
// registration.
EBS_DECLARE_CLASS_MODULE(vcr, 0x431000, VCR_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_CLUSTERING_CLASSREGISTRY_H_
