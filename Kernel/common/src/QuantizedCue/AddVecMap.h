#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_ADDVECMAP_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_ADDVECMAP_H_

#include "Kernel/common/src/NumericOperator/VecMapTemplates.h"
#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"

// vqc_AddVecMap: the module's instance of the shared map (VecMapTemplates.h).
using vqc_AddVecMap = vop_AddVecMapT<vqc_ADD_VEC_MAP_ID>;
extern template class vop_AddVecMapT<vqc_ADD_VEC_MAP_ID>;

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_ADDVECMAP_H_
