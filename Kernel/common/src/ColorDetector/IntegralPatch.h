#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_INTEGRALPATCH_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_INTEGRALPATCH_H_

#include <algorithm>

#include "Kernel/common/src/Runtime/Types.h"

// The two summed-area tables of an integral colour patch over widthA x
// heightA pixels: (widthA + 1) x (heightA + 1) cells of four uint32
// channels, row 0 and column 0 zero, cell (x + 1, y + 1) the sum over the
// pixels up to (x, y); sqrA the same over the squared values. pixelA(x, y,
// v) gives the four channel values of one pixel. Sums wrap modulo 2^32,
// which keeps box sums exact as long as the true sum of a box fits.
template <class PixelFn>
void vcf_buildIntegralPatch(int32 widthA, int32 heightA, uint32* linA,
                            uint32* sqrA, PixelFn pixelA) {
  const int64 rowLength = 4 * (int64(widthA) + 1);
  std::fill(linA, linA + rowLength, 0u);
  std::fill(sqrA, sqrA + rowLength, 0u);
  for (int32 y = 0; y < heightA; ++y) {
    uint32* lin = linA + (int64(y) + 1) * rowLength;
    uint32* sqr = sqrA + (int64(y) + 1) * rowLength;
    const uint32* linAbove = lin - rowLength;
    const uint32* sqrAbove = sqr - rowLength;
    // The running sums of the row stay in registers: one variable each.
    uint32 s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    uint32 q0 = 0, q1 = 0, q2 = 0, q3 = 0;
    lin[0] = lin[1] = lin[2] = lin[3] = 0;
    sqr[0] = sqr[1] = sqr[2] = sqr[3] = 0;
    for (int32 x = 0; x < widthA; ++x) {
      uint32 v[4];
      pixelA(x, y, v);
      s0 += v[0];
      s1 += v[1];
      s2 += v[2];
      s3 += v[3];
      q0 += v[0] * v[0];
      q1 += v[1] * v[1];
      q2 += v[2] * v[2];
      q3 += v[3] * v[3];
      const int64 cell = 4 * (int64(x) + 1);
      lin[cell] = linAbove[cell] + s0;
      lin[cell + 1] = linAbove[cell + 1] + s1;
      lin[cell + 2] = linAbove[cell + 2] + s2;
      lin[cell + 3] = linAbove[cell + 3] + s3;
      sqr[cell] = sqrAbove[cell] + q0;
      sqr[cell + 1] = sqrAbove[cell + 1] + q1;
      sqr[cell + 2] = sqrAbove[cell + 2] + q2;
      sqr[cell + 3] = sqrAbove[cell + 3] + q3;
    }
  }
}

// The sum of one channel over a box of widthA x heightA pixels whose
// top-left cell, channel included, cellA points at; rowLengthA is the
// table's row length in uint32 values.
inline uint32 vcf_boxSum(const uint32* cellA, int64 rowLengthA, int32 widthA,
                         int32 heightA) {
  const int64 right = 4 * int64(widthA);
  const int64 down = rowLengthA * heightA;
  return cellA[0] + cellA[right + down] - cellA[right] - cellA[down];
}

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_INTEGRALPATCH_H_
