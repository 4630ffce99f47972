#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_IDENTITYVECMAP_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_IDENTITYVECMAP_H_

#include "Kernel/common/src/NumericOperator/VecMapTemplates.h"
#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"

// vqc_IdentityVecMap: the module's instance of the shared map
// (VecMapTemplates.h).
using vqc_IdentityVecMap = vop_IdentityVecMapT<vqc_IDENTITY_VEC_MAP_ID>;
extern template class vop_IdentityVecMapT<vqc_IDENTITY_VEC_MAP_ID>;

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_IDENTITYVECMAP_H_
