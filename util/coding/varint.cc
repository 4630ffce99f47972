/*
 * Writes and reads base-128 varints: seven bits per byte, lowest group first, with the top bit set
 * on each byte but the last. Encoders write into space that must already be there, and the Append
 * methods size the string for them. Forward parsers return the position after the varint, or null.
 * Backward ones step back over continuation bytes to find the start, then parse forward from it to
 * get the value.
 */
#include "util/coding/varint.h"

namespace util {
namespace {

// kMaxBytes must be the byte count of a full-width Int: 5 bytes leave 4 bits for the last one in
// 32 bits, and 10 leave 1 in 64. An empty range returns null.
template <typename Int, int kMaxBytes>
const char* ParseWithLimit(const char* p, const char* limit, Int* v) {
  // The last byte may only carry the bits left over after the full groups.
  constexpr int kLastBits = static_cast<int>(sizeof(Int)) * 8 - 7 * (kMaxBytes - 1);
  Int result = 0;
  for (int i = 0; i < kMaxBytes; ++i) {
    if (p >= limit) return nullptr;
    const uint8_t byte = static_cast<uint8_t>(*p++);
    if (i == kMaxBytes - 1) {
      if (byte >= (1u << kLastBits)) return nullptr;
      result |= static_cast<Int>(byte) << (7 * i);
      *v = result;
      return p;
    }
    result |= static_cast<Int>(byte & 0x7f) << (7 * i);
    if (byte < 128) {
      *v = result;
      return p;
    }
  }
  return nullptr;
}

// Takes the position after a varint and returns its first byte. In 05 80 01 it starts at 01, steps
// over 80, and stops there because 05 ends the varint before.
const char* SkipBackward(const char* p, const char* base, int max_continuation) {
  if (p == base) return nullptr;
  if (static_cast<uint8_t>(p[-1]) & 0x80) return nullptr;  // cannot end a varint
  --p;  // the final byte
  int stepped = 0;
  while (p != base && (static_cast<uint8_t>(p[-1]) & 0x80)) {
    // A longer run of continuation bytes cannot belong to one varint, so there is no valid start
    // to return.
    if (++stepped > max_continuation) return nullptr;
    --p;
  }
  return p;
}

}  // namespace

// The casts keep the low eight bits, so v | B needs no mask. 300 takes the second branch and gives
// 0xAC, 0x02.
char* Varint::Encode32Inline(char* p, uint32_t v) {
  uint8_t* ptr = reinterpret_cast<uint8_t*>(p);
  constexpr uint32_t B = 128;
  if (v < (1u << 7)) {
    *ptr++ = static_cast<uint8_t>(v);
  } else if (v < (1u << 14)) {
    *ptr++ = static_cast<uint8_t>(v | B);
    *ptr++ = static_cast<uint8_t>(v >> 7);
  } else if (v < (1u << 21)) {
    *ptr++ = static_cast<uint8_t>(v | B);
    *ptr++ = static_cast<uint8_t>((v >> 7) | B);
    *ptr++ = static_cast<uint8_t>(v >> 14);
  } else if (v < (1u << 28)) {
    *ptr++ = static_cast<uint8_t>(v | B);
    *ptr++ = static_cast<uint8_t>((v >> 7) | B);
    *ptr++ = static_cast<uint8_t>((v >> 14) | B);
    *ptr++ = static_cast<uint8_t>(v >> 21);
  } else {
    *ptr++ = static_cast<uint8_t>(v | B);
    *ptr++ = static_cast<uint8_t>((v >> 7) | B);
    *ptr++ = static_cast<uint8_t>((v >> 14) | B);
    *ptr++ = static_cast<uint8_t>((v >> 21) | B);
    *ptr++ = static_cast<uint8_t>(v >> 28);
  }
  return reinterpret_cast<char*>(ptr);
}

char* Varint::Encode32(char* p, uint32_t v) { return Encode32Inline(p, v); }

char* Varint::Encode64(char* p, uint64_t v) {
  if (v < (1u << 28)) return Encode32(p, static_cast<uint32_t>(v));
  uint8_t* ptr = reinterpret_cast<uint8_t*>(p);
  for (int i = 0; i < 4; ++i) {
    *ptr++ = static_cast<uint8_t>((v >> (7 * i)) | 0x80);
  }
  // The cast may drop top bits, but only the low seven are used; the rest is taken from v again
  // below.
  const uint32_t high = static_cast<uint32_t>(v >> 28);  // bits 28..34 first
  if (v < (uint64_t{1} << 35)) {
    *ptr++ = static_cast<uint8_t>(high);
    return reinterpret_cast<char*>(ptr);
  }
  *ptr++ = static_cast<uint8_t>((high & 0x7f) | 0x80);
  // At most 29 bits remain, so the 32-bit encoder can finish: five bytes are written and up to
  // five follow.
  return Encode32(reinterpret_cast<char*>(ptr), static_cast<uint32_t>(v >> 35));
}

void Varint::Append32Slow(std::string* s, uint32_t v) {
  const size_t old = s->size();
  // The encoder writes through a raw pointer, so the string must grow first, by exactly the number
  // of bytes it will write.
  s->resize(old + static_cast<size_t>(Length32(v)));
  Encode32(&(*s)[old], v);
}

void Varint::Append64Slow(std::string* s, uint64_t v) {
  const size_t old = s->size();
  s->resize(old + static_cast<size_t>(Length64(v)));
  Encode64(&(*s)[old], v);
}

// Does not test the continuation bit of the first byte, so one-byte values must be handled before
// the call; otherwise the next byte would be read as part of the value. There is no limit either:
// the varint must be complete.
const char* Varint::Parse32FallbackInline(const char* p, uint32_t* v) {
  const uint8_t* ptr = reinterpret_cast<const uint8_t*>(p);
  uint32_t result = ptr[0] & 0x7f;
  for (int i = 1; i < 4; ++i) {
    const uint32_t byte = ptr[i];
    result |= (byte & 0x7f) << (7 * i);
    if (byte < 128) {
      *v = result;
      return reinterpret_cast<const char*>(ptr + i + 1);
    }
  }
  const uint32_t last = ptr[4];
  // Four groups carry 28 bits, so the fifth byte may add only four more, a value up to 15.
  if (last > 15) return nullptr;
  *v = result | (last << 28);
  return reinterpret_cast<const char*>(ptr + 5);
}

const char* Varint::Parse32Fallback(const char* p, uint32_t* v) {
  return Parse32FallbackInline(p, v);
}

const char* Varint::Parse64Fallback(const char* p, uint64_t* v) {
  const uint8_t* ptr = reinterpret_cast<const uint8_t*>(p);
  uint64_t result = 0;
  // Unlike the 32-bit fallback, this loop tests the first byte too, so it also reads one-byte
  // values.
  for (int i = 0; i < 9; ++i) {
    const uint64_t byte = ptr[i];
    result |= (byte & 0x7f) << (7 * i);
    if (byte < 128) {
      *v = result;
      return reinterpret_cast<const char*>(ptr + i + 1);
    }
  }
  const uint64_t last = ptr[9];
  if (last > 1) return nullptr;
  *v = result | (last << 63);
  return reinterpret_cast<const char*>(ptr + 10);
}

const char* Varint::Parse32WithLimit(const char* p, const char* limit,
                                     uint32_t* v) {
  return ParseWithLimit<uint32_t, kMax32>(p, limit, v);
}

const char* Varint::Parse64WithLimit(const char* p, const char* limit,
                                     uint64_t* v) {
  // With this many bytes left even the longest varint ends by the limit, so the check before each
  // byte can be skipped.
  if (limit - p >= kMax64) return Parse64(p, v);
  return ParseWithLimit<uint64_t, kMax64>(p, limit, v);
}

const char* Varint::Skip32BackwardSlow(const char* p, const char* base) {
  // The final byte is not a continuation byte, hence one less than the maximum length.
  return SkipBackward(p, base, kMax32 - 1);
}

const char* Varint::Skip64BackwardSlow(const char* p, const char* base) {
  return SkipBackward(p, base, kMax64 - 1);
}

const char* Varint::Parse32BackwardSlow(const char* p, const char* base,
                                        uint32_t* v) {
  const char* start = Skip32BackwardSlow(p, base);
  // Five bytes whose last one holds more than the four remaining bits are
  // no 32-bit varint.
  if (start == nullptr || Parse32(start, v) == nullptr) return nullptr;
  return start;
}

const char* Varint::Parse64BackwardSlow(const char* p, const char* base,
                                        uint64_t* v) {
  // From the start found here, continuation bytes lead to one final byte just before p, so the
  // forward parse cannot run past p. It can still refuse a tenth byte above 1.
  const char* start = Skip64BackwardSlow(p, base);
  if (start == nullptr || Parse64(start, v) == nullptr) return nullptr;
  return start;
}

}  // namespace util
