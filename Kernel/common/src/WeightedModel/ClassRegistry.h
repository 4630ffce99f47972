#ifndef KERNEL_COMMON_SRC_WEIGHTEDMODEL_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_WEIGHTEDMODEL_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The weighted-model library's classes (vision branch, library 0x430): id
// 0x430000 + row.
#define VMM_CLASS_LIST(CLASS, ROW)                                   \
  CLASS(vmm_MODEL_SIM_MAP_ID, vmm_ModelSimMap, ebs_Object)           \
  CLASS(vmm_LOG_SIZE_SIM_MAP_ID, vmm_LogSizeSimMap, vmm_ModelSimMap) \
  CLASS(vmm_WGT_CUE_ID, vmm_WgtCue, ebs_Object)                      \
  CLASS(vmm_WGT_MODEL_ID, vmm_WgtModel, vcv_Model)                   \
  CLASS(vmm_WGT_MODEL_MANAGER_ID, vmm_WgtModelManager, vcv_ModelManager)

// vmm_init: once only, the cue framework, the vision base branch and the
// SDK plug-in module, then the registration.
EBS_DECLARE_CLASS_MODULE(vmm, 0x430000, VMM_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_WEIGHTEDMODEL_CLASSREGISTRY_H_
