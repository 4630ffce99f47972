#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The colour precision detector's classes (vision branch, library 0x427):
// id 0x427000 + row. The three data rows name the cascades' packed data and
// are never made by id, nor is the abstract feature.
#define VCF_CLASS_LIST(CLASS, ROW)                                  \
  ROW(vcf_RECT_DATA_ID, vcf_RectData, vcf_NoClass)                  \
  ROW(vcf_QUAD_DATA_ID, vcf_QuadData, vcf_NoClass)                  \
  ROW(vcf_WAVE_DATA_ID, vcf_WaveData, vcf_NoClass)                  \
  CLASS(vcf_PATCH_ID, vcf_Patch, ebs_Object)                        \
  CLASS(vcf_OPINION_ID, vcf_Opinion, ebs_Object)                    \
  ROW(vcf_FEATURE_ID, vcf_Feature, ebs_Object)                      \
  CLASS(vcf_SEQUENCE_ID, vcf_Sequence, vcf_Feature)                 \
  CLASS(vcf_SPECS_ID, vcf_Specs, ebs_Object)                        \
  CLASS(vcf_RECT_FEATURE_ID, vcf_RectFeature, vcf_Feature)            \
  CLASS(vcf_QUAD_FEATURE_ID, vcf_QuadFeature, vcf_Feature)            \
  CLASS(vcf_WAVE_FEATURE_ID, vcf_WaveFeature, vcf_Feature)            \
  CLASS(vcf_PATCH_SIZE_ID, vcf_PatchSize, ebs_Object)               \
  CLASS(vcf_CHANNEL_ARR_ID, vcf_ChannelArr, ebs_Object)             \
  CLASS(vcf_ANGLE_MAP_ID, vcf_AngleMap, ebs_Object)                 \
  CLASS(vcf_PATCH_BUF_ID, vcf_PatchBuf, ebs_Object)                 \
  CLASS(vcf_PRECISION_DETECTOR_ID, vcf_PrecisionDetector, vde_Detector) \
  CLASS(vcf_IMAGE3C_ID, vcf_Image3C, ebs_Object)

// vcf_init: once only, the detector-interface library, then the
// registration.
EBS_DECLARE_CLASS_MODULE(vcf, 0x427000, VCF_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_CLASSREGISTRY_H_
