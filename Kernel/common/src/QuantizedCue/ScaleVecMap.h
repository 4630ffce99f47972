#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_SCALEVECMAP_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_SCALEVECMAP_H_

#include "Kernel/common/src/NumericOperator/VecMapTemplates.h"
#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"

// vqc_ScaleVecMap: the module's instance of the shared map (VecMapTemplates.h).
using vqc_ScaleVecMap = vop_ScaleVecMapT<vqc_SCALE_VEC_MAP_ID>;
extern template class vop_ScaleVecMapT<vqc_SCALE_VEC_MAP_ID>;

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_SCALEVECMAP_H_
