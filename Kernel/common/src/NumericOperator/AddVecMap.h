#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_ADDVECMAP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_ADDVECMAP_H_

#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/NumericOperator/VecMapTemplates.h"

// vop_AddVecMap: the module's instance of the shared map (VecMapTemplates.h).
using vop_AddVecMap = vop_AddVecMapT<vop_ADD_VEC_MAP_ID>;
extern template class vop_AddVecMapT<vop_ADD_VEC_MAP_ID>;

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_ADDVECMAP_H_
