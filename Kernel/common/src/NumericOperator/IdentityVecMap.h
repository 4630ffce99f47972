#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_IDENTITYVECMAP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_IDENTITYVECMAP_H_

#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/NumericOperator/VecMapTemplates.h"

// vop_IdentityVecMap: the module's instance of the shared map
// (VecMapTemplates.h).
using vop_IdentityVecMap = vop_IdentityVecMapT<vop_IDENTITY_VEC_MAP_ID>;
extern template class vop_IdentityVecMapT<vop_IDENTITY_VEC_MAP_ID>;

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_IDENTITYVECMAP_H_
