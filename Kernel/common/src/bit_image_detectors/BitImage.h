#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_BITIMAGE_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_BITIMAGE_H_

#include <cstddef>
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Runtime/Types.h"

// The packed bit images both scanners build: pixel (X, Y) is bit Y mod 32
// of the word at word row Y / 32 and column X, rows strideA words long.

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

// The band of bit-image row yA: word X holds rows yA to yA + 31 of column X
// (bit k row yA + k; rows outside the image read as 0), for the columns
// [x0A, x1A) clipped to the image.
inline void vbf_fillBand(const uint32* wordsA, int32 wordRowsA, int32 widthA,
                         int32 yA, int32 x0A, int32 x1A, uint32* bandA) {
  if (x0A < 0) x0A = 0;
  if (x1A > widthA) x1A = widthA;
  const int32 t = yA % 32;
  const int32 u = yA / 32;
  const uint32* first =
      yA >= 0 && u < wordRowsA ? wordsA + size_t(u) * size_t(widthA) : nullptr;
  const uint32* second =
      first != nullptr && t != 0 && u + 1 < wordRowsA ? first + widthA : nullptr;
  for (int32 x = x0A; x < x1A; ++x) {
    uint32 word = first != nullptr ? first[x] >> t : 0;
    if (second != nullptr) word |= second[x] << (32 - t);
    bandA[x] = word;
  }
}

// The window at column xA of a band as a widthA x heightA image: 255 for a
// set bit, 0 otherwise (rows from 32 on, and columns past the band, 0).
inline void vbf_bandPatch(const std::vector<uint32>& bandA, int32 xA,
                          int32 widthA, int32 heightA, eim_ByteImage& patchA) {
  const int32 w = widthA > 0 ? widthA : 0;
  const int32 h = heightA > 0 ? heightA : 0;
  patchA.size(w, h);
  for (int32 i = 0; i < h; ++i) {
    for (int32 j = 0; j < w; ++j) {
      const size_t column = size_t(xA) + size_t(j);
      const bool set =
          i < 32 && column < bandA.size() && ((bandA[column] >> i) & 1) != 0;
      patchA.arrPtrE[int64(i) * w + j] = set ? 255 : 0;
    }
  }
}

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_BITIMAGE_H_
