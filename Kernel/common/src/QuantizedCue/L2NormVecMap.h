#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_L2NORMVECMAP_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_L2NORMVECMAP_H_

#include "Kernel/common/src/NumericOperator/VecMapTemplates.h"
#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"

// vqc_L2NormVecMap: the module's instance of the shared map
// (VecMapTemplates.h).
using vqc_L2NormVecMap = vop_L2NormVecMapT<vqc_L2_NORM_VEC_MAP_ID>;
extern template class vop_L2NormVecMapT<vqc_L2_NORM_VEC_MAP_ID>;

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_L2NORMVECMAP_H_
