#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The bit-image module's classes (vision branch, library 1046): id 0x416000
// + row. The abstract feature, detector and local detector rows are
// refused, as are the rows of classes still to come until their code
// lands.
#define VBF_CLASS_LIST(CLASS, ROW) \
  CLASS(vbf_SCANNER_ID, vbf_Scanner, ebs_Object)                               \
  ROW(vbf_FEATURE_ID, vbf_Feature, ebs_Object)                                 \
  CLASS(vbf_CASCADE_ID, vbf_Cascade, vbf_Feature)                              \
  CLASS(vbf_BIT_PARAM_ID, vbf_BitParam, ebs_Object)                            \
  ROW(vbf_DETECTOR_ID, vbf_Detector, vde_Detector)                             \
  CLASS(vbf_SCAN_DETECTOR_ID, vbf_ScanDetector, vbf_Detector)                  \
  CLASS(vbf_FULL_FEATURE_ID, vbf_FullFeature, vbf_Feature)                       \
  CLASS(vbf_SEQUENCE_ID, vbf_Sequence, vbf_Feature)                            \
  CLASS(vbf_L04_CPT6X6_FTR_ID, vbf_L04Cpt6x6Ftr, vbf_Feature)                   \
  CLASS(vbf_L04_CPT4X4_FTR_ID, vbf_L04Cpt4x4Ftr, vbf_Feature)                   \
  CLASS(vbf_L01_CPT4X4_FTR_ID, vbf_L01Cpt4x4Ftr, vbf_Feature)                  \
  CLASS(vbf_L01_SUM2X2_FTR_ID, vbf_L01Sum2x2Ftr, vbf_Feature)                  \
  CLASS(vbf_L01_RAA2X2_FTR_ID, vbf_L01Raa2x2Ftr, vbf_Feature)                  \
  CLASS(vbf_L01_ROO2X2_FTR_ID, vbf_L01Roo2x2Ftr, vbf_Feature)                  \
  CLASS(vbf_L01_RAO2X2_FTR_ID, vbf_L01Rao2x2Ftr, vbf_Feature)                  \
  CLASS(vbf_L00_TLD1X1_FTR_ID, vbf_L00Tld1x1Ftr, vbf_Feature)                  \
  CLASS(vbf_L01_TLD1X1_FTR_ID, vbf_L01Tld1x1Ftr, vbf_Feature)                  \
  CLASS(vbf_ADVANCED_LOCAL_SCAN_DETECTOR_ID, vbf_AdvancedLocalScanDetector,    \
      vbf_LocalDetector)                                                       \
  CLASS(vbf_LOCAL_SCANNER_ID, vbf_LocalScanner, ebs_Object)                    \
  CLASS(vbf_LOOSE1X8_FEATURE_ID, vbf_Loose1x8Feature, vbf_Feature)             \
  CLASS(vbf_LOOSE2X4_FEATURE_ID, vbf_Loose2x4Feature, vbf_Feature)             \
  CLASS(vbf_L04_DNS2X2_FTR_ID, vbf_L04Dns2x2Ftr, vbf_Feature)                  \
  CLASS(vbf_COVER_FEATURE_ID, vbf_CoverFeature, vbf_Feature)                   \
  CLASS(vbf_I04_DNS2X2_FTR_ID, vbf_I04Dns2x2Ftr, vbf_Feature)                  \
  CLASS(vbf_I04_TLD2X4_FTR_ID, vbf_I04Tld2x4Ftr, vbf_Feature)                  \
  CLASS(vbf_I04_DNS2X4_FTR_ID, vbf_I04Dns2x4Ftr, vbf_Feature)                  \
  CLASS(vbf_L01_TLD2X4_FTR_ID, vbf_L01Tld2x4Ftr, vbf_Feature)                  \
  CLASS(vbf_L01_DNS2X4_FTR_ID, vbf_L01Dns2x4Ftr, vbf_Feature)                  \
  CLASS(vbf_L04_DNS2X4_FTR_ID, vbf_L04Dns2x4Ftr, vbf_Feature)                  \
  CLASS(vbf_W16_DNS3X3_FTR_ID, vbf_W16Dns3x3Ftr, vbf_Feature)                   \
  CLASS(vbf_L04_DNS3X3_FTR_ID, vbf_L04Dns3x3Ftr, vbf_Feature)                  \
  CLASS(vbf_L06_DNS3X3_FTR_ID, vbf_L06Dns3x3Ftr, vbf_Feature)                   \
  CLASS(vbf_W16_DNS4X4_FTR_ID, vbf_W16Dns4x4Ftr, vbf_Feature)                   \
  CLASS(vbf_L06_DNS4X4_FTR_ID, vbf_L06Dns4x4Ftr, vbf_Feature)                   \
  CLASS(vbf_L06_DNS_NX4X4_FTR_ID, vbf_L06DnsNx4x4Ftr, vbf_Feature)              \
  ROW(vbf_LOCAL_DETECTOR_ID, vbf_LocalDetector, ebs_Object)                    \
  CLASS(vbf_LOCAL_SCAN_DETECTOR_ID, vbf_LocalScanDetector, vbf_LocalDetector)  \
  CLASS(vbf_LOCAL_SCAN_INFO_ID, vbf_LocalScanInfo, ebs_Object)                 \
  CLASS(vbf_L04_TLD2X4_FTR_ID, vbf_L04Tld2x4Ftr, vbf_Feature)

// vbf_init: once only, the image and detector-interface libraries, then the
// registration.
EBS_DECLARE_CLASS_MODULE(vbf, 0x416000, VBF_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_CLASSREGISTRY_H_
