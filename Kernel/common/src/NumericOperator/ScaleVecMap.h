#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_SCALEVECMAP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_SCALEVECMAP_H_

#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/NumericOperator/VecMapTemplates.h"

// vop_ScaleVecMap: the module's instance of the shared map (VecMapTemplates.h).
using vop_ScaleVecMap = vop_ScaleVecMapT<vop_SCALE_VEC_MAP_ID>;
extern template class vop_ScaleVecMapT<vop_SCALE_VEC_MAP_ID>;

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_SCALEVECMAP_H_
