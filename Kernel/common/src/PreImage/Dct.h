#ifndef KERNEL_COMMON_SRC_PREIMAGE_DCT_H_
#define KERNEL_COMMON_SRC_PREIMAGE_DCT_H_

#include "Kernel/common/src/Runtime/Types.h"

// The integer cosine transform of the face-crop codec: the unnormalised
// DCT-II with its cosines in 8-bit fixed point (X0 is the plain sum), so that
// coding and decoding give the same integers on every machine. The inverse
// weighs X0 by 1/8 and the others by 1/4; a constant block comes back
// exactly, other blocks up to small rounding errors.
//
// The 8x8 forms transform the rows, store row r's results as column r, and
// transform the rows of that again: the forward form leaves the coefficient
// of horizontal frequency u and vertical frequency v at index 8u + v (the
// transpose of the usual order); the inverse takes that order and gives the
// samples row-major (8 * row + column). Input and output may not overlap.
void vpi_dct8fwd(const int32* inA, int32* outA);
void vpi_dct8bwd(const int32* inA, int32* outA);
void vpi_dct8x8fwd(const int32* inA, int32* outA);
void vpi_dct8x8bwd(const int32* inA, int32* outA);

#endif  // KERNEL_COMMON_SRC_PREIMAGE_DCT_H_
