#ifndef KERNEL_COMMON_SRC_RECTFEATURE_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_RECTFEATURE_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The rectangle-feature module's classes (branch 0, library 31): id
// 0x1F000 + row. The two feature interfaces are abstract and row 6 holds no
// class. The slant detector's row names erf_Feature as its parent, although
// the class is a scan feature.
#define ERF_CLASS_LIST(CLASS, ROW)                                     \
  ROW(erf_FEATURE_ID, erf_Feature, ebs_Object)                         \
  ROW(erf_SCAN_FEATURE_ID, erf_ScanFeature, erf_Feature)               \
  CLASS(erf_CASCADE_FEATURE_ID, erf_CascadeFeature, erf_ScanFeature)     \
  CLASS(erf_SCAN_PARAM_ID, erf_ScanParam, ebs_Object)                  \
  CLASS(erf_LOCAL_CASCADE_FEATURE_ID, erf_LocalCascadeFeature, erf_Feature) \
  ROW(erf_NO_CLASS_6_ID, erf_NoClass, erf_NoClass)                     \
  CLASS(erf_DBF_CENTIPEDE_ID, erf_DbfCentipede, erf_Feature)           \
  CLASS(erf_SLANT_DETECTOR_ID, erf_SlantDetector, erf_Feature)           \
  CLASS(erf_DBF_SET_ID, erf_DbfSet, erf_Feature)                       \
  CLASS(erf_LOCAL_FEATURE_SET_ID, erf_LocalFeatureSet, ebs_Object)       \
  CLASS(erf_NODE_FEATURE_ID, erf_NodeFeature, erf_Feature)               \
  CLASS(erf_TREE_FEATURE_ID, erf_TreeFeature, erf_ScanFeature)           \
  CLASS(erf_LOCAL_TREE_FEATURE_ID, erf_LocalTreeFeature, erf_Feature)
EBS_DECLARE_CLASS_MODULE(erf, 31 << 12, ERF_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_RECTFEATURE_CLASSREGISTRY_H_
