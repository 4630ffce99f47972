/*
 * Names the chain instance and keeps including files from instantiating its template themselves;
 * the explicit instantiation in VecMaps.cc supplies the code, with the same id and flag.
 */
#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_VECMAPARRCHNVECMAP_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_VECMAPARRCHNVECMAP_H_

#include "Kernel/common/src/NumericOperator/VecMapTemplates.h"
#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"

// vqc_VecMapArrChnVecMap: the module's instance of the shared map
// (VecMapTemplates.h).
using vqc_VecMapArrChnVecMap =
    vop_VecMapArrChnVecMapT<vqc_VEC_MAP_ARR_CHN_VEC_MAP_ID, false>;
extern template class
    vop_VecMapArrChnVecMapT<vqc_VEC_MAP_ARR_CHN_VEC_MAP_ID, false>;

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_VECMAPARRCHNVECMAP_H_
