#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_PRJVECMAP_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_PRJVECMAP_H_

#include "Kernel/common/src/NumericOperator/SpectralVecMaps.h"
#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"

// vqc_PrjVecMap: the module's instance of the shared map (SpectralVecMaps.h).
using vqc_PrjVecMap = vop_PrjVecMapT<vqc_PRJ_VEC_MAP_ID>;
extern template class vop_PrjVecMapT<vqc_PRJ_VEC_MAP_ID>;

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_PRJVECMAP_H_
