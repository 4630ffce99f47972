#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The face-recognition module's classes (vision branch, library 0x401): id
// 0x401000 + row. Rows of classes this system never implements, and the
// abstract feature-vector creator, stay refused for good; the others are
// refused until their classes land.
#define VFR_CLASS_LIST(CLASS, ROW) \
  CLASS(vfr_VDE_FACE_FINDER_ID, vfr_VdeFaceFinder, epi_Module)                                                 \
  ROW(vfr_BCK_IMG_MDC_ID, vfr_BckImgMDC, epi_Module)                                                          \
  ROW(vfr_DIF_IMG_MDC_ID, vfr_DifImgMDC, epi_Module)                                                          \
  ROW(vfr_LINEAR_LIGHT_COR_ID, vfr_LinearLightCor, epi_Module)                                                \
  ROW(vfr_OBJECT_SIZE_FILTER_ID, vfr_ObjectSizeFilter, epi_Module)                                            \
  CLASS(vfr_SIV_CUE_ID, vfr_SivCue, evc_Cue)                                                                    \
  ROW(vfr_POI_MARKER_ID, vfr_PoiMarker, epi_Module)                                                           \
  ROW(vfr_ID_CUE_COLLECTION_RELATOR_ID, vfr_IdCueCollectionRelator, evc_CueCollectionRelator)                 \
  ROW(vfr_IDENTIFIER_ID, vfr_Identifier, vfr_NoClass)                                                         \
  ROW(vfr_VERIFIER_ID, vfr_Verifier, vfr_NoClass)                                                             \
  CLASS(vfr_TOOLKIT_GRAPH_CREATOR_ID, vfr_ToolkitGraphCreator, epi_Module)                                     \
  CLASS(vfr_VBF_LANDMARKER_ID, vfr_VbfLandmarker, epi_Module)                                                  \
  CLASS(vfr_VDE_LANDMARKER_ID, vfr_VdeLandmarker, epi_Module)                                                  \
  ROW(vfr_INTERLACE_MOTION_COR_ID, vfr_InterlaceMotionCor, epi_Module)                                        \
  ROW(vfr_FACE_FINDER_ID, vfr_FaceFinder, epi_Module)                                                         \
  ROW(vfr_EXPERIMENTAL_CONVERTER_ID, vfr_ExperimentalConverter, epi_Module)                                   \
  ROW(vfr_DISP_CUE_ARR_THR_INDEX_RELATOR_ID, vfr_DispCueArrThrIndexRelator, evc_DispSimRelator)               \
  ROW(vfr_RANGE_POI_SCANNER_ID, vfr_RangePoiScanner, epi_Module)                                              \
  ROW(vfr_ABS_FOCUS_SPC_CUE_IMG_ID, vfr_AbsFocusSpcCueImg, evc_CueImage)                                      \
  ROW(vfr_ABS_PYR_FOCUS_SPC_CUE_IMG_ID, vfr_AbsPyrFocusSpcCueImg, evc_CueImage)                               \
  CLASS(vfr_CONVERTER_ID, vfr_Converter, epi_Module)                                                          \
  CLASS(vfr_LIVE_CHECK_MODULE_ID, vfr_LiveCheckModule, epi_Module)                                              \
  CLASS(vfr_GROUP_CUE_ID, vfr_GroupCue, evc_CueCollection)                                                      \
  CLASS(vfr_GROUP_RELATOR_ID, vfr_GroupRelator, evc_Relator)                                                    \
  ROW(vfr_CPS_CUE_ID, vfr_CpsCue, evc_CueCollection)                                                          \
  ROW(vfr_CSC_CUE_ID, vfr_CscCue, evc_CueCollection)                                                          \
  ROW(vfr_EXPERIMENTAL_CUE_ID, vfr_ExperimentalCue, evc_Cue)                                                  \
  ROW(vfr_EXPERIMENTAL_RELATOR_ID, vfr_ExperimentalRelator, evc_Relator)                                      \
  CLASS(vfr_FUSED_CONVERTER_ID, vfr_FusedConverter, epi_Module)                                                 \
  CLASS(vfr_FUSED_CUE_ID, vfr_FusedCue, evc_Cue)                                                                \
  CLASS(vfr_FUSED_RELATOR_ID, vfr_FusedRelator, evc_Relator)                                                    \
  CLASS(vfr_QUALITY_FILTER_ID, vfr_QualityFilter, epi_Module)                                                   \
  ROW(vfr_FEATURE_VECTOR_CREATOR_ID, vfr_FeatureVectorCreator, vcv_FeatureVectorCreator)                      \
  CLASS(vfr_GABOR_FEATURE_VECTOR_CREATOR_ID, vfr_GaborFeatureVectorCreator, vfr_FeatureVectorCreator)         \
  CLASS(vfr_DIRECT_FEATURE_VECTOR_CREATOR_ID, vfr_DirectFeatureVectorCreator, vfr_FeatureVectorCreator)       \
  CLASS(vfr_FEATURE_VECTOR_CREATOR_ARR_ID, vfr_FeatureVectorCreatorArr, vfr_FeatureVectorCreator)             \
  CLASS(vfr_HIGH_RES_FEATURE_VECTOR_CREATOR_ID, vfr_HighResFeatureVectorCreator, vfr_FeatureVectorCreator)    \
  CLASS(vfr_ADVANCED_CONVERTER_ID, vfr_AdvancedConverter, epi_Module)                                           \
  ROW(vfr_CASCADE_RELATOR_ID, vfr_CascadeRelator, evc_Relator)                                                \
  ROW(vfr_FERMI_RELATOR_ID, vfr_FermiRelator, evc_Relator)                                                    \
  ROW(vfr_DUMMY_RELATOR_ID, vfr_DummyRelator, evc_Relator)                                                    \
  CLASS(vfr_SCALAR_MAP_RELATOR_ID, vfr_ScalarMapRelator, evc_Relator)                                           \
  ROW(vfr_CONF_CUE_ID, vfr_ConfCue, evc_Cue)                                                                  \
  ROW(vfr_CONF_CONVERTER_ID, vfr_ConfConverter, epi_Module)                                                   \
  ROW(vfr_DISTANCE_RELATOR_ID, vfr_DistanceRelator, evc_Relator)                                              \
  CLASS(vfr_VBF_FACE_FINDER_ID, vfr_VbfFaceFinder, epi_Module)                                                 \
  ROW(vfr_MIRROR_CONVERTER_ID, vfr_MirrorConverter, epi_Module)                                               \
  ROW(vfr_MIRROR_CUE_ID, vfr_MirrorCue, evc_Cue)                                                              \
  CLASS(vfr_SOW_GROW_CLUSTER_RELATOR_ID, vfr_SowGrowClusterRelator, evc_Relator)                              \
  CLASS(vfr_ADVANCED_SOW_GROW_RELATOR_ID, vfr_AdvancedSowGrowRelator, evc_Relator)                            \
  CLASS(vfr_MULTI_POSE_FACE_DETECTOR_ID, vfr_MultiPoseFaceDetector, epi_Module)                                \
  CLASS(vfr_SOW_GROW_CLUSTERER_ID, vfr_SowGrowClusterer, evc_Clusterer)                                       \
  CLASS(vfr_STD_CLUSTER_RELATOR_ID, vfr_StdClusterRelator, evc_ClusterRelator)                                \
  CLASS(vfr_SDK_RELATOR_ID, vfr_SdkRelator, evc_Relator)                                                        \
  CLASS(vfr_GRAD_PHASE_FEATURE_VECTOR_CREATOR_ID, vfr_GradPhaseFeatureVectorCreator, vfr_FeatureVectorCreator) \
  CLASS(vfr_SOW_GROW_STAMP_CLUSTERER_ID, vfr_SowGrowStampClusterer, evc_Clusterer)                            \
  CLASS(vfr_SIM_MAP_CLUSTER_RELATOR_ID, vfr_SimMapClusterRelator, evc_ClusterRelator)

// vfr_init: once only (the flag is set first, so a call from inside the
// chain returns at once), the vision base, the similarity module, the
// detector interfaces, the processing modules, the bit-image and
// integral-image detectors, the SDK plug-ins, then the registration.
EBS_DECLARE_CLASS_MODULE(vfr, 0x401000, VFR_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_CLASSREGISTRY_H_
