/*
 * Names the parallel array instance and leaves its code to the one explicit instantiation in
 * VecMaps.cc, so including files only refer to it at link time.
 */
#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_VECMAPPRLARRVECMAP_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_VECMAPPRLARRVECMAP_H_

#include "Kernel/common/src/NumericOperator/VecMapTemplates.h"
#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"

// vqc_VecMapPrlArrVecMap: the module's instance of the shared map
// (VecMapTemplates.h).
using vqc_VecMapPrlArrVecMap =
    vop_VecMapPrlArrVecMapT<vqc_VEC_MAP_PRL_ARR_VEC_MAP_ID>;
extern template class vop_VecMapPrlArrVecMapT<vqc_VEC_MAP_PRL_ARR_VEC_MAP_ID>;

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_VECMAPPRLARRVECMAP_H_
