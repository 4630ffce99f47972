/*
 * Computes the integer cosine transform with 32-bit sums, products and shifts alone. The 8x8 forms
 * run an 8-point routine over the rows twice through a transposing work block, so one template
 * serves both directions.
 */
#include "Kernel/common/src/PreImage/Dct.h"

void vpi_dct8fwd(const int32* inA, int32* outA) {
  const int32 a = inA[0] + inA[7], b = inA[2] + inA[5];
  const int32 e = inA[1] + inA[6], h = inA[3] + inA[4];
  const int32 d0 = inA[0] - inA[7], d1 = inA[1] - inA[6];
  const int32 d2 = inA[2] - inA[5], d3 = inA[3] - inA[4];
  // Even outputs need only the sums of mirrored samples and odd ones only the differences, which
  // halves the products.
  outA[0] = a + b + e + h;
  // Adding 128 before the shift by 8 rounds to the nearest integer.
  outA[4] = ((a + h - e - b) * 181 + 128) >> 8;
  outA[2] = ((e - b) * 98 + (a - h) * 236 + 128) >> 8;
  outA[6] = ((a - h) * 98 - (e - b) * 236 + 128) >> 8;
  outA[1] = (d3 * 50 + d2 * 142 + d1 * 213 + d0 * 251 + 128) >> 8;
  outA[3] = (d0 * 213 - d3 * 142 - d2 * 251 - d1 * 50 + 128) >> 8;
  outA[5] = (d3 * 213 + d2 * 50 + d0 * 142 - d1 * 251 + 128) >> 8;
  outA[7] = (d2 * 213 + d0 * 50 - d3 * 251 - d1 * 142 + 128) >> 8;
}

void vpi_dct8bwd(const int32* inA, int32* outA) {
  const int32* x = inA;
  const int32 a = x[2] * 59 + x[6] * 24;
  // The factor 32 / 256 is the 1/8 weight. Eight samples of 10 give X0 = 80, and (80 * 32 + 128)
  // >> 8 returns 10.
  const int32 b = x[0] * 32;
  const int32 e = x[4] * 45;
  const int32 h = a + b + e + 128;
  const int32 l = x[1] * 62 + x[3] * 53 + x[5] * 35 + x[7] * 12;
  outA[0] = (h + l) >> 8;
  outA[7] = (h - l) >> 8;
  const int32 g = x[2] * 24 - x[6] * 59;
  const int32 o = g + b - e + 128;
  const int32 t = x[1] * 53 - x[3] * 12 - x[5] * 62 - x[7] * 35;
  outA[1] = (o + t) >> 8;
  outA[6] = (o - t) >> 8;
  const int32 o2 = b - e - g + 128;
  const int32 u = x[1] * 35 + x[5] * 12 + x[7] * 53 - x[3] * 62;
  outA[2] = (o2 + u) >> 8;
  outA[5] = (o2 - u) >> 8;
  const int32 o3 = b + e - a + 128;
  const int32 v = x[1] * 12 + x[5] * 53 - x[3] * 35 - x[7] * 62;
  outA[3] = (o3 + v) >> 8;
  outA[4] = (o3 - v) >> 8;
}

namespace {

// Rows of inA through the 8-point transform, row r's results stored as
// column r of a work block, then the work block's rows in place.
template <void (*Dct8)(const int32*, int32*)>
void dct8x8(const int32* inA, int32* outA) {
  int32 work[64];
  int32 line[8];
  for (int32 r = 0; r < 8; ++r) {
    Dct8(inA + 8 * r, line);
    // Row j of work thus gathers coefficient j of all eight rows, ready for the second pass.
    for (int32 j = 0; j < 8; ++j) work[8 * j + r] = line[j];
  }
  for (int32 r = 0; r < 8; ++r) Dct8(work + 8 * r, outA + 8 * r);
}

}  // namespace

void vpi_dct8x8fwd(const int32* inA, int32* outA) {
  dct8x8<vpi_dct8fwd>(inA, outA);
}

void vpi_dct8x8bwd(const int32* inA, int32* outA) {
  dct8x8<vpi_dct8bwd>(inA, outA);
}
