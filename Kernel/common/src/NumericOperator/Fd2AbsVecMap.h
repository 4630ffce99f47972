#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_FD2ABSVECMAP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_FD2ABSVECMAP_H_

#include "Kernel/common/src/NumericOperator/SpectralVecMaps.h"
#include "Kernel/common/src/NumericOperator/ClassRegistry.h"

// vop_Fd2AbsVecMap: the module's instance of the shared map (SpectralVecMaps.h).
using vop_Fd2AbsVecMap = vop_Fd2AbsVecMapT<vop_FD2_ABS_VEC_MAP_ID>;
extern template class vop_Fd2AbsVecMapT<vop_FD2_ABS_VEC_MAP_ID>;

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_FD2ABSVECMAP_H_
