#ifndef KERNEL_COMMON_SRC_GENDERCLASSIFIER_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_GENDERCLASSIFIER_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Runtime/Types.h"

class esm_InStream;

// The gender-classifier library's classes (vision branch, library 0x424):
// id 0x424000 + row; two processing modules and three gender features.
#define VGC_CLASS_LIST(CLASS, ROW)                                          \
  CLASS(vgc_CLASSIFIER_ID, vgc_Classifier, epi_Module)                      \
  CLASS(vgc_RECT_GENDER_FEATURE_ID, vgc_RectGenderFeature, ebs_Object)      \
  CLASS(vgc_GABOR_GENDER_FEATURE_ID, vgc_GaborGenderFeature, ebs_Object)    \
  CLASS(vgc_LOG_LOSS_GABOR_FEATURE_ID, vgc_LogLossGaborFeature, ebs_Object) \
  CLASS(vgc_VCL_CLASSIFIER_ID, vgc_VclClassifier, epi_Module)

// vgc_init: once only, the vision base and the face-recognition module,
// then the registration.
EBS_DECLARE_CLASS_MODULE(vgc, 0x424000, VGC_CLASS_LIST);

// Reads a version header in either text form, the long one ("<class>
// version = 1.01") or the bare number, and returns the version; newer data
// than versionA throws.
int32 vgc_readVersion(esm_InStream& inA, const ebs_ClassId& cidA, int32 versionA);

#endif  // KERNEL_COMMON_SRC_GENDERCLASSIFIER_CLASSREGISTRY_H_
