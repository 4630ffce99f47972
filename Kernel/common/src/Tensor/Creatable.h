#ifndef KERNEL_COMMON_SRC_TENSOR_CREATABLE_H_
#define KERNEL_COMMON_SRC_TENSOR_CREATABLE_H_

#include "Kernel/common/src/Basic/Object.h"

// The tensor classes built so far that the registry creates; null for every
// other id.
ebs_Object* ets_createBuilt(uint32 classIdA);

#endif  // KERNEL_COMMON_SRC_TENSOR_CREATABLE_H_
