#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_SQUVECMAP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_SQUVECMAP_H_

// vop_SquVecMap: see ExpansionVecMaps.h.
#include "Kernel/common/src/NumericOperator/ExpansionVecMaps.h"

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_SQUVECMAP_H_
