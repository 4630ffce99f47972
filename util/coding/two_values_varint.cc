/*
 * Packs two integers into one by interleaving their nibbles and writes that as a base-128 varint;
 * decoding runs the same steps backward. A 32-bit pair fits in 64 bits and goes through the Varint
 * class, while a wider pair needs 128 bits and has its own writing loop and Parse128. The decoders
 * here split the number into the outputs only after the parse succeeds. The Varint members at the
 * end forward to the 32-bit forms, so both interfaces share one format.
 */
#include "util/coding/two_values_varint.h"

#include "absl/numeric/int128.h"
#include "util/coding/varint.h"

namespace util {
namespace coding {

namespace {

// Small values leave the high bytes zero, which keeps the varint short. For a = 5 and b = 3 the
// first round gives 0x35 and the others add nothing.
uint64_t Interleave32(uint32_t a, uint32_t b) {
  uint64_t n = 0;
  for (int k = 0; k < 8; ++k) {
    n |= static_cast<uint64_t>((a >> (4 * k)) & 0xF) << (8 * k);
    n |= static_cast<uint64_t>((b >> (4 * k)) & 0xF) << (8 * k + 4);
  }
  return n;
}

void Deinterleave32(uint64_t n, uint32_t* a, uint32_t* b) {
  uint32_t x = 0, y = 0;
  for (int k = 0; k < 8; ++k) {
    x |= static_cast<uint32_t>((n >> (8 * k)) & 0xF) << (4 * k);
    y |= static_cast<uint32_t>((n >> (8 * k + 4)) & 0xF) << (4 * k);
  }
  *a = x;
  *b = y;
}

// Nibbles 0 to 7 of both values fill the low word and nibbles 8 to 15 the high word, the same
// layout as interleaving all sixteen at once.
absl::uint128 Interleave64(uint64_t a, uint64_t b) {
  return absl::MakeUint128(Interleave32(static_cast<uint32_t>(a >> 32),
                                        static_cast<uint32_t>(b >> 32)),
                           Interleave32(static_cast<uint32_t>(a),
                                        static_cast<uint32_t>(b)));
}

void Deinterleave64(absl::uint128 n, uint64_t* a, uint64_t* b) {
  uint32_t a_low, b_low, a_high, b_high;
  Deinterleave32(absl::Uint128Low64(n), &a_low, &b_low);
  Deinterleave32(absl::Uint128High64(n), &a_high, &b_high);
  *a = static_cast<uint64_t>(a_high) << 32 | a_low;
  *b = static_cast<uint64_t>(b_high) << 32 | b_low;
}

// A varint of up to 19 bytes (a valid 19th byte is 0 to 3); reads never
// reach `limit`.
const char* Parse128(const char* p, const char* limit, absl::uint128* n) {
  absl::uint128 value = 0;
  for (int i = 0; i < 19; ++i) {
    if (p >= limit) return nullptr;
    const uint8_t byte = static_cast<uint8_t>(*p++);
    // Eighteen groups of seven bits carry 126 of the 128, so two bits remain. The test also
    // refuses a 19th byte with its continuation bit set.
    if (i == 18) {
      if (byte > 3) return nullptr;
      value |= absl::uint128(byte) << (7 * i);
      *n = value;
      return p;
    }
    value |= absl::uint128(byte & 0x7F) << (7 * i);
    if (byte < 0x80) {
      *n = value;
      return p;
    }
  }
  return nullptr;
}

}  // namespace

void TwoValuesVarint::Encode32(std::string* s, uint32_t a, uint32_t b) {
  Varint::Append64(s, Interleave32(a, b));
}

void TwoValuesVarint::Encode64(std::string* s, uint64_t a, uint64_t b) {
  // With both high halves zero, Interleave64 would give the same number, so Decode64 reads this
  // shorter path's output too.
  if ((a >> 32) == 0 && (b >> 32) == 0) {
    Encode32(s, static_cast<uint32_t>(a), static_cast<uint32_t>(b));
    return;
  }
  absl::uint128 n = Interleave64(a, b);
  // For a = 2^32 and b = 0 only bit 64 is set: nine groups of zeros cover bits 0 to 62, and the
  // last byte is 2.
  while (n >= 0x80) {
    s->push_back(static_cast<char>((absl::Uint128Low64(n) & 0x7F) | 0x80));
    n >>= 7;
  }
  s->push_back(static_cast<char>(absl::Uint128Low64(n)));
}

const char* TwoValuesVarint::Decode32Slow(const char* p, uint32_t* a, uint32_t* b) {
  uint64_t n;
  const char* end = Varint::Parse64(p, &n);
  if (end != nullptr) Deinterleave32(n, a, b);
  return end;
}

const char* TwoValuesVarint::Decode32WithLimit(const char* p, const char* limit,
                                               uint32_t* a, uint32_t* b) {
  uint64_t n;
  const char* end = Varint::Parse64WithLimit(p, limit, &n);
  if (end != nullptr) Deinterleave32(n, a, b);
  return end;
}

const char* TwoValuesVarint::Decode64Slow(const char* p, uint64_t* a, uint64_t* b) {
  absl::uint128 n;
  // The caller guarantees a whole varint: at most 19 bytes are read.
  const char* end = Parse128(p, p + 19, &n);
  if (end != nullptr) Deinterleave64(n, a, b);
  return end;
}

const char* TwoValuesVarint::Decode64WithLimit(const char* p, const char* limit,
                                               uint64_t* a, uint64_t* b) {
  absl::uint128 n;
  const char* end = Parse128(p, limit, &n);
  if (end != nullptr) Deinterleave64(n, a, b);
  return end;
}

}  // namespace coding

void Varint::EncodeTwo32Values(std::string* s, uint32_t a, uint32_t b) {
  coding::TwoValuesVarint::Encode32(s, a, b);
}
const char* Varint::DecodeTwo32Values(const char* p, uint32_t* a, uint32_t* b) {
  return coding::TwoValuesVarint::Decode32(p, a, b);
}
const char* Varint::DecodeTwo32ValuesWithLimit(const char* p, const char* limit,
                                               uint32_t* a, uint32_t* b) {
  return coding::TwoValuesVarint::Decode32WithLimit(p, limit, a, b);
}

}  // namespace util
