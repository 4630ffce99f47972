#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_PRJVECMAP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_PRJVECMAP_H_

#include "Kernel/common/src/NumericOperator/SpectralVecMaps.h"
#include "Kernel/common/src/NumericOperator/ClassRegistry.h"

// vop_PrjVecMap: the module's instance of the shared map (SpectralVecMaps.h).
using vop_PrjVecMap = vop_PrjVecMapT<vop_PRJ_VEC_MAP_ID>;
extern template class vop_PrjVecMapT<vop_PRJ_VEC_MAP_ID>;

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_PRJVECMAP_H_
