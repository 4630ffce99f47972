#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_PAIRAVGVECMAP_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_PAIRAVGVECMAP_H_

#include "Kernel/common/src/NumericOperator/VecMapTemplates.h"
#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"

// vqc_PairAvgVecMap: the module's instance of the shared map
// (VecMapTemplates.h).
using vqc_PairAvgVecMap = vop_PairAvgVecMapT<vqc_PAIR_AVG_VEC_MAP_ID>;
extern template class vop_PairAvgVecMapT<vqc_PAIR_AVG_VEC_MAP_ID>;

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_PAIRAVGVECMAP_H_
