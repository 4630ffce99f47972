#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_CUBVECMAP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_CUBVECMAP_H_

// vop_CubVecMap: see ExpansionVecMaps.h.
#include "Kernel/common/src/NumericOperator/ExpansionVecMaps.h"

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_CUBVECMAP_H_
