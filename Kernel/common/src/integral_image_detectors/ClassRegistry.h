#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The integral-image module's classes (vision branch, library 1052): id
// 0x41C000 + row. The abstract feature row is refused, as are the rows of
// classes still to come until their code lands.
#define VPF_CLASS_LIST(CLASS, ROW)                                      \
  ROW(vpf_FEATURE_ID, vpf_Feature, ebs_Object)                          \
  CLASS(vpf_SEQUENCE_ID, vpf_Sequence, vpf_Feature)                     \
  CLASS(vpf_LOGISTIC_FEATURE_ID, vpf_LogisticFeature, vpf_Feature)        \
  CLASS(vpf_SAMPLE_ID, vpf_Sample, ebs_Object)                          \
  CLASS(vpf_SCANNER_ID, vpf_Scanner, ebs_Object)                        \
  CLASS(vpf_SCAN_DETECTOR_ID, vpf_ScanDetector, vde_Detector)           \
  CLASS(vpf_PIXEL_FEATURE_ID, vpf_PixelFeature, vpf_Feature)              \
  CLASS(vpf_NDP_FEATURE_ID, vpf_NdpFeature, vpf_Feature)                  \
  CLASS(vpf_RECT_FEATURE_ID, vpf_RectFeature, vpf_Feature)                \
  CLASS(vpf_FOURIER_FEATURE_ID, vpf_FourierFeature, vpf_Feature)          \
  CLASS(vpf_GLP_FEATURE_ID, vpf_GlpFeature, vpf_Feature)                  \
  CLASS(vpf_SAT_SCANNER_ID, vpf_SatScanner, ebs_Object)                 \
  CLASS(vpf_SAT_DETECTOR_ID, vpf_SatDetector, vde_Detector)             \
  CLASS(vpf_SAT_FEATURE_ID, vpf_SatFeature, vpf_Feature)                \
  CLASS(vpf_ROLL_ESTIMATOR_ID, vpf_RollEstimator, ebs_Object)           \
  CLASS(vpf_LOCAL_SCANNER_ID, vpf_LocalScanner, ebs_Object)             \
  CLASS(vpf_LOCAL_DETECTOR_ID, vpf_LocalDetector, vde_LocalDetector)    \
  CLASS(vpf_COMPACT_RECT_FEATURE_ID, vpf_CompactRectFeature, vpf_Feature) \
  CLASS(vpf_PYRAMID_SAT_FEATURE_ID, vpf_PyramidSatFeature, vpf_Feature) \
  CLASS(vpf_POSE_FEATURE_ID, vpf_PoseFeature, vpf_Feature)              \
  CLASS(vpf_PYRAMID_SAT_DETECTOR_ID, vpf_PyramidSatDetector, ebs_Object) \
  CLASS(vpf_EIGEN_SHAPE_MAP_ID, vpf_EigenShapeMap, egp_SpatialMap)

// vpf_init: once only, the bit-image module (and the modules it starts),
// then the registration.
EBS_DECLARE_CLASS_MODULE(vpf, 0x41C000, VPF_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_CLASSREGISTRY_H_
