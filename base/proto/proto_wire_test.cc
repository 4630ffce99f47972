/*
 * Checks the writers and ProtoField::DecodeFrom against byte strings worked out by hand. Each case
 * writes through an Output, whose span moves forward over its buffer, and compares the written
 * prefix and the space left. Buffers sized to the byte also pin what happens when a field does not
 * fit, and the last test runs the reader over one input that holds several fields in a row.
 */
#include "base/proto/proto_wire.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace base {
namespace proto_internal {
namespace {

// Takes ints so that values such as 0xFF need no cast in the braces, and keeps zero bytes, at
// which a C string would end.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// A buffer and the output span over it; Written() is what went in.
struct Output {
  // The 0xEE filler makes a byte that was skipped differ from a written zero.
  explicit Output(size_t n) : buffer(n, '\xEE'), out(&buffer[0], n) {}
  std::string Written() const { return buffer.substr(0, out.data() - buffer.data()); }
  // Must stay declared before `out`, which is initialised from its address. A copied Output would
  // still write into the buffer of the first.
  std::string buffer;
  absl::Span<char> out;
};

// A key is field << 3 | type, so field 1 as varint gives 0x08, and field 16 gives 128, which takes
// two bytes. 150 is 0x16 in its low seven bits plus the continuation bit, 0x96, then 0x01.
TEST(ProtoWireTest, Writers) {
  const std::string payload = "hello";
  const struct {
    const char* name;
    bool (*write)(absl::Span<char>*);
    std::string bytes;
  } kCases[] = {
      {"varint", [](absl::Span<char>* o) { return EncodeVarint(1, 150, o); },
       Bytes({0x08, 0x96, 0x01})},
      {"varint max",
       [](absl::Span<char>* o) { return EncodeVarint(16, ~uint64_t{0}, o); },
       Bytes({0x80, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
      {"64 bit",
       [](absl::Span<char>* o) { return Encode64Bit(2, 0x0102030405060708, o); },
       Bytes({0x11, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01})},
      {"32 bit", [](absl::Span<char>* o) { return Encode32Bit(3, 0xA1B2C3D4, o); },
       Bytes({0x1D, 0xD4, 0xC3, 0xB2, 0xA1})},
      {"bytes",
       [](absl::Span<char>* o) { return EncodeBytes(4, absl::MakeConstSpan("abc", 3), o); },
       Bytes({0x22, 0x03, 'a', 'b', 'c'})},
      {"empty bytes",
       [](absl::Span<char>* o) { return EncodeBytes(4, absl::Span<const char>(), o); },
       Bytes({0x22, 0x00})},
  };
  for (const auto& c : kCases) {
    Output o(32);
    EXPECT_TRUE(c.write(&o.out)) << c.name;
    EXPECT_EQ(o.Written(), c.bytes) << c.name;
    EXPECT_EQ(o.out.size(), 32 - c.bytes.size()) << c.name;
    // One byte short: nothing fits, and the output is exhausted.
    Output tight(c.bytes.size() - 1);
    EXPECT_FALSE(c.write(&tight.out)) << c.name;
    EXPECT_EQ(tight.out.size(), 0u) << c.name;
  }
  // Values at the edges of the varint width: 127 still takes one byte, 128 takes two and the
  // maximum takes ten. The subtracted 1 is the key of field 1.
  for (uint64_t v : {uint64_t{0}, uint64_t{127}, uint64_t{128}, ~uint64_t{0}}) {
    Output o(16);
    EncodeVarint(1, v, &o.out);
    EXPECT_EQ(VarintSize(v), o.Written().size() - 1);
  }
}

// The first write leaves 2 of 4 bytes and the second needs 5. The third needs just 2, yet must
// fail, so that no field can follow a lost one.
TEST(ProtoWireTest, FailedWriteIsSticky) {
  Output o(4);
  EXPECT_TRUE(EncodeVarint(1, 1, &o.out));
  EXPECT_FALSE(EncodeBytes(2, absl::MakeConstSpan("abc", 3), &o.out));
  EXPECT_EQ(o.out.size(), 0u);
  EXPECT_FALSE(EncodeVarint(1, 1, &o.out));  // would have fit before
  // Holds only if a failed write leaves the start of the span where it was.
  EXPECT_EQ(o.Written(), Bytes({0x08, 0x01}));
}

TEST(ProtoWireTest, BytesTruncate) {
  const std::string ten = "0123456789";
  // One byte of key and one of length leave 5 of the 7 for the payload.
  Output o(7);  // the key, then 6 bytes
  EXPECT_TRUE(EncodeBytesTruncate(1, absl::MakeConstSpan(ten), &o.out));
  EXPECT_EQ(o.Written(), Bytes({0x0A, 0x05}) + "01234");
  EXPECT_EQ(o.out.size(), 0u);

  // A 200-byte payload needs a 2-byte length; the cut length keeps that width.
  const std::string big(200, 'x');
  // 13 bytes less the key and two length bytes leave 10, written as 0x8A 0x00: 10 with the
  // continuation bit, then an empty high group.
  Output p(13);
  EXPECT_TRUE(EncodeBytesTruncate(1, absl::MakeConstSpan(big), &p.out));
  EXPECT_EQ(p.Written(), Bytes({0x0A, 0x8A, 0x00}) + std::string(10, 'x'));

  Output q(2);  // key and one of two length bytes
  EXPECT_FALSE(EncodeBytesTruncate(1, absl::MakeConstSpan(big), &q.out));
  EXPECT_EQ(q.out.size(), 0u);

  Output whole(16);
  EXPECT_TRUE(EncodeBytesTruncate(1, absl::MakeConstSpan("ab", 2), &whole.out));
  EXPECT_EQ(whole.Written(), Bytes({0x0A, 0x02, 'a', 'b'}));
}

TEST(ProtoWireTest, MessageStartAndLength) {
  Output o(2000);
  absl::Span<char> length = EncodeMessageStart(2, 1000, &o.out);
  // 1999 bytes remain after the key, so the limit of 1000 sets the width, and 1000 needs two
  // varint bytes.
  ASSERT_EQ(length.size(), 2u);
  // The reserved bytes already form a padded zero, so the field is readable before its length is
  // filled in.
  EXPECT_EQ(std::string(length.data(), 2), Bytes({0x80, 0x00}));
  EXPECT_TRUE(EncodeBytes(1, absl::MakeConstSpan("abc", 3), &o.out));
  EncodeMessageLength(length, &o.out);
  // Five bytes follow the length field, hence 0x85 0x00.
  EXPECT_EQ(o.Written(), Bytes({0x12, 0x85, 0x00, 0x0A, 0x03, 'a', 'b', 'c'}));

  // The width follows the space left when that is smaller.
  Output small(10);
  // Nine bytes remain after the key, and 9 fits a one-byte varint.
  EXPECT_EQ(EncodeMessageStart(2, 1000, &small.out).size(), 1u);

  Output none(1);
  EXPECT_TRUE(EncodeMessageStart(2, 10, &none.out).empty());
  EXPECT_EQ(none.out.size(), 0u);
  EncodeMessageLength(absl::Span<char>(), &none.out);  // no effect
}

TEST(ProtoWireTest, DecodeFrom) {
  const std::string wire = Bytes({0x08, 0x96, 0x01,                // 1: 150
                                  0x11, 1, 2, 3, 4, 5, 6, 7, 8,    // 2: fixed64
                                  0x1D, 0xD4, 0xC3, 0xB2, 0xA1,    // 3: fixed32
                                  0x22, 0x02, 'h', 'i',            // 4: "hi"
                                  0x2B,                            // 5: group start
                                  0x32, 0x09, 'a', 'b'});          // 6: 9 declared, 2 there
  absl::Span<const char> in(wire);
  struct Expected {
    uint64_t field;
    int32_t type;
    uint64_t value;
    std::string data;
  } expected[] = {
      {1, 0, 150, ""},
      {2, 1, 0x0807060504030201, ""},
      {3, 5, 0xA1B2C3D4, ""},
      {4, 2, 2, "hi"},
      {5, 3, 0, ""},
      {6, 2, 9, "ab"},
  };
  // Group start carries no value, and reading goes on after it. The last field keeps its declared
  // length 9 in `value` while `data` holds the two bytes present.
  for (const Expected& e : expected) {
    ProtoField f;
    ASSERT_TRUE(f.DecodeFrom(&in));
    EXPECT_EQ(f.field_number, e.field);
    EXPECT_EQ(f.wire_type, e.type);
    EXPECT_EQ(f.value, e.value);
    EXPECT_EQ(std::string(f.data.data(), f.data.size()), e.data);
  }
  ProtoField f;
  EXPECT_FALSE(f.DecodeFrom(&in));

  // Short fixed values and an overlong varint take what is there.
  const std::string short_fixed = Bytes({0x09, 0x01, 0x02});
  absl::Span<const char> s(short_fixed);
  ASSERT_TRUE(f.DecodeFrom(&s));
  // The six missing high bytes count as zero.
  EXPECT_EQ(f.value, 0x0201u);
  EXPECT_TRUE(s.empty());
  // The value is spread over 12 bytes, more than the ten a 64-bit number needs. The surplus is
  // consumed too, or the next read would start in the middle of it.
  const std::string overlong = Bytes({0x08, 0x81, 0x80, 0x80, 0x80, 0x80, 0x80,
                                      0x80, 0x80, 0x80, 0x80, 0x80, 0x00});
  absl::Span<const char> l(overlong);
  ASSERT_TRUE(f.DecodeFrom(&l));
  EXPECT_EQ(f.value, 1u);
  EXPECT_TRUE(l.empty());
}

}  // namespace
}  // namespace proto_internal
}  // namespace base
