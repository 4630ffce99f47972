#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_SUBVECMAP_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_SUBVECMAP_H_

#include "Kernel/common/src/NumericOperator/VecMapTemplates.h"
#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"

// vqc_SubVecMap: the module's instance of the shared map (VecMapTemplates.h);
// a request past the input's end is cut at the end.
using vqc_SubVecMap = vop_SubVecMapT<vqc_SUB_VEC_MAP_ID, true>;
extern template class vop_SubVecMapT<vqc_SUB_VEC_MAP_ID, true>;

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_SUBVECMAP_H_
