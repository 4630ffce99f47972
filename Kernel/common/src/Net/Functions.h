#ifndef KERNEL_COMMON_SRC_NET_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_NET_FUNCTIONS_H_

#include "Kernel/common/src/Runtime/Types.h"

// Piecewise-linear logistic function 1 / (1 + e^-x) over [-10, 10) in forty
// segments of width 1/2; 0.00001 below and 0.99999 above (NaN counts as
// above). Stored similarities were computed with exactly these segments, so
// the constants and the precision of each segment are fixed: even segments
// in single precision, odd ones in double.
float enn_fastFermi(float xA);

// A 16-bit Fibonacci shift register (taps 15, 4, 1, 0) run 16 steps from
// seedA; seed 0 counts as 1, so no seed gives 0. Chained calls from 1 repeat
// after 65535 results. Perceptron weights start from these numbers.
uint16 enn_random(uint16 seedA);

#endif  // KERNEL_COMMON_SRC_NET_FUNCTIONS_H_
