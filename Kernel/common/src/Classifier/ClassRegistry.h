#ifndef KERNEL_COMMON_SRC_CLASSIFIER_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_CLASSIFIER_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The classifier library's classes (vision branch, library 0x42A): id
// 0x42A000 + row. The classifier and switch interfaces are registered but
// refused.
#define VCL_CLASS_LIST(CLASS, ROW)                                        \
  ROW(vcl_BIN_CLASSIFIER_ID, vcl_BinClassifier, ebs_Object)               \
  CLASS(vcl_BIN_CLASSIFIER_MODULE_ID, vcl_BinClassifierModule, epi_Module) \
  ROW(vcl_MULTI_CLASSIFIER_ID, vcl_MultiClassifier, ebs_Object)           \
  CLASS(vcl_MULTI_CLASSIFIER_MODULE_ID, vcl_MultiClassifierModule,        \
      epi_Module)                                                         \
  ROW(vcl_SWITCH_ID, vcl_Switch, ebs_Object)                              \
  CLASS(vcl_BIN_SWITCH_ID, vcl_BinSwitch, vcl_Switch)                     \
  CLASS(vcl_SCORER_MODULE_ID, vcl_ScorerModule, epi_Module)               \
  CLASS(vcl_MULTI_BIN_CLASSIFIER_ID, vcl_MultiBinClassifier,              \
        vcl_BinClassifier)

// vcl_init: once only, the processing-module, detector-interface and
// vision base libraries, then the registration.
EBS_DECLARE_CLASS_MODULE(vcl, 0x42A000, VCL_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_CLASSIFIER_CLASSREGISTRY_H_
