/*
 * Checks the bit encoder and decoder against hand-computed bytes and against each other, then the
 * byte encoder's growth and limits, and the bit helpers at their edges. Written sees only stored
 * bytes, so a test has to flush first when it needs the last partial group.
 */
#include "util/coding/bitcoding.h"

#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "util/coding/bits.h"
#include "util/coding/coder.h"

namespace util {
namespace {

std::string Written(const BitEncoder& e) {
  return std::string(e.encoder().base(), e.encoder().length());
}

TEST(BitEncoderTest, GammaAndUnary) {
  BitEncoder e;
  e.PutGamma(1);
  e.PutGamma(2);
  e.PutGamma(5);
  EXPECT_EQ(e.Bits(), 9);
  e.Flush(false);
  // The codes 0, 100 and 11010 in stream order set bits 1, 4, 5 and 7 of the first byte, 0xB2; the
  // ninth bit is zero. The explicit length keeps the NUL in the expected string.
  EXPECT_EQ(Written(e), std::string("\xB2\x00", 2));

  BitEncoder ones;
  ones.PutBits(1, 3);
  ones.Flush(true);
  // The field gives 1, 0, 0 and five one-bits fill the byte: 0b11111001.
  EXPECT_EQ(Written(ones), "\xF9");

  BitEncoder unary;
  unary.PutUnary(70);
  // Of the 69 one-bits and the closing zero-bit, six bits stay in the accumulator, so Bits counts
  // them while Written does not.
  EXPECT_EQ(unary.encoder().length(), 8u);  // one full group of 64 one-bits
  EXPECT_EQ(unary.Bits(), 70);
  EXPECT_EQ(Written(unary), std::string(8, '\xFF'));

  EXPECT_EQ(BitEncoder::ReverseBits(3, 0b110), 0b011u);
  EXPECT_EQ(BitEncoder::ReverseBits(0, 5), 0u);
  char text[8];
  BitEncoder::UnparseLSBFirst(text, 0b1101, 5);
  EXPECT_STREQ(text, "10110");
}

TEST(BitDecoderTest, ReadsBack) {
  uint32_t v = 0;
  const char all_ones = '\xFF';
  BitDecoder ones(&all_ones, 1);
  // No zero-bit ends the unary part before the data runs out.
  EXPECT_FALSE(ones.GetGamma(&v));
  const char zero = 0;
  BitDecoder z(&zero, 1);
  // A leading zero-bit is a whole gamma code: k is 0 and no low bits follow.
  EXPECT_TRUE(z.GetGamma(&v));
  EXPECT_EQ(v, 1u);

  // Random fields, unary and gamma codes, read back in order.
  std::mt19937 rng(11);
  BitEncoder e;
  struct Item {
    int kind;
    uint64_t value;
    int bits;
  };
  std::vector<Item> items;
  for (int i = 0; i < 3000; ++i) {
    const int kind = static_cast<int>(rng() % 3);
    if (kind == 0) {
      const int bits = static_cast<int>(rng() % 65);
      const uint64_t value = (static_cast<uint64_t>(rng()) << 32 | rng()) &
                             (bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1);
      e.PutBitsInternal(value, bits);
      items.push_back({kind, value, bits});
    } else if (kind == 1) {
      const uint32_t n = 1 + rng() % 150;
      e.PutUnary(n);
      items.push_back({kind, n, 0});
    } else {
      // The random shift spreads the values over many magnitudes, to reach both the table and the
      // long path of PutGamma.
      const uint32_t g = 1 + (rng() >> (rng() % 32));
      e.PutGamma(g);
      items.push_back({kind, g, 0});
    }
  }
  e.Flush(false);
  const std::string bytes = Written(e);
  BitDecoder d(bytes.data(), bytes.size());
  for (const Item& item : items) {
    if (item.kind == 0) {
      uint64_t got;
      ASSERT_TRUE(d.GetBits(item.bits, &got));
      ASSERT_EQ(got, item.value);
    } else {
      uint32_t got;
      ASSERT_TRUE(item.kind == 1 ? d.GetUnary(&got) : d.GetGamma(&got));
      ASSERT_EQ(got, item.value);
    }
  }
}

TEST(EncoderTest, GrowsOrStops) {
  Encoder grow;
  grow.Ensure(3);
  grow.put8(1);
  grow.put8(2);
  grow.put8(3);
  grow.Ensure(100);
  EXPECT_GE(grow.avail(), 100u);
  EXPECT_EQ(std::string(grow.base(), grow.length()), "\x01\x02\x03");
  grow.RemoveLast(1);
  EXPECT_EQ(grow.length(), 2u);
  grow.Resize(1);
  EXPECT_EQ(grow.length(), 1u);
  // Resize only shortens: one byte is held, so a request for 5 fails the check.
  EXPECT_DEATH(grow.Resize(5), "length\\(\\) >= N");
  // A varint byte carries seven bits: 300 needs 9 bits, hence 2 bytes, and a full 64-bit value
  // needs 10.
  EXPECT_EQ(Encoder::varint32_length(300), 2);
  EXPECT_EQ(Encoder::varint64_length(uint64_t{1} << 63), 10);

  // Over a caller's array a bit encoder never writes past its end.
  char small[8];
  BitEncoder fixed(small, sizeof(small));
  fixed.PutBitsInternal(~uint64_t{0}, 64);
  // The first group filled the array exactly, so the second finds no room and must die.
  EXPECT_DEATH(fixed.PutBitsInternal(~uint64_t{0}, 64), "ensure_allowed\\(\\)");
}

TEST(BitsTest, Functions) {
  const unsigned char a[] = {0xFF, 0x0F, 0x00};
  const unsigned char b[] = {0x00, 0x0F, 0x01};
  EXPECT_EQ(Bits::Count(a, 3), 12);
  EXPECT_EQ(Bits::Difference(a, b, 3), 9);
  // The first byte alone differs in 8 bits, past the cap of 4, so the last byte's difference is
  // not counted.
  EXPECT_EQ(Bits::CappedDifference(a, b, 3, 4), 8);
  EXPECT_EQ(Bits::Log2Floor_Portable(0), -1);
  EXPECT_EQ(Bits::Log2Floor_Portable(1), 0);
  EXPECT_EQ(Bits::Log2Floor_Portable(0x80000000u), 31);
  EXPECT_EQ(Bits::Log2Ceiling(1), 0);
  EXPECT_EQ(Bits::Log2Ceiling(5), 3);
  EXPECT_EQ(Bits::Log2Ceiling(8), 3);
  EXPECT_EQ(Bits::Log2Ceiling(0), -1);
  EXPECT_EQ(Bits::Log2Ceiling64((uint64_t{1} << 40) + 1), 41);
  EXPECT_EQ(Bits::Log2Ceiling128(absl::MakeUint128(1, 0)), 64);
  EXPECT_EQ(Bits::Log2Ceiling128(absl::MakeUint128(1, 1)), 65);
  EXPECT_EQ(Bits::FindLSBSetNonZero_Portable(0x50), 4);
  EXPECT_EQ(Bits::CountLeadingZeros32_Portable(1), 31);
  EXPECT_EQ(Bits::CountLeadingZeros32_Portable(0), 32);
  EXPECT_EQ(Bits::CountLeadingZeros64_Portable(1), 63);
  EXPECT_EQ(Bits::CountLeadingZeros64_Portable(0), 64);
  EXPECT_EQ(Bits::ReverseBits32(1), 0x80000000u);
}

}  // namespace
}  // namespace util
