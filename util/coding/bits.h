#ifndef UTIL_CODING_BITS_H_
#define UTIL_CODING_BITS_H_

// Portable bit counting, bit differences and logarithms.

#include <cstdint>

#include "absl/numeric/int128.h"

class Bits {
 public:
  // One-bits in n bytes.
  static int Count(const void* p, int n);
  // Differing bits between n bytes of a and b.
  static int Difference(const void* a, const void* b, int n);
  // As Difference, stopping after the first byte at which the count passes
  // `cap` (the result may pass it by up to 8).
  static int CappedDifference(const void* a, const void* b, int n, int cap);

  // floor(log2 v), -1 for 0.
  static int Log2Floor_Portable(uint32_t v);
  // ceil(log2 v), -1 for 0.
  static int Log2Ceiling(uint32_t v);
  static int Log2Ceiling64(uint64_t v);
  static int Log2Ceiling128(absl::uint128 v);
  // Index of the lowest one-bit; v must not be 0.
  static int FindLSBSetNonZero_Portable(uint32_t v);
  // Leading zero-bits: 32 (64) for 0.
  static int CountLeadingZeros32_Portable(uint32_t v);
  static int CountLeadingZeros64_Portable(uint64_t v);
  static uint32_t ReverseBits32(uint32_t v);
};

#endif  // UTIL_CODING_BITS_H_
