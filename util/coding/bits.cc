/*
 * Counts bits with a byte table built at compile time, and derives logarithms and leading zeros
 * from one 32-bit floor logarithm. The 64-bit and 128-bit forms pick the highest nonzero half and
 * add its offset. The -1 that the floor logarithm gives for 0 carries through to the results of
 * its callers.
 */
#include "util/coding/bits.h"

namespace {

struct CountTable {
  uint8_t count[256];
  constexpr CountTable() : count() {
    for (int b = 0; b < 256; ++b) {
      int n = 0;
      for (int v = b; v != 0; v >>= 1) n += v & 1;
      count[b] = static_cast<uint8_t>(n);
    }
  }
};
constexpr CountTable kBitCount;

}  // namespace

int Bits::Count(const void* p, int n) {
  const uint8_t* s = static_cast<const uint8_t*>(p);
  int total = 0;
  for (int i = 0; i < n; ++i) total += kBitCount.count[s[i]];
  return total;
}

int Bits::Difference(const void* a, const void* b, int n) {
  const uint8_t* x = static_cast<const uint8_t*>(a);
  const uint8_t* y = static_cast<const uint8_t*>(b);
  int total = 0;
  for (int i = 0; i < n; ++i) total += kBitCount.count[x[i] ^ y[i]];
  return total;
}

int Bits::CappedDifference(const void* a, const void* b, int n, int cap) {
  const uint8_t* x = static_cast<const uint8_t*>(a);
  const uint8_t* y = static_cast<const uint8_t*>(b);
  int total = 0;
  // The cap is tested before each byte, so a result at or below cap is the exact count.
  for (int i = 0; i < n && total <= cap; ++i) total += kBitCount.count[x[i] ^ y[i]];
  return total;
}

int Bits::Log2Floor_Portable(uint32_t v) {
  if (v == 0) return -1;
  int log = 0;
  // Halving search for the top bit: for 1000, the shift by 8 leaves 3 and the shift by 1 leaves 1,
  // so log is 9.
  for (int shift = 16; shift > 0; shift >>= 1) {
    if ((v >> shift) != 0) {
      v >>= shift;
      log += shift;
    }
  }
  return log;
}

int Bits::Log2Ceiling(uint32_t v) {
  const int floor = Log2Floor_Portable(v);
  // Clearing the lowest one-bit leaves 0 just for powers of two and 0 itself; 5 leaves 4 and
  // rounds up from 2 to 3.
  return (v & (v - 1)) == 0 ? floor : floor + 1;
}

int Bits::Log2Ceiling64(uint64_t v) {
  if (v == 0) return -1;
  const int floor = 63 - CountLeadingZeros64_Portable(v);
  return (v & (v - 1)) == 0 ? floor : floor + 1;
}

int Bits::Log2Ceiling128(absl::uint128 v) {
  const uint64_t high = absl::Uint128High64(v);
  if (high == 0) return Log2Ceiling64(absl::Uint128Low64(v));
  const int floor = 127 - CountLeadingZeros64_Portable(high);
  // The test takes in the low half too, so 2^64 gives 64 but 2^64 + 1 gives 65.
  return (v & (v - 1)) == 0 ? floor : floor + 1;
}

int Bits::FindLSBSetNonZero_Portable(uint32_t v) {
  int index = 0;
  // With v 0 this loop would never end.
  while ((v & 1) == 0) {
    v >>= 1;
    ++index;
  }
  return index;
}

int Bits::CountLeadingZeros32_Portable(uint32_t v) {
  return 31 - Log2Floor_Portable(v);
}

int Bits::CountLeadingZeros64_Portable(uint64_t v) {
  const uint32_t high = static_cast<uint32_t>(v >> 32);
  return high != 0 ? CountLeadingZeros32_Portable(high)
                   : 32 + CountLeadingZeros32_Portable(static_cast<uint32_t>(v));
}

uint32_t Bits::ReverseBits32(uint32_t v) {
  uint32_t r = 0;
  // All 32 rounds are needed even when v runs out early, to carry the first bit up to bit 31.
  for (int i = 0; i < 32; ++i) {
    r = (r << 1) | (v & 1);
    v >>= 1;
  }
  return r;
}
