#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_DENSEWINDOWS_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_DENSEWINDOWS_H_

#include "Kernel/common/src/Runtime/Types.h"

// The dense windows of one unit: WindowA x WindowA pixels from columns
// columnsA[0 .. WindowA - 1], one window per row offset p. Bit p of the
// result is set when window p differs from its pattern in more pixels than
// its threshold allows (distance + bias above 15), for p below positionsA.
// patternsA holds WindowA^2 words (bit p of word WindowA c + r: the
// expected pixel (c, p + r) of window p), biasesA four words (nibble p / 4
// of word p mod 4: 15 - threshold of window p).
//
// The distances of all windows are counted at once in five bit-sliced
// words (bit p of word b is bit b of window p's distance, at most 16), and
// the bias is added to each as a 5-bit number.
template <int32 WindowA>
inline uint32 vbf_denseMisses(const uint32* columnsA, const uint32* patternsA,
                              const uint32* biasesA, int32 positionsA) {
  uint32 count[5] = {0, 0, 0, 0, 0};
  for (int32 c = 0; c < WindowA; ++c) {
    for (int32 r = 0; r < WindowA; ++r) {
      uint32 carry = (columnsA[c] >> r) ^ patternsA[WindowA * c + r];
      for (int32 b = 0; b < 5 && carry != 0; ++b) {
        const uint32 next = count[b] & carry;
        count[b] ^= carry;
        carry = next;
      }
    }
  }
  uint32 misses = 0;
  for (int32 p = 0; p < positionsA; ++p) {
    int32 d = 0;
    for (int32 b = 0; b < 5; ++b) d |= int32((count[b] >> p) & 1) << b;
    const int32 bias = int32((biasesA[p % 4] >> (4 * (p / 4))) & 15);
    if (d + bias > 15) misses |= 1u << p;
  }
  return misses;
}

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_DENSEWINDOWS_H_
