#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The quantised-template library's classes (vision branch, library 0x423):
// id 0x423000 + row.
#define VQC_CLASS_LIST(CLASS, ROW)                                           \
  CLASS(vqc_CONVERTER_ID, vqc_Converter, epi_Module)                         \
  CLASS(vqc_CUE_ID, vqc_Cue, evc_Cue)                                        \
  CLASS(vqc_RELATOR_ID, vqc_Relator, evc_Relator)                            \
  CLASS(vqc_QUANTIZER_ID, vqc_Quantizer, ebs_Object)                         \
  CLASS(vqc_VEC_MAP_ARR_CHN_VEC_MAP_ID, vqc_VecMapArrChnVecMap, ets_VectorMap) \
  CLASS(vqc_VEC_MAP_PRL_ARR_VEC_MAP_ID, vqc_VecMapPrlArrVecMap, ets_VectorMap) \
  CLASS(vqc_SUB_VEC_MAP_ID, vqc_SubVecMap, ets_VectorMap)                   \
  CLASS(vqc_PRJ_VEC_MAP_ID, vqc_PrjVecMap, ets_VectorMap)                    \
  CLASS(vqc_L2_NORM_VEC_MAP_ID, vqc_L2NormVecMap, ets_VectorMap)            \
  CLASS(vqc_PAIR_AVG_VEC_MAP_ID, vqc_PairAvgVecMap, ets_VectorMap)          \
  CLASS(vqc_ADD_VEC_MAP_ID, vqc_AddVecMap, ets_VectorMap)                   \
  CLASS(vqc_SCALE_VEC_MAP_ID, vqc_ScaleVecMap, ets_VectorMap)               \
  CLASS(vqc_IDENTITY_VEC_MAP_ID, vqc_IdentityVecMap, ets_VectorMap)         \
  CLASS(vqc_FD2_ABS_VEC_MAP_ID, vqc_Fd2AbsVecMap, ets_VectorMap)             \
  CLASS(vqc_CUE_CREATOR_ID, vqc_CueCreator, vcv_CueCreator)                  \
  CLASS(vqc_ADVANCED_CUE_ID, vqc_AdvancedCue, evc_Cue)                       \
  CLASS(vqc_ADVANCED_RELATOR_ID, vqc_AdvancedRelator, evc_Relator)

// vqc_init: once only, the vision base branch, the face-recognition,
// pre-cue and operator modules, then the registration.
EBS_DECLARE_CLASS_MODULE(vqc, 0x423000, VQC_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_CLASSREGISTRY_H_
