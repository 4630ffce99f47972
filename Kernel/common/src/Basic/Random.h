#ifndef KERNEL_COMMON_SRC_BASIC_RANDOM_H_
#define KERNEL_COMMON_SRC_BASIC_RANDOM_H_

#include "Kernel/common/src/Runtime/Types.h"

// The kernel's two small generators; the caller keeps the state by passing
// the last result back.
// 16 bits: 0..65534, every value once before the sequence repeats.
int32 ebs_random(int32 seedA);
// x in [0, 1] scaled to 0..65535, one step, scaled back.
float ebs_random(float xA);
// Minimal standard: 1..2147483646.
uint32 ebs_random32(uint32 seedA);
// x in [0, 1] scaled to 0..2147483647, one step, scaled back.
double ebs_random32(double xA);

#endif  // KERNEL_COMMON_SRC_BASIC_RANDOM_H_
