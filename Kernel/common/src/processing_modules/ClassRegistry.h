#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The processing-module library's classes (branch 0, library 11): id 0xB000
// + row. Every module class has epi_Module among its parents, which module
// lists and module pointers test before they take a class. Rows named
// "removed" keep retired ids; the rows of classes this system has no code
// for, and those of classes still to come, are registered but refused.
#define EPI_CLASS_LIST(CLASS, ROW)                                         \
  CLASS(epi_BCK_SUP_CNV_ID, epi_BckSupCnv, epi_Module)                       \
  CLASS(epi_COMMON_DCR_ID, epi_CommonDCR, ebs_DataCarrier)                 \
  CLASS(epi_COPY_CNV_ID, epi_CopyCnv, epi_Module)                            \
  CLASS(epi_CRP_RSZ_CNV_ID, epi_CrpRszCnv, epi_Module)                       \
  CLASS(epi_DATA_CHANNEL_ID, epi_DataChannel, epi_Module)                  \
  ROW(epi_REMOVED6_ID, removed, epi_NoClass)                               \
  ROW(epi_REMOVED7_ID, removed, epi_NoClass)                               \
  ROW(epi_REMOVED8_ID, removed, epi_NoClass)                               \
  CLASS(epi_GENERAL_MODULE_ID, epi_GeneralModule, epi_Module)              \
  CLASS(epi_VISUAL_CUE_CNV_ID, epi_VisualCueCnv, epi_Module)               \
  CLASS(epi_HST_EQU_CNV_ID, epi_HstEquCnv, epi_Module)                       \
  ROW(epi_REMOVED12_ID, removed, epi_NoClass)                              \
  ROW(epi_REMOVED13_ID, removed, epi_NoClass)                              \
  ROW(epi_LANDMARKER_ID, epi_Landmarker, epi_Module)                       \
  ROW(epi_MODULE_ID, epi_Module, ebs_Object)                               \
  CLASS(epi_MODULE_LIST_ID, epi_ModuleList, epi_Module)                    \
  CLASS(epi_MOTION_COR_ID, epi_MotionCor, epi_Module)                      \
  ROW(epi_PLN_GRP_CNV_ID, epi_PlnGrpCnv, epi_Module)                       \
  CLASS(epi_POS_COR_CNV_ID, epi_PosCorCnv, epi_Module)                       \
  CLASS(epi_POSE_EST_ID, epi_PoseEst, epi_Module)                          \
  ROW(epi_RF_OBJECT_FINDER_ID, epi_RFObjectFinder, epi_Module)             \
  CLASS(epi_SPC_GRP_CNV_ID, epi_SpcGrpCnv, epi_Module)                       \
  CLASS(epi_STATUS_CNV_ID, epi_StatusCnv, epi_Module)                        \
  ROW(epi_REMOVED24_ID, removed, epi_NoClass)                              \
  ROW(epi_VIDEO_SOURCE_ID, epi_VideoSource, epi_Module)                    \
  ROW(epi_ADVANCED_LANDMARKER_ID, epi_AdvancedLandmarker, epi_Module)      \
  ROW(epi_MPEG_SOURCE_ID, epi_MPEGSource, epi_Module)                      \
  ROW(epi_POI_SCANNER_ID, epi_PoiScanner, epi_Module)                      \
  CLASS(epi_ALT_CNV_ID, epi_AltCnv, epi_Module)                              \
  ROW(epi_LOCAL_MARKER_ID, epi_LocalMarker, epi_Module)                    \
  ROW(epi_ADVANCED_POI_SCANNER_ID, epi_AdvancedPoiScanner, epi_Module)     \
  ROW(epi_MULTI_CUE_EXTRACTOR_ID, epi_MultiCueExtractor, epi_Module)       \
  CLASS(epi_MOTION_COR_STATE_ID, epi_MotionCorState, ebs_Object)           \
  CLASS(epi_SHARED_ITEM_ID, epi_SharedItem, ebs_Object)                    \
  CLASS(epi_SHARED_ITEM_MANAGER_ID, epi_SharedItemManager, ebs_Object)     \
  ROW(epi_RF_LANDMARKER_ID, epi_RFLandmarker, epi_Module)                  \
  CLASS(epi_DETECTOR_TEST_ID, epi_DetectorTest, ebs_Test)

// epi_init: once only, the Gabor cue library (and with it the cue, net,
// image and graph libraries), then the registration.
EBS_DECLARE_CLASS_MODULE(epi, 11 << 12, EPI_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_CLASSREGISTRY_H_
