#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_SUBVECMAP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_SUBVECMAP_H_

#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/NumericOperator/VecMapTemplates.h"

// vop_SubVecMap: the module's instance of the shared map (VecMapTemplates.h);
// a request past the input's end is refused.
using vop_SubVecMap = vop_SubVecMapT<vop_SUB_VEC_MAP_ID, false>;
extern template class vop_SubVecMapT<vop_SUB_VEC_MAP_ID, false>;

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_SUBVECMAP_H_
