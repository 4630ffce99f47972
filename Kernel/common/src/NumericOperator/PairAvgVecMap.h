#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_PAIRAVGVECMAP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_PAIRAVGVECMAP_H_

#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/NumericOperator/VecMapTemplates.h"

// vop_PairAvgVecMap: the module's instance of the shared map
// (VecMapTemplates.h).
using vop_PairAvgVecMap = vop_PairAvgVecMapT<vop_PAIR_AVG_VEC_MAP_ID>;
extern template class vop_PairAvgVecMapT<vop_PAIR_AVG_VEC_MAP_ID>;

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_PAIRAVGVECMAP_H_
