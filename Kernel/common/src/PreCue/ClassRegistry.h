#ifndef KERNEL_COMMON_SRC_PRECUE_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_PRECUE_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The pre-cue module's classes (vision branch, library 0x42B): id 0x42B000
// + row. Rows 3 and 4 are the pre-image module's block codec and its
// parameters under this module's ids.
#define VPT_CLASS_LIST(CLASS, ROW)                                    \
  CLASS(vpt_SCL_PRE_CUE_ID, vpt_SclPreCue, evc_PreCue)                \
  CLASS(vpt_SCL_PRE_CUE_CREATOR_ID, vpt_SclPreCueCreator,             \
        evc_PreCueCreator)                                            \
  CLASS(vpt_JPV_PARAM_ID, vpt_JpvParam, ebs_Object)                   \
  CLASS(vpt_JPV_ID, vpt_Jpv, ebs_Object)                              \
  CLASS(vpt_JPV_PRE_CUE_ID, vpt_JpvPreCue, evc_PreCue)                \
  CLASS(vpt_JPV_PRE_CUE_CREATOR_ID, vpt_JpvPreCueCreator, evc_PreCueCreator)

// vpt_init: once only, the vision base branch, the detector-interface,
// pre-image and cue modules, then the registration.
EBS_DECLARE_CLASS_MODULE(vpt, 0x42B000, VPT_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_PRECUE_CLASSREGISTRY_H_
