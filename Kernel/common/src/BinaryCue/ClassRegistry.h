#ifndef KERNEL_COMMON_SRC_BINARYCUE_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_BINARYCUE_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The binary-cue library's classes (vision branch, library 0x415): id
// 0x415000 + row. Rows without an implementation in this module are
// registered by name and refused. The classifier cascade is a scalar map
// registered under ebs_Object.
#define VFH_CLASS_LIST(CLASS, ROW)                                           \
  CLASS(vfh_CONVERTER_ID, vfh_Converter, epi_Module)                         \
  ROW(vfh_DISP_RELATOR_ID, vfh_DispRelator, evc_Relator)                     \
  ROW(vfh_BIN_RELATOR_ID, vfh_BinRelator, evc_Relator)                       \
  CLASS(vfh_BIT_CUE_ID, vfh_BitCue, evc_Cue)                                 \
  ROW(vfh_BIT_PATCH64_ID, vfh_BitPatch64, evc_Cue)                           \
  ROW(vfh_BIT_PATCH32_ID, vfh_BitPatch32, evc_Cue)                           \
  ROW(vfh_BIT_PATCH16_ID, vfh_BitPatch16, evc_Cue)                           \
  ROW(vfh_PATCH_CONVERTER_ID, vfh_PatchConverter, epi_Module)                \
  ROW(vfh_BIT_PATCH64_RELATOR_ID, vfh_BitPatch64Relator, evc_Relator)        \
  ROW(vfh_SIV_RELATOR_ID, vfh_SivRelator, evc_Relator)                       \
  ROW(vfh_AREA_RELATOR_ID, vfh_AreaRelator, evc_Relator)                     \
  ROW(vfh_REGION_CLASSIFIER_ID, vfh_RegionClassifier, epi_Module)            \
  CLASS(vfh_CLASSIFIER_CASCADE_ID, vfh_ClassifierCascade, ebs_Object)        \
  ROW(vfh_RF_SCALAR_MAP_ID, vfh_RFScalarMap, ets_ScalarMap)                  \
  ROW(vfh_BIT_IMAGE_CUE_ID, vfh_BitImageCue, evc_Cue)                        \
  ROW(vfh_BIT_IMAGE_CONVERTER_ID, vfh_BitImageConverter, epi_Module)         \
  ROW(vfh_BIT_IMAGE_RELATOR_ID, vfh_BitImageRelator, evc_Relator)            \
  CLASS(vfh_ADVANCED_CONVERTER_ID, vfh_AdvancedConverter, epi_Module)        \
  CLASS(vfh_TWIN_RELATOR_ID, vfh_TwinRelator, evc_Relator)                   \
  CLASS(vfh_TWIN_CUE_ID, vfh_TwinCue, evc_Cue)                               \
  CLASS(vfh_TWIN_CONVERTER_ID, vfh_TwinConverter, epi_Module)                \
  CLASS(vfh_BIT_IMG_CUE_ID, vfh_BitImgCue, evc_Cue)                          \
  CLASS(vfh_BIT_IMG_CONVERTER_ID, vfh_BitImgConverter, epi_Module)           \
  CLASS(vfh_BIT_IMG_RELATOR_ID, vfh_BitImgRelator, evc_Relator)              \
  CLASS(vfh_BIT_IMG_RIGID32_RELATOR_ID, vfh_BitImgRigid32Relator, evc_Relator) \
  CLASS(vfh_TWIN_ARR_RELATOR_ID, vfh_TwinArrRelator, evc_ArrRelator)         \
  CLASS(vfh_TWIN_CUE1_RELATOR_ID, vfh_TwinCue1Relator, evc_Relator)          \
  CLASS(vfh_TWIN_CUE2_RELATOR_ID, vfh_TwinCue2Relator, evc_Relator)          \
  CLASS(vfh_BIT_VEC_ARR_CUE_ID, vfh_BitVecArrCue, evc_Cue)                   \
  CLASS(vfh_BIT_VEC_ARR_CUE_RELATOR_ID, vfh_BitVecArrCueRelator, evc_Relator)

// vfh_init: once only, the face-recognition, similarity and processing
// modules, then the registration.
EBS_DECLARE_CLASS_MODULE(vfh, 0x415000, VFH_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_BINARYCUE_CLASSREGISTRY_H_
