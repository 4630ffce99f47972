/*
 * Binds the parallel-array template to this module's class id; the extern declaration leaves the
 * code to the one instantiation in VecMaps.cc.
 */
#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_VECMAPPRLARRVECMAP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_VECMAPPRLARRVECMAP_H_

#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/NumericOperator/VecMapTemplates.h"

// vop_VecMapPrlArrVecMap: the module's instance of the shared map
// (VecMapTemplates.h).
using vop_VecMapPrlArrVecMap =
    vop_VecMapPrlArrVecMapT<vop_VEC_MAP_PRL_ARR_VEC_MAP_ID>;
extern template class vop_VecMapPrlArrVecMapT<vop_VEC_MAP_PRL_ARR_VEC_MAP_ID>;

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_VECMAPPRLARRVECMAP_H_
