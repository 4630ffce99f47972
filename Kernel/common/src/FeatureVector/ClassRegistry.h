#ifndef KERNEL_COMMON_SRC_FEATUREVECTOR_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_FEATUREVECTOR_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The feature-vector creator module's classes (vision branch, library
// 0x428): id 0x428000 + row. The abstract cue model and creator base stay
// refused for good.
#define VFV_CLASS_LIST(CLASS, ROW)                                                  \
  CLASS(vfv_CUE_INFO_ID, vfv_CueInfo, ebs_Object)                                   \
  ROW(vfv_CUE_MODEL_ID, vfv_CueModel, ebs_Object)                                   \
  CLASS(vfv_CUE_INFO_LIST_ID, vfv_CueInfoList, vfv_CueModel)                        \
  ROW(vfv_CUE_MODEL_FVC_ID, vfv_CueModelFvc, vfr_FeatureVectorCreator)              \
  CLASS(vfv_SYM_CUE_MODEL_ID, vfv_SymCueModel, vfv_CueModel)                        \
  CLASS(vfv_COMPACT_FVC_ID, vfv_CompactFvc, vfv_CueModelFvc)                        \
  CLASS(vfv_GABOR_ID, vfv_Gabor, ebs_Object)                                        \
  CLASS(vfv_ADVANCED_FVC_ID, vfv_AdvancedFvc, vfv_CueModelFvc)                      \
  CLASS(vfv_PATCH_FVC_ID, vfv_PatchFvc, vfv_CueModelFvc)                            \
  CLASS(vfv_IMAGE_TRAFO_FIXED_PATCH_FVC_ID, vfv_ImageTrafoFixedPatchFvc,            \
      vfv_CueModelFvc)                                                              \
  CLASS(vfv_IMAGE_TRAFO_FIXED_GABOR_FVC_ID, vfv_ImageTrafoFixedGaborFvc,            \
      vfv_CueModelFvc)                                                              \
  CLASS(vfv_IMAGE_TRAFO_MAPPED_PATCH_FVC_ID, vfv_ImageTrafoMappedPatchFvc,          \
      vfv_CueModelFvc)                                                              \
  CLASS(vfv_IMAGE_TRAFO_MAPPED_GABOR_FVC_ID, vfv_ImageTrafoMappedGaborFvc,          \
      vfv_CueModelFvc)                                                              \
  CLASS(vfv_IMAGE_TRAFO_CUE_MODEL_FVC_ID, vfv_ImageTrafoCueModelFvc, vfv_CueModelFvc)

// vfv_init: once only, the face-recognition module (and all it builds on),
// then the registration.
EBS_DECLARE_CLASS_MODULE(vfv, 0x428000, VFV_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_FEATUREVECTOR_CLASSREGISTRY_H_
