#ifndef UTIL_CODING_VARINT_H_
#define UTIL_CODING_VARINT_H_

// Base-128 variable-length integers: groups of 7 bits, lowest first, bit 7
// set on every byte but the last; always the shortest form. A 32-bit value
// takes at most 5 bytes, a 64-bit value at most 10.

#include <cstdint>
#include <string>

namespace util {

class Varint {
 public:
  static constexpr int kMax32 = 5;
  static constexpr int kMax64 = 10;

  // Encoded lengths: 1 below 2^7, 2 below 2^14, ... up to 5 (10).
  static int Length32(uint32_t v) {
    return (Log2Floor32(v | 1) * 9 + 73) / 64;
  }
  static int Length64(uint64_t v) {
    return (Log2Floor64(v | 1) * 9 + 73) / 64;
  }

  // Write `v` at `p` (room for kMax32 / kMax64 bytes) and return the position
  // after the last byte written.
  static char* Encode32(char* p, uint32_t v);
  static char* Encode32Inline(char* p, uint32_t v);
  static char* Encode64(char* p, uint64_t v);

  // Append the encoding of `v` to `s`.
  static void Append32(std::string* s, uint32_t v) {
    if (v < 128 && s->size() < s->capacity()) {
      s->push_back(static_cast<char>(v));
    } else {
      Append32Slow(s, v);
    }
  }
  static void Append32Slow(std::string* s, uint32_t v);
  static void Append64(std::string* s, uint64_t v) {
    if (v < 128 && s->size() < s->capacity()) {
      s->push_back(static_cast<char>(v));
    } else {
      Append64Slow(s, v);
    }
  }
  static void Append64Slow(std::string* s, uint64_t v);

  // Read a varint at `p`; the caller guarantees that the whole varint is
  // readable. Return the position after it, or null (leaving *v alone) when
  // the last permitted byte holds too many bits.
  static const char* Parse32(const char* p, uint32_t* v) {
    const uint8_t byte = static_cast<uint8_t>(*p);
    if (byte < 128) {
      *v = byte;
      return p + 1;
    }
    return Parse32Fallback(p, v);
  }
  static const char* Parse32Fallback(const char* p, uint32_t* v);
  static const char* Parse32FallbackInline(const char* p, uint32_t* v);
  static const char* Parse64(const char* p, uint64_t* v) {
    const uint8_t byte = static_cast<uint8_t>(*p);
    if (byte < 128) {
      *v = byte;
      return p + 1;
    }
    return Parse64Fallback(p, v);
  }
  static const char* Parse64Fallback(const char* p, uint64_t* v);

  // Bounded reads: never touch `limit` or anything after it; null when the
  // varint does not end before `limit` or is malformed.
  static const char* Parse32WithLimit(const char* p, const char* limit,
                                      uint32_t* v);
  static const char* Parse64WithLimit(const char* p, const char* limit,
                                      uint64_t* v);

  // Walking backwards: the start of the varint that ends just before `p`
  // (never before `base`), or null.
  static const char* Skip32BackwardSlow(const char* p, const char* base);
  static const char* Skip64BackwardSlow(const char* p, const char* base);
  static const char* Parse32BackwardSlow(const char* p, const char* base,
                                         uint32_t* v);
  static const char* Parse64BackwardSlow(const char* p, const char* base,
                                         uint64_t* v);

  // Pairs of 32-bit values (util/coding/two_values_varint.h).
  static void EncodeTwo32Values(std::string* s, uint32_t a, uint32_t b);
  static const char* DecodeTwo32Values(const char* p, uint32_t* a, uint32_t* b);
  static const char* DecodeTwo32ValuesWithLimit(const char* p, const char* limit,
                                                uint32_t* a, uint32_t* b);

 private:
  static int Log2Floor32(uint32_t v) { return 31 - __builtin_clz(v); }
  static int Log2Floor64(uint64_t v) { return 63 - __builtin_clzll(v); }
};


}  // namespace util

#endif  // UTIL_CODING_VARINT_H_
