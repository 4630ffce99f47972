/*
 * Packs bit fields, unary and gamma codes into bytes through a 64-bit accumulator, and reads them
 * back the same way. Codes go through PutBitsInternal, which hands each full group to the byte
 * encoder; the remainder stays in memory until Flush. The reader refills its accumulator only once
 * it is empty. Both sides keep the bits above nbits_ zero, which the OR-ing in of new bits relies
 * on.
 */
#include "util/coding/bitcoding.h"

#include <algorithm>

#include "base/logging.h"
#include "util/coding/bits.h"

namespace util {

namespace {

// Entry v - 1: the gamma code of v in the low 24 bits, its length on top.
uint32_t kGammaTable[255];

// A shift by 64 is undefined, so full width returns v as it is.
uint64_t LowBits(uint64_t v, int n) {
  return n >= 64 ? v : (v & ((uint64_t{1} << n) - 1));
}

}  // namespace

void BitEncoder::Store(uint64_t group) {
  // Never past the end: an owned buffer grows, a caller's array stops.
  enc_.Ensure(8);
  enc_.put64(group);
}

void BitEncoder::PutBitsInternal(uint64_t value, int n) {
  if (n <= 0) return;
  value = LowBits(value, n);
  bits_ |= value << nbits_;
  if (nbits_ + n < 64) {
    nbits_ += n;
    return;
  }
  Store(bits_);
  const int used = 64 - nbits_;  // bits of value that went into the group
  // With 60 bits held and n 10, 4 bits filled the group and the other 6 start the next. An empty
  // accumulator gives used 64, a shift that would be undefined.
  bits_ = used >= 64 ? 0 : value >> used;
  nbits_ = n - used;
}

void BitEncoder::PutUnary(uint32_t n) {
  if (n == 0) return;
  uint32_t ones = n - 1;
  while (ones >= 64) {
    PutBitsInternal(~uint64_t{0}, 64);
    ones -= 64;
  }
  PutBitsInternal(LowBits(~uint64_t{0}, static_cast<int>(ones)), static_cast<int>(ones));
  PutBitsInternal(0, 1);
}

void BitEncoder::InternalPutGamma(uint32_t v) {
  const int k = Bits::Log2Floor_Portable(v);
  PutUnary(static_cast<uint32_t>(k + 1));
  PutBitsInternal(v - (uint32_t{1} << k), k);
}

void BitEncoder::PutGamma(uint32_t v) {
  // Entries are zero until Initialize fills them, so codes written earlier, like larger values,
  // take the long path. A built entry is nonzero even for 1, as its length sits on top; 5 gives
  // 0x0500000B.
  if (v >= 1 && v <= 255 && kGammaTable[v - 1] != 0) {
    const uint32_t entry = kGammaTable[v - 1];
    PutBitsInternal(entry & 0xFFFFFF, static_cast<int>(entry >> 24));
    return;
  }
  InternalPutGamma(v);
}

void BitEncoder::Flush(bool pad_with_ones) {
  const int pad = (8 - nbits_ % 8) % 8;
  if (pad_with_ones) {
    // Padding 57 to 63 bits with ones completes the group, which is stored at once and leaves the
    // loop below nothing to write. Zero padding leaves nbits_ at 64 and the loop writes all eight
    // bytes.
    PutBitsInternal((uint64_t{1} << pad) - 1, pad);
  } else {
    nbits_ += pad;
  }
  const int bytes = nbits_ / 8;
  enc_.Ensure(static_cast<size_t>(bytes));
  for (int i = 0; i < bytes; ++i) enc_.put8(static_cast<uint8_t>(bits_ >> (8 * i)));
  bits_ = 0;
  nbits_ = 0;
}

uint32_t BitEncoder::ReverseBits(int n, uint32_t v) {
  if (n <= 0) return 0;
  return Bits::ReverseBits32(v) >> (32 - n);
}

void BitEncoder::UnparseLSBFirst(char* buf, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) buf[i] = ((v >> i) & 1) ? '1' : '0';
  buf[n] = '\0';
}

void BitEncoder::Initialize() {
  for (uint32_t v = 1; v <= 255; ++v) {
    BitEncoder e;
    e.InternalPutGamma(v);
    const int64_t n = e.Bits();
    // A code here has at most 15 bits, so nothing has left the accumulator yet.
    const uint32_t value = static_cast<uint32_t>(e.bits_);
    CHECK((value & 0xffffff) == value);
    kGammaTable[v - 1] = value | static_cast<uint32_t>(n) << 24;
  }
  char buffer[2048];
  BitEncoder e(buffer, sizeof(buffer));
  for (uint32_t i = 1; i <= 255; ++i) e.PutGamma(i);
  e.Flush(false);
  BitDecoder bd(buffer, e.encoder().length());
  for (uint32_t i = 1; i <= 255; ++i) {
    uint32_t v = 0;
    CHECK(bd.GetGamma(&v));
    CHECK(v == i);
  }
}

namespace {
const bool kGammaTableReady = (BitEncoder::Initialize(), true);
}  // namespace

bool BitDecoder::Refill() {
  if (pos_ >= end_) return false;
  // Whole bytes of room in the accumulator.
  while (nbits_ <= 56 && pos_ < end_) {
    bits_ |= static_cast<uint64_t>(*pos_++) << nbits_;
    nbits_ += 8;
  }
  return true;
}

bool BitDecoder::GetBits(int n, uint64_t* value) {
  uint64_t result = 0;
  int have = 0;
  while (have < n) {
    // On failure the bits already taken are gone and value is untouched.
    if (nbits_ == 0 && !Refill()) return false;
    const int take = std::min(n - have, nbits_);
    result |= LowBits(bits_, take) << have;
    bits_ = take >= 64 ? 0 : bits_ >> take;
    nbits_ -= take;
    have += take;
  }
  *value = result;
  return true;
}

bool BitDecoder::GetUnary(uint32_t* n) {
  uint32_t count = 1;
  for (;;) {
    if (nbits_ == 0 && !Refill()) return false;
    // Ones at the bottom of the accumulator.
    const uint64_t zeros = ~bits_;
    const int ones = zeros == 0 ? 64 : __builtin_ctzll(zeros);
    // If the ones reach nbits_, the zero found is not a stream bit and the code goes on in the
    // next bytes.
    if (ones < nbits_) {
      count += static_cast<uint32_t>(ones);
      bits_ = ones + 1 >= 64 ? 0 : bits_ >> (ones + 1);
      nbits_ -= ones + 1;
      *n = count;
      return true;
    }
    count += static_cast<uint32_t>(nbits_);
    bits_ = 0;
    nbits_ = 0;
  }
}

bool BitDecoder::GetGamma(uint32_t* v) {
  uint32_t unary;
  if (!GetUnary(&unary)) return false;
  const uint32_t k = unary - 1;
  // The value must fit 32 bits, so k stops at 31.
  if (k > 31) return false;
  uint64_t low;
  if (!GetBits(static_cast<int>(k), &low)) return false;
  *v = (uint32_t{1} << k) + static_cast<uint32_t>(low);
  return true;
}

}  // namespace util
