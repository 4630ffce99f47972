#ifndef UTIL_CODING_TWO_VALUES_VARINT_H_
#define UTIL_CODING_TWO_VALUES_VARINT_H_

// A pair of unsigned integers as one varint: the two values are interleaved
// nibble by nibble (byte k holds nibble k of `a` low and of `b` high) and the
// result is written as a base-128 varint, so that two values below 16 take
// one byte.

#include <cstdint>
#include <string>

namespace util {
namespace coding {

class TwoValuesVarint {
 public:
  static void Encode32(std::string* s, uint32_t a, uint32_t b);
  static void Encode64(std::string* s, uint64_t a, uint64_t b);

  // Return the position after the varint, or null (outputs untouched) when
  // it is malformed or, in the limit forms, does not end before `limit`.
  static const char* Decode32(const char* p, uint32_t* a, uint32_t* b) {
    const uint8_t byte = static_cast<uint8_t>(*p);
    if (byte < 0x80) {
      *a = byte & 0x0F;
      *b = byte >> 4;
      return p + 1;
    }
    return Decode32Slow(p, a, b);
  }
  static const char* Decode32Slow(const char* p, uint32_t* a, uint32_t* b);
  static const char* Decode32WithLimit(const char* p, const char* limit,
                                       uint32_t* a, uint32_t* b);
  static const char* Decode64(const char* p, uint64_t* a, uint64_t* b) {
    const uint8_t byte = static_cast<uint8_t>(*p);
    if (byte < 0x80) {
      *a = byte & 0x0F;
      *b = byte >> 4;
      return p + 1;
    }
    return Decode64Slow(p, a, b);
  }
  static const char* Decode64Slow(const char* p, uint64_t* a, uint64_t* b);
  static const char* Decode64WithLimit(const char* p, const char* limit,
                                       uint64_t* a, uint64_t* b);
};

}  // namespace coding
}  // namespace util

#endif  // UTIL_CODING_TWO_VALUES_VARINT_H_
