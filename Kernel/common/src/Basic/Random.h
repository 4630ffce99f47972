#ifndef KERNEL_COMMON_SRC_BASIC_RANDOM_H_
#define KERNEL_COMMON_SRC_BASIC_RANDOM_H_

#include "Kernel/common/src/Runtime/Types.h"

// The kernel's two small generators; the caller keeps the state by passing
// the last result back.
// 16 steps of the 16-bit Fibonacci shift register with taps 15, 4, 1 and
// 0; a non-zero state stays non-zero and runs through all 65535 of them.
uint16 ebs_shiftRegister16(uint16 stateA);
// 16 bits: 0..65534, every value once before the sequence repeats.
int32 ebs_random(int32 seedA);
// x in [0, 1] scaled to 0..65535, one step, scaled back.
float ebs_random(float xA);
// Minimal standard: 1..2147483646.
uint32 ebs_random32(uint32 seedA);
// x in [0, 1] scaled to 0..2147483647, one step, scaled back.
double ebs_random32(double xA);

#endif  // KERNEL_COMMON_SRC_BASIC_RANDOM_H_
