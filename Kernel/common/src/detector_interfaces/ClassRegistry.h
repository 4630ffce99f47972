#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The detector-interface library's classes (vision branch, library 0x41F):
// id 0x41F000 + row. The abstract interfaces are registered but refused, as
// are vde_FacePose (a name without a class) and vde_TrackInfo (a value kept
// inside track lists, never made by id); the rows of classes still to come
// are refused until their code lands.
#define VDE_CLASS_LIST(CLASS, ROW)                                      \
  ROW(vde_DETECTOR_ID, vde_Detector, ebs_Object)                        \
  CLASS(vde_DET_INFO_ID, vde_DetInfo, ebs_Object)                       \
  CLASS(vde_DET_INFO_ARR_ID, vde_DetInfoArr, ebs_Object)                \
  ROW(vde_LOCAL_DETECTOR_ID, vde_LocalDetector, ebs_Object)             \
  ROW(vde_FACE_POSE_ID, vde_FacePose, ebs_FloatArr)                     \
  CLASS(vde_LOCAL_DETECTOR_SEQUENCE_ID, vde_LocalDetectorSequence,        \
      vde_LocalDetector)                                                \
  CLASS(vde_LOCAL_DETECTOR_PRL_ARR_ID, vde_LocalDetectorPrlArr,           \
      vde_LocalDetector)                                                \
  CLASS(vde_LOCAL_POSE_DETECTOR_ID, vde_LocalPoseDetector,                \
      vde_LocalDetector)                                                \
  ROW(vde_POSE_ESTIMATOR_ID, vde_PoseEstimator, ebs_Object)             \
  CLASS(vde_LINEAR_POSE_ESTIMATOR_ID, vde_LinearPoseEstimator,            \
      vde_PoseEstimator)                                                \
  CLASS(vde_DETECTOR_MODULE_ID, vde_DetectorModule, epi_Module)         \
  CLASS(vde_BOX_PARAM_ID, vde_BoxParam, ebs_Object)                     \
  ROW(vde_TRACKER_ID, vde_Tracker, ebs_Object)                          \
  CLASS(vde_TRACKER_MODULE_ID, vde_TrackerModule, epi_Module)           \
  ROW(vde_TRACK_INFO_ID, vde_TrackInfo, ebs_Object)                     \
  CLASS(vde_TRACK_INFO_ARR_ID, vde_TrackInfoArr, ebs_Object)            \
  ROW(vde_IMAGE_TRAFO_ID, vde_ImageTrafo, ebs_Object)                   \
  CLASS(vde_REF_DISTANCE_ID, vde_RefDistance, ebs_Object)               \
  CLASS(vde_STD_GRAPH_MERGER_ID, vde_StdGraphMerger, egp_GraphMerger)   \
  CLASS(vde_LANDMARKER_MODULE_ID, vde_LandmarkerModule, epi_Module)     \
  ROW(vde_LIGHT_ESTIMATOR_ID, vde_LightEstimator, ebs_Object)           \
  CLASS(vde_DOWNSCALE_IMAGE_TRAFO_ID, vde_DownscaleImageTrafo,            \
      vde_ImageTrafo)                                                   \
  ROW(vde_SURFACE_ESTIMATOR_ID, vde_SurfaceEstimator, ebs_Object)       \
  CLASS(vde_STD_SURFACE_ESTIMATOR_ID, vde_StdSurfaceEstimator,            \
      vde_SurfaceEstimator)

// vde_init: once only, the graph, image, processing-module and vision base
// libraries, then the registration.
EBS_DECLARE_CLASS_MODULE(vde, 0x41F000, VDE_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_CLASSREGISTRY_H_
