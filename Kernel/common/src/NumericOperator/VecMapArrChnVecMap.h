/*
 * Binds the chain template to this module's class id with OpenA true; the extern declaration
 * leaves the code to the one instantiation in VecMaps.cc.
 */
#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_VECMAPARRCHNVECMAP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_VECMAPARRCHNVECMAP_H_

#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/NumericOperator/VecMapTemplates.h"

// vop_VecMapArrChnVecMap: the module's instance of the shared map
// (VecMapTemplates.h).
using vop_VecMapArrChnVecMap =
    vop_VecMapArrChnVecMapT<vop_VEC_MAP_ARR_CHN_VEC_MAP_ID, true>;
extern template class
    vop_VecMapArrChnVecMapT<vop_VEC_MAP_ARR_CHN_VEC_MAP_ID, true>;

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_VECMAPARRCHNVECMAP_H_
