#ifndef KERNEL_COMMON_SRC_GEOMETRY_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_GEOMETRY_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The geometry module's classes (branch 0, library 3): id 0x3000 + row.
// The rows named "removed" keep the ids of classes the module no longer has.
#define EGE_CLASS_LIST(CLASS, ROW)                            \
  ROW(ege_OBJECT2D_ID, ege_Object2D, ebs_Object)              \
  CLASS(ege_CLUSTER2D_ID, ege_Cluster2D, ege_Object2D)        \
  ROW(ege_REMOVED3_ID, removed, ege_NoClass)                  \
  CLASS(ege_BALL_CLUSTER2D_ID, ege_BallCluster2D, ege_Cluster2D) \
  ROW(ege_OBJECT3D_ID, ege_Object3D, ebs_Object)              \
  CLASS(ege_CLUSTER3D_ID, ege_Cluster3D, ege_Object3D)        \
  ROW(ege_REMOVED7_ID, removed, ege_NoClass)                  \
  ROW(ege_REMOVED8_ID, removed, ege_NoClass)                  \
  ROW(ege_REMOVED9_ID, removed, ege_NoClass)                  \
  ROW(ege_REMOVED10_ID, removed, ege_NoClass)                 \
  CLASS(ege_RBF_MAP3D_ID, ege_RBFMap3D, ets_VectorMap3D)      \
  CLASS(ege_CLUSTER3D_ARR_ID, ege_Cluster3DArr, ebs_Object)   \
  CLASS(ege_CLUSTER2D_ARR_ID, ege_Cluster2DArr, ebs_Object)   \
  CLASS(ege_RBF_MAP2D_ID, ege_RBFMap2D, ets_VectorMap2D)

// ege_init: once only, ets_init(), then the registration.
EBS_DECLARE_CLASS_MODULE(ege, 3 << 12, EGE_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_GEOMETRY_CLASSREGISTRY_H_
