#ifndef KERNEL_COMMON_SRC_BASIC_ARRAYS_H_
#define KERNEL_COMMON_SRC_BASIC_ARRAYS_H_

// Every typed array of the base library.
#include "Kernel/common/src/Basic/BoolArr.h"
#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/DoubleArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/Int64Arr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ShortArr.h"

#endif  // KERNEL_COMMON_SRC_BASIC_ARRAYS_H_
