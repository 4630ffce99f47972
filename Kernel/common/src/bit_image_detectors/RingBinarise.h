#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_RINGBINARISE_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_RINGBINARISE_H_

#include <cstddef>
#include <vector>

#include "Kernel/common/src/Runtime/Types.h"

// The box-mean binarisation both scanners share: the bit of pixel (k, y) is
// set when the mean of the (2 innerA + 1)-square about it exceeds the mean of
// the (2 outerA + 1)-square (pixels outside the image count as 0), i.e. when
// inner sum (2R + 1)^2 > outer sum (2r + 1)^2 in unsigned 32-bit arithmetic.
//
// Integer only: one running row sum and a ring of 2R + 2 summed-area rows of
// widthA + 2R + 1 values (R + 1 zero columns on the left, R on the right;
// the R + 1 rows above the image are zero, the R rows below repeat the last
// sum row), four look-ups per box.
//
// rowA(i, valuesA) writes the widthA grey values of image row i. Bit-image
// row firstRowA + y is bit (firstRowA + y) mod 32 of the words at word row
// (firstRowA + y) / 32, which start at wordsA + that row times strideA.
// The caller checks 0 <= innerA < outerA; ringA and valuesA are its work
// buffers, reused across calls.
template <class RowFn>
void vbf_ringBinarise(int32 widthA, int32 heightA, int32 outerA, int32 innerA,
                      int32 firstRowA, uint32* wordsA, size_t strideA,
                      RowFn rowA, std::vector<uint32>& ringA,
                      std::vector<uint32>& valuesA) {
  const int32 bigR = outerA;
  const int32 span = 2 * bigR + 1;
  const int32 n = widthA + span;
  const int32 ringRows = 2 * bigR + 2;
  ringA.assign(size_t(n) * size_t(ringRows), 0);
  valuesA.resize(size_t(widthA > 0 ? widthA : 0));
  const uint32 outerArea = uint32(span) * uint32(span);
  const int32 innerSide = 2 * innerA + 1;
  const uint32 innerArea = uint32(innerSide) * uint32(innerSide);
  const int32 inset = bigR - innerA;
  auto row = [&](int32 indexA) {
    return ringA.data() + size_t(indexA % ringRows) * size_t(n);
  };
  int32 newest = bigR;
  for (int32 i = 0; i < heightA + bigR; ++i) {
    const uint32* previous = row(newest);
    newest = (newest + 1) % ringRows;
    uint32* current = row(newest);
    if (i < heightA) {
      rowA(i, valuesA.data());
      for (int32 j = 0; j <= bigR; ++j) current[j] = 0;
      uint32 sum = 0;
      for (int32 k = 0; k < widthA; ++k) {
        sum += valuesA[k];
        current[bigR + 1 + k] = previous[bigR + 1 + k] + sum;
      }
      for (int32 j = bigR + 1 + widthA; j < n; ++j) current[j] = previous[j] + sum;
    } else {
      for (int32 j = 0; j < n; ++j) current[j] = previous[j];
    }
    if (i < bigR) continue;
    const int32 bitRow = firstRowA + i - bigR;
    const uint32* top = row(newest + 1);  // 2R + 1 rows before the newest
    const uint32* bottom = current;
    const uint32* innerTop = row(newest + 1 + inset);
    const uint32* innerBottom = row(newest + 1 + inset + innerSide);
    uint32* words = wordsA + size_t(bitRow / 32) * strideA;
    const uint32 mask = 1u << (bitRow % 32);
    for (int32 k = 0; k < widthA; ++k) {
      const uint32 outer = bottom[k + span] - bottom[k] - top[k + span] + top[k];
      const int32 ki = k + inset;
      const uint32 inner = innerBottom[ki + innerSide] - innerBottom[ki] -
                           innerTop[ki + innerSide] + innerTop[ki];
      if (inner * outerArea > outer * innerArea) words[k] |= mask;
    }
  }
}

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_RINGBINARISE_H_
