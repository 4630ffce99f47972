#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The local-feature library's classes (vision branch, library 0x425): id
// 0x425000 + row. The feature and tracer interfaces and the three compact
// atom records (plain values, no kernel objects) are registered but
// refused; the quad and wave cascades, detectors, classifiers and the rest
// are refused until their code lands.
#define VLF_CLASS_LIST(CLASS, ROW)                                          \
  ROW(vlf_FEATURE_ID, vlf_Feature, ebs_Object)                              \
  CLASS(vlf_PATCH_ID, vlf_Patch, ebs_Object)                                \
  CLASS(vlf_OPINION_ID, vlf_Opinion, ebs_Object)                            \
  CLASS(vlf_SEQUENCE_ID, vlf_Sequence, vlf_Feature)                           \
  CLASS(vlf_PATCH_SIZE_ID, vlf_PatchSize, ebs_Object)                       \
  ROW(vlf_COMPACT_RECT_DATA_ID, vlf_CompactRectData, vlf_NoClass)           \
  CLASS(vlf_COMPACT_RECT_FEATURE_ID, vlf_CompactRectFeature, vlf_Feature)     \
  ROW(vlf_COMPACT_QUAD_DATA_ID, vlf_CompactQuadData, vlf_NoClass)           \
  CLASS(vlf_COMPACT_QUAD_FEATURE_ID, vlf_CompactQuadFeature, vlf_Feature)     \
  ROW(vlf_COMPACT_WAVE_DATA_ID, vlf_CompactWaveData, vlf_NoClass)           \
  CLASS(vlf_COMPACT_WAVE_FEATURE_ID, vlf_CompactWaveFeature, vlf_Feature)     \
  CLASS(vlf_SPECS_ID, vlf_Specs, ebs_Object)                                \
  CLASS(vlf_CHANNEL_DETECTOR_ID, vlf_ChannelDetector, vde_Detector)         \
  CLASS(vlf_ANGLE_MAP_ID, vlf_AngleMap, ebs_Object)                         \
  CLASS(vlf_LOCAL_DETECTOR_ID, vlf_LocalDetector, vde_LocalDetector)        \
  CLASS(vlf_CHANNEL_ARR_ID, vlf_ChannelArr, ebs_Object)                     \
  CLASS(vlf_ADVANCED_DETECTOR_ID, vlf_AdvancedDetector, vde_Detector)       \
  CLASS(vlf_BIN_CLASSIFIER_ID, vlf_BinClassifier, vcl_BinClassifier)       \
  CLASS(vlf_BIN_SYM_CLASSIFIER_ID, vlf_BinSymClassifier, vcl_BinClassifier) \
  CLASS(vlf_MCL_REG_SCL_MAP_ID, vlf_MclRegSclMap, ets_ScalarMap)            \
  CLASS(vlf_PATCH_IMAGE_TRAFO_ID, vlf_PatchImageTrafo, vde_ImageTrafo)      \
  CLASS(vlf_MULTI_CLASSIFIER_ID, vlf_MultiClassifier, vcl_MultiClassifier)  \
  CLASS(vlf_SINGLE_LOCAL_DETECTOR_ID, vlf_SingleLocalDetector,              \
      vde_LocalDetector)                                                    \
  CLASS(vlf_BRANCH_ID, vlf_Branch, vlf_Feature)                               \
  CLASS(vlf_TREE_ID, vlf_Tree, vlf_Feature)                                   \
  CLASS(vlf_SELECTIVE_GRAPH_MERGER_ID, vlf_SelectiveGraphMerger,            \
      egp_GraphMerger)                                                      \
  CLASS(vlf_TWO_POINT_POSE_ESTIMATOR_ID, vlf_TwoPointPoseEstimator,         \
      vde_PoseEstimator)                                                    \
  CLASS(vlf_LOCAL_TOPOLOGY_LAYER_ID, vlf_LocalTopologyLayer, ebs_Object)    \
  CLASS(vlf_LOCAL_TOPOLOGY_LAYER_DETECTOR_ID, vlf_LocalTopologyLayerDetector, \
      vde_LocalDetector)                                                    \
  CLASS(vlf_HIT_ID, vlf_Hit, ebs_Object)                                    \
  CLASS(vlf_HIT_LOGGER_ID, vlf_HitLogger, ebs_Object)                       \
  CLASS(vlf_WAY_POINT_ID, vlf_WayPoint, ebs_Object)                         \
  ROW(vlf_TRACER_ID, vlf_Tracer, ebs_Object)                                \
  CLASS(vlf_TILED_DETECTOR_ID, vlf_TiledDetector, vde_Detector)             \
  CLASS(vlf_TRACER_REVISOR_ID, vlf_TracerRevisor, vtr_Revisor)

// vlf_init: once only, the detector-interface, classifier, operator, face
// topology and tracker libraries (which register every parent the table
// names), then the registration.
EBS_DECLARE_CLASS_MODULE(vlf, 0x425000, VLF_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_CLASSREGISTRY_H_
