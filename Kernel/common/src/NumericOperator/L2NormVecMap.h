#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_L2NORMVECMAP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_L2NORMVECMAP_H_

#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/NumericOperator/VecMapTemplates.h"

// vop_L2NormVecMap: the module's instance of the shared map
// (VecMapTemplates.h).
using vop_L2NormVecMap = vop_L2NormVecMapT<vop_L2_NORM_VEC_MAP_ID>;
extern template class vop_L2NormVecMapT<vop_L2_NORM_VEC_MAP_ID>;

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_L2NORMVECMAP_H_
