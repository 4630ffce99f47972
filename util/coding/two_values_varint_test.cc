/*
 * Pins the exact bytes of chosen pairs, the refusal of overlong or cut-off input, and 5000 round
 * trips from a fixed seed. The pair functions of Varint run beside those of TwoValuesVarint to
 * show that both use one format. Forms without a limit get strings in which the varint ends, or is
 * refused, within the data.
 */
#include "util/coding/two_values_varint.h"

#include <random>
#include <string>

#include "gtest/gtest.h"
#include "util/coding/varint.h"

namespace util {
namespace coding {
namespace {

std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

TEST(TwoValuesVarintTest, Encodings) {
  const struct {
    uint32_t a, b;
    std::string bytes;
  } kCases[] = {
      {0, 0, Bytes({0x00})},
      {5, 3, Bytes({0x35})},
      {15, 7, Bytes({0x7F})},
      {0, 8, Bytes({0x80, 0x01})},
      {0xFFFFFFFF, 0xFFFFFFFF,
       Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
  };
  // One byte leaves b only three bits: 15 and 7 make 0x7F, but 0 and 8 make 0x80 and need a second
  // byte.
  for (const auto& c : kCases) {
    std::string s;
    TwoValuesVarint::Encode32(&s, c.a, c.b);
    EXPECT_EQ(s, c.bytes);
    uint32_t a = 0, b = 0;
    EXPECT_EQ(TwoValuesVarint::Decode32(s.data(), &a, &b), s.data() + s.size());
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    std::string old;
    Varint::EncodeTwo32Values(&old, c.a, c.b);
    EXPECT_EQ(old, s);
    EXPECT_EQ(Varint::DecodeTwo32Values(s.data(), &a, &b), s.data() + s.size());
  }
  std::string s;
  // Nibble 8 of the first value starts at bit 64. Nine groups cover bits 0 to 62, so the tenth
  // byte holds it as 2.
  TwoValuesVarint::Encode64(&s, uint64_t{1} << 32, 0);
  EXPECT_EQ(s, std::string(9, '\x80') + "\x02");
}

TEST(TwoValuesVarintTest, BadInputAndLimits) {
  // Nine groups carry 63 bits and leave one for the tenth byte, so 2 is the smallest value there
  // that overflows.
  const std::string bad = std::string(9, '\xFF') + "\x02";
  uint32_t a = 7, b = 7;
  EXPECT_EQ(TwoValuesVarint::Decode32(bad.data(), &a, &b), nullptr);
  EXPECT_EQ(a, 7u);
  EXPECT_EQ(Varint::DecodeTwo32ValuesWithLimit(bad.data(), bad.data() + bad.size(), &a, &b),
            nullptr);
  const std::string two = Bytes({0x80, 0x01});
  // The limit falls after a byte that announces another, so the parse fails; one byte more and it
  // ends exactly at the limit.
  EXPECT_EQ(TwoValuesVarint::Decode32WithLimit(two.data(), two.data() + 1, &a, &b), nullptr);
  EXPECT_EQ(TwoValuesVarint::Decode32WithLimit(two.data(), two.data() + 2, &a, &b),
            two.data() + 2);
  uint64_t a64 = 1, b64 = 1;
  EXPECT_EQ(TwoValuesVarint::Decode64WithLimit(two.data(), two.data() + 1, &a64, &b64),
            nullptr);
  // Eighteen groups leave two bits for the 19th byte: 4 overflows, while 3 below completes two
  // values of all ones.
  const std::string bad128 = std::string(18, '\xFF') + "\x04";
  EXPECT_EQ(TwoValuesVarint::Decode64(bad128.data(), &a64, &b64), nullptr);
  const std::string max128 = std::string(18, '\xFF') + "\x03";
  EXPECT_EQ(TwoValuesVarint::Decode64(max128.data(), &a64, &b64), max128.data() + 19);
  EXPECT_EQ(a64, ~uint64_t{0});
  EXPECT_EQ(b64, ~uint64_t{0});
}

TEST(TwoValuesVarintTest, RandomRoundTrips) {
  std::mt19937_64 rng(3);
  for (int i = 0; i < 5000; ++i) {
    const int shift_a = static_cast<int>(rng() % 64), shift_b = static_cast<int>(rng() % 64);
    // Random shifts vary the bit lengths, so both the 32-bit shortcut and the 128-bit path of
    // Encode64 are reached.
    const uint64_t a = rng() >> shift_a, b = rng() >> shift_b;
    std::string s;
    TwoValuesVarint::Encode64(&s, a, b);
    uint64_t x = 0, y = 0;
    ASSERT_EQ(TwoValuesVarint::Decode64WithLimit(s.data(), s.data() + s.size(), &x, &y),
              s.data() + s.size());
    ASSERT_EQ(x, a);
    ASSERT_EQ(y, b);
    s += std::string(19, '\0');  // room for the unchecked form
    ASSERT_NE(TwoValuesVarint::Decode64(s.data(), &x, &y), nullptr);
    ASSERT_EQ(x, a);
    std::string s32;
    TwoValuesVarint::Encode32(&s32, static_cast<uint32_t>(a), static_cast<uint32_t>(b));
    uint32_t p = 0, q = 0;
    ASSERT_EQ(TwoValuesVarint::Decode32WithLimit(s32.data(), s32.data() + s32.size(), &p, &q),
              s32.data() + s32.size());
    ASSERT_EQ(p, static_cast<uint32_t>(a));
    ASSERT_EQ(q, static_cast<uint32_t>(b));
  }
}

}  // namespace
}  // namespace coding
}  // namespace util
