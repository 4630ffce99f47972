#ifndef KERNEL_COMMON_SRC_SDKPLUGINS_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_SDKPLUGINS_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The SDK plug-in module's classes (vision branch, library 0x42E): id
// 0x42E000 + row. The abstract creator, feature-vector-creator, model and
// model-manager rows are registered but refused, as is the converter module
// until its code lands.
#define VCV_CLASS_LIST(CLASS, ROW)                                       \
  ROW(vcv_CUE_CREATOR_ID, vcv_CueCreator, ebs_Object)                    \
  CLASS(vcv_CONVERTER_MODULE_ID, vcv_ConverterModule, epi_Module)        \
  ROW(vcv_FEATURE_VECTOR_CREATOR_ID, vcv_FeatureVectorCreator,           \
      ebs_Object)                                                        \
  CLASS(vcv_FVC_CAT_ARR_ID, vcv_FvcCatArr, vcv_FeatureVectorCreator)     \
  ROW(vcv_MODEL_MANAGER_ID, vcv_ModelManager, ebs_Object)                \
  CLASS(vcv_SCORED_CUE_ID, vcv_ScoredCue, evc_Cue)                       \
  ROW(vcv_MODEL_ID, vcv_Model, evc_Cue)                                  \
  CLASS(vcv_SDK_CUE_ID, vcv_SdkCue, evc_Cue)                             \
  CLASS(vcv_SDK_CUE_RELATOR_ID, vcv_SdkCueRelator, evc_Relator)          \
  CLASS(vcv_CONVERTER_PLUGIN_MODULE_ID, vcv_ConverterPluginModule,       \
        epi_Module)                                                      \
  CLASS(vcv_RELATOR_PLUGIN_RELATOR_ID, vcv_RelatorPluginRelator,         \
        evc_Relator)

// vcv_init: once only, epi_init(), vbs_init(), vde_init(), then the
// registration.
EBS_DECLARE_CLASS_MODULE(vcv, 0x42E000, VCV_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_SDKPLUGINS_CLASSREGISTRY_H_
