/*
 * Checks the varint encoders and readers against hand-computed bytes, lengths and failure cases.
 * Values at the edges of the 7-bit groups go through encoding, length and parsing together, so a
 * disagreement between them shows up. The refused inputs are cut short, run too long or hold too
 * many bits in the last permitted byte, and are read forwards and backwards.
 */
#include "util/coding/varint.h"

#include <cstdint>
#include <string>

#include "gtest/gtest.h"

namespace util {
namespace {

// Encode32 returns the end pointer, so the string is built from a pointer range and keeps zero
// bytes.
std::string Enc32(uint32_t v) {
  char buf[Varint::kMax32];
  return std::string(buf, Varint::Encode32(buf, v));
}

std::string Enc64(uint64_t v) {
  char buf[Varint::kMax64];
  return std::string(buf, Varint::Encode64(buf, v));
}

TEST(VarintTest, Encode32LengthsAndRoundTrip) {
  struct Case {
    uint32_t value;
    int length;
  } cases[] = {
      {0, 1},        {127, 1},        {128, 2},        {(1u << 14) - 1, 2},
      {1u << 14, 3}, {(1u << 21) - 1, 3}, {1u << 21, 4}, {(1u << 28) - 1, 4},
      {1u << 28, 5}, {0xffffffffu, 5},
  };
  for (const Case& c : cases) {
    const std::string bytes = Enc32(c.value);
    EXPECT_EQ(static_cast<int>(bytes.size()), c.length) << c.value;
    EXPECT_EQ(Varint::Length32(c.value), c.length) << c.value;
    // Starts at 1 so that the case for value 0 fails unless Parse32 really stores its result.
    uint32_t back = 1;
    EXPECT_EQ(Varint::Parse32(bytes.data(), &back), bytes.data() + bytes.size());
    EXPECT_EQ(back, c.value);
  }
  EXPECT_EQ(Enc32(0), std::string(1, '\0'));
  // 300 is 2 * 128 + 44: the low group 44 goes first with bit 7 set, giving 0xac, and then 2.
  EXPECT_EQ(Enc32(300), "\xac\x02");
  EXPECT_EQ(Enc32(0xffffffffu), "\xff\xff\xff\xff\x0f");
}

TEST(VarintTest, Parse32RejectsOverlongFifthByte) {
  // Four bytes carry 28 bits, so the fifth may hold only 4: 0x10 would be bit 32, and 0x8f asks
  // for a sixth byte.
  for (const char* bytes : {"\xff\xff\xff\xff\x10", "\xff\xff\xff\xff\x8f"}) {
    uint32_t v = 7;
    EXPECT_EQ(Varint::Parse32(bytes, &v), nullptr);
    EXPECT_EQ(v, 7u);
  }
}

TEST(VarintTest, Parse32WithLimitNeverReadsPastTheEnd) {
  const std::string two = Enc32(300);
  uint32_t v = 0;
  EXPECT_EQ(Varint::Parse32WithLimit(two.data(), two.data() + 1, &v), nullptr);
  EXPECT_EQ(Varint::Parse32WithLimit(two.data(), two.data(), &v), nullptr);
  EXPECT_EQ(Varint::Parse32WithLimit(two.data(), two.data() + 2, &v),
            two.data() + 2);
  EXPECT_EQ(v, 300u);
  // All six bytes are within the limit, yet a 32-bit varint may not go on past its fifth.
  const std::string six = "\x80\x80\x80\x80\x80\x01";
  EXPECT_EQ(Varint::Parse32WithLimit(six.data(), six.data() + 6, &v), nullptr);
}

TEST(VarintTest, Encode64AndParse64) {
  const uint64_t values[] = {0, 1, 127, 128, (uint64_t{1} << 35) - 1,
                             uint64_t{1} << 35, uint64_t{1} << 63, ~uint64_t{0}};
  for (uint64_t value : values) {
    const std::string bytes = Enc64(value);
    EXPECT_EQ(static_cast<int>(bytes.size()), Varint::Length64(value)) << value;
    uint64_t back = 1;
    EXPECT_EQ(Varint::Parse64(bytes.data(), &back), bytes.data() + bytes.size());
    EXPECT_EQ(back, value);
  }
  // Nine groups cover bits 0 to 62, so bit 63 is alone in the tenth byte; the 0x02 below would be
  // bit 64.
  EXPECT_EQ(Enc64(uint64_t{1} << 63), std::string(9, '\x80') + "\x01");
  const std::string bad = std::string(9, '\xff') + "\x02";
  uint64_t v = 0;
  EXPECT_EQ(Varint::Parse64(bad.data(), &v), nullptr);

  const std::string two = Enc64(300);
  EXPECT_EQ(Varint::Parse64WithLimit(two.data(), two.data() + 1, &v), nullptr);
  EXPECT_EQ(Varint::Parse64WithLimit(two.data(), two.data() + 2, &v),
            two.data() + 2);
}

TEST(VarintTest, Append) {
  std::string s = "ab";
  Varint::Append32(&s, 5);
  EXPECT_EQ(s, "ab\x05");
  Varint::Append32(&s, 300);
  EXPECT_EQ(s, "ab\x05\xac\x02");
  Varint::Append64(&s, uint64_t{1} << 40);
  EXPECT_EQ(s.substr(5), Enc64(uint64_t{1} << 40));
}

TEST(VarintTest, SkipBackward) {
  // The clear bit 7 of 0x05 marks it as the end of an earlier varint, so the walk back stops at
  // index 1.
  const std::string three = "\x05\x80\x01";
  EXPECT_EQ(Varint::Skip32BackwardSlow(three.data() + 3, three.data()),
            three.data() + 1);
  const std::string six = "\x80\x80\x80\x80\x80\x01";
  EXPECT_EQ(Varint::Skip32BackwardSlow(six.data() + 6, six.data()), nullptr);
  const std::string five = "\x80\x80\x80\x80\x01";
  EXPECT_EQ(Varint::Skip32BackwardSlow(five.data() + 5, five.data()),
            five.data());
  EXPECT_EQ(Varint::Skip32BackwardSlow(three.data(), three.data()), nullptr);
  // Here the last byte before the position is 0x80, whose set bit 7 means that no varint ends
  // there.
  EXPECT_EQ(Varint::Skip32BackwardSlow(three.data() + 2, three.data()), nullptr);
  uint32_t v = 0;
  EXPECT_EQ(Varint::Parse32BackwardSlow(three.data() + 3, three.data(), &v),
            three.data() + 1);
  EXPECT_EQ(v, 128u);
  const std::string ten = std::string(9, '\x80') + "\x01";
  uint64_t v64 = 0;
  EXPECT_EQ(Varint::Parse64BackwardSlow(ten.data() + 10, ten.data(), &v64),
            ten.data());
  EXPECT_EQ(v64, uint64_t{1} << 63);

  // A full-length varint whose last byte carries too many bits is refused,
  // not reported as read with the value left untouched.
  const std::string wide32 = "\x80\x80\x80\x80\x10";
  v = 7;
  EXPECT_EQ(Varint::Parse32BackwardSlow(wide32.data() + 5, wide32.data(), &v),
            nullptr);
  EXPECT_EQ(v, 7u);
  const std::string wide64 = std::string(9, '\x80') + "\x02";
  v64 = 7;
  EXPECT_EQ(Varint::Parse64BackwardSlow(wide64.data() + 10, wide64.data(), &v64),
            nullptr);
  EXPECT_EQ(v64, 7u);
}

}  // namespace
}  // namespace util
