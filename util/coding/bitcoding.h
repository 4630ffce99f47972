#ifndef UTIL_CODING_BITCODING_H_
#define UTIL_CODING_BITCODING_H_

// Streams of bit fields, unary codes and Elias gamma codes. Bits are packed
// least significant first (the first bit is bit 0 of byte 0); whole 64-bit
// groups are stored as 8 little-endian bytes, the same layout. Unary of n
// (n >= 1): n - 1 one-bits and a zero-bit. Gamma of v (v >= 1), with
// k = floor(log2 v): unary of k + 1, then the k low bits of v.

#include <cstddef>
#include <cstdint>

#include "util/coding/coder.h"

namespace util {

class BitEncoder {
 public:
  // Into a growable buffer.
  BitEncoder() = default;
  // Into a caller's array, which cannot grow.
  BitEncoder(void* buf, size_t n) : enc_(buf, n) {}

  // The n low bits of value (n from 0 to 64), lowest first.
  void PutBits(uint32_t value, int n) { PutBitsInternal(value, n); }
  void PutBitsInternal(uint64_t value, int n);
  void PutUnary(uint32_t n);
  void PutGamma(uint32_t v);
  void InternalPutGamma(uint32_t v);
  // Bits written so far.
  int64_t Bits() const { return 8 * static_cast<int64_t>(enc_.length()) + nbits_; }
  // Pads to a whole byte with zero-bits (one-bits) and stores the bytes.
  void Flush(bool pad_with_ones);

  const Encoder& encoder() const { return enc_; }
  Encoder* mutable_encoder() { return &enc_; }

  // The n low bits of v in reverse order.
  static uint32_t ReverseBits(int n, uint32_t v);
  // The n low bits of v as "0"/"1", lowest first, and a NUL.
  static void UnparseLSBFirst(char* buf, uint32_t v, int n);

  // Builds the gamma table of the values 1 to 255 and checks it by a round
  // trip; runs once during start-up.
  static void Initialize();

 private:
  void Store(uint64_t group);

  Encoder enc_;
  uint64_t bits_ = 0;
  int nbits_ = 0;
};

class BitDecoder {
 public:
  BitDecoder(const void* data, size_t n)
      : start_(static_cast<const uint8_t*>(data)), pos_(start_), end_(start_ + n) {}

  // n bits (0 to 64); false when the bytes end first.
  bool GetBits(int n, uint64_t* value);
  bool GetUnary(uint32_t* n);
  bool GetGamma(uint32_t* v);

 private:
  bool Refill();

  const uint8_t* start_;
  const uint8_t* pos_;
  const uint8_t* end_;
  uint64_t bits_ = 0;
  int nbits_ = 0;
};

}  // namespace util

#endif  // UTIL_CODING_BITCODING_H_
