#ifndef KERNEL_COMMON_SRC_GEOMETRY_OBJECTPTR_H_
#define KERNEL_COMMON_SRC_GEOMETRY_OBJECTPTR_H_

#include "Kernel/common/src/Basic/TypedPtr.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Geometry/Object.h"

// The module's shared pointers: to the abstract objects (any class the
// stream names) and to the clusters (always their own class).
typedef ebs_TypedPtr<ege_Object2D, ege_OBJECT2D_ID, true> ege_Object2DPtr;
typedef ebs_TypedPtr<ege_Object3D, ege_OBJECT3D_ID, true> ege_Object3DPtr;
typedef ebs_TypedPtr<ege_Cluster2D, ege_CLUSTER2D_ID, false> ege_Cluster2DPtr;
typedef ebs_TypedPtr<ege_Cluster3D, ege_CLUSTER3D_ID, false> ege_Cluster3DPtr;

#endif  // KERNEL_COMMON_SRC_GEOMETRY_OBJECTPTR_H_
