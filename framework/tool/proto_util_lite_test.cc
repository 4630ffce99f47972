/*
 * Builds small messages byte by byte with the wire helpers and checks what the path-based reads,
 * edits and text conversions make of them. Most edit tests compare whole messages, because the
 * place and encoding of each field after an edit is part of the contract. Failure tests also
 * compare the message or output list with its state before the call. Status codes tell the
 * failures apart: argument errors and foreign wire types give kInvalidArgument, while range and
 * parse failures give kInternal.
 */
#include "framework/tool/proto_util_lite.h"

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "absl/status/status.h"
#include "framework/test_wire_bytes.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace tool {
namespace {

using ::ostrevin::testing::Bytes;
using ::ostrevin::testing::Hex;
using ::ostrevin::testing::Record;
using ::ostrevin::testing::Tag;
using ::ostrevin::testing::Varint;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using FDP = ::ostrevin::FieldDescriptorProto;
using Values = std::vector<std::string>;

// Field 1 "a", field 3 as a packed run of 10, 20, 30, field 2 = 7, then an
// unpacked field 3 = 40.
std::string MixedPackedMessage() {
  // Field 3 occurs on both sides of field 2 and in both encodings, so a read has to join them:
  // indexes 0 to 2 lie inside the packed run and index 3 is the single value 40.
  return Record(1, "a") + Record(3, Bytes({10, 20, 30})) + Tag(2, 0) +
         Varint(7) + Tag(3, 0) + Varint(40);
}

// An index counts elements, not tags. Field 3 has two tags here but four values, so length 4 from
// index 0 is exactly the whole field.
TEST(ProtoUtilLiteTest, PackedAndUnpackedOccurrencesReadAsOneList) {
  const std::string message = MixedPackedMessage();
  Values all;
  ASSERT_TRUE(ProtoUtilLite::GetFieldRange(message, {{3, 0}}, 4,
                                           FDP::TYPE_INT32, &all)
                  .ok());
  EXPECT_THAT(all, ElementsAre(Varint(10), Varint(20), Varint(30), Varint(40)));

  // Index 1 with length 2 starts and ends inside the packed run, so the run must be split into
  // elements before the range is cut.
  Values middle;
  ASSERT_TRUE(ProtoUtilLite::GetFieldRange(message, {{3, 1}}, 2,
                                           FDP::TYPE_INT32, &middle)
                  .ok());
  EXPECT_THAT(middle, ElementsAre(Varint(20), Varint(30)));
}

// The first edit replaces a range that spans the packed run and the single value. The new value
// gets its own tag, as values are written back unpacked whatever form they came in.
TEST(ProtoUtilLiteTest, ReplacedFieldMovesToTheEndUnpacked) {
  std::string message = MixedPackedMessage();
  ASSERT_TRUE(ProtoUtilLite::ReplaceFieldRange(&message, {{3, 0}}, 4,
                                               FDP::TYPE_INT32, {Varint(99)})
                  .ok());
  EXPECT_EQ(Hex(message), Hex(Record(1, "a") + Tag(2, 0) + Varint(7) +
                              Tag(3, 0) + Varint(99)));

  // Length 0 inserts before the index; no values deletes.
  ASSERT_TRUE(ProtoUtilLite::ReplaceFieldRange(&message, {{3, 0}}, 0,
                                               FDP::TYPE_INT32, {Varint(1)})
                  .ok());
  // Field 1 has one value, so deleting it removes the field altogether. The steps are 1 "a", 2 =
  // 7, 3 = 99, then 3 = 1 inserted before 99, then field 1 gone.
  ASSERT_TRUE(ProtoUtilLite::ReplaceFieldRange(&message, {{1, 0}}, 1,
                                               FDP::TYPE_STRING, {})
                  .ok());
  EXPECT_EQ(Hex(message), Hex(Tag(2, 0) + Varint(7) + Tag(3, 0) + Varint(1) +
                              Tag(3, 0) + Varint(99)));
}

// Field 4 starts with two values, so index 2 is the first free place and an insertion there is an
// append.
TEST(ProtoUtilLiteTest, InsertAtTheCountAppendsAndPastItFails) {
  std::string message = Record(4, "x") + Record(4, "y");
  ASSERT_TRUE(ProtoUtilLite::ReplaceFieldRange(&message, {{4, 2}}, 0,
                                               FDP::TYPE_STRING, {"z"})
                  .ok());
  EXPECT_EQ(message, Record(4, "x") + Record(4, "y") + Record(4, "z"));

  const std::string before = message;
  // The field now has three values. Index 3 would still append, but 4 would leave a gap and is
  // refused.
  absl::Status status = ProtoUtilLite::ReplaceFieldRange(
      &message, {{4, 4}}, 0, FDP::TYPE_STRING, {"w"});
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(status.message(), HasSubstr("index >= 0 && index <= v.size()"));
  EXPECT_EQ(message, before);

  // Index 2 is valid by itself, but two values from there would end at 4 with only three present.
  // The second bounds check catches this, hence the different condition text.
  status = ProtoUtilLite::ReplaceFieldRange(&message, {{4, 2}}, 2,
                                            FDP::TYPE_STRING, {});
  EXPECT_THAT(status.message(),
              HasSubstr("index + length >= 0 && index + length <= v.size()"));
  Values values;
  // A negative index fails the same check as one that is too large. The list stays empty because a
  // failed read adds nothing.
  status = ProtoUtilLite::GetFieldRange(message, {{4, -1}}, 1,
                                        FDP::TYPE_STRING, &values);
  EXPECT_THAT(status.message(), HasSubstr("index >= 0 && index <= v.size()"));
  EXPECT_TRUE(values.empty());
}

// The edit works from the inside out: the inner message is rebuilt first, then stored as the new
// value of field 1 in the outer one. Each level therefore moves its own edited field to the end.
TEST(ProtoUtilLiteTest, NestedEditMovesEachFieldOnThePathToTheEnd) {
  // outer: 1 = inner, 2 = 5 (written in a two-byte varint), 3 = "t"
  // inner: 7 = "p", 8 = "q", 9 = 1
  const std::string inner =
      Record(7, "p") + Record(8, "q") + Tag(9, 0) + Varint(1);
  // The bytes 0x85 0x00 also encode 5: the low seven bits of 0x85 are 5, its high bit announces
  // another byte, and that byte adds nothing.
  std::string message = Record(1, inner) + Tag(2, 0) + Bytes({0x85, 0x00}) +
                        Record(3, "t");
  ASSERT_TRUE(ProtoUtilLite::ReplaceFieldRange(&message, {{1, 0}, {7, 0}}, 1,
                                               FDP::TYPE_STRING, {"new"})
                  .ok());
  const std::string new_inner = Record(8, "q") + Tag(9, 0) + Varint(1) +
                                Record(7, "new");
  // The over-long varint of the unselected field 2 comes out in shortest
  // form.
  EXPECT_EQ(Hex(message), Hex(Tag(2, 0) + Varint(5) + Record(3, "t") +
                              Record(1, new_inner)));

  Values values;
  // Field 9 is no longer last in the inner message, but a path goes by field number and index, so
  // the reordering does not affect it.
  ASSERT_TRUE(ProtoUtilLite::GetFieldRange(message, {{1, 0}, {9, 0}}, 1,
                                           FDP::TYPE_BOOL, &values)
                  .ok());
  EXPECT_THAT(values, ElementsAre(Varint(1)));
}

// The pair {1, 1} asks for a second field 1 where there is only one. A pair before the last must
// name an existing value, so its bound is index < size. The last pair may equal the size, as that
// is where an insertion appends.
TEST(ProtoUtilLiteTest, MissingSubMessageFailsAndLeavesBytesUnchanged) {
  std::string message = Record(1, Record(2, "x")) + Record(3, "y");
  const std::string before = message;
  absl::Status status = ProtoUtilLite::ReplaceFieldRange(
      &message, {{1, 1}, {2, 0}}, 1, FDP::TYPE_STRING, {"z"});
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(status.message(), HasSubstr("index >= 0 && index < v.size()"));
  EXPECT_EQ(message, before);

  // A failure deep in the path also leaves the outer message alone.
  status = ProtoUtilLite::ReplaceFieldRange(&message, {{1, 0}, {2, 5}}, 0,
                                            FDP::TYPE_STRING, {"z"});
  // The outer pair is valid here and the failure comes one level down, where field 2 has one value
  // and index 5 is out of range. The outer bytes must not be replaced until the inner edit has
  // succeeded.
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(message, before);
}

// Each case selects field 5. Tags of other fields fail while being copied to the rest, and tags of
// field 5 fail while their value is read, which is why the expected conditions differ between out
// and &cos.
TEST(ProtoUtilLiteTest, MalformedMessagesAreRefused) {
  const struct {
    const char* name;
    std::string bytes;
    // Part of the failed check's text, expected in the status message. It ties a case to the check
    // meant to refuse it, so an unrelated failure does not pass.
    const char* condition;
    // With the default INT32, a length-delimited field 5 is read as a packed run. In the last case
    // the run claims one byte but its element 0x81 0x01 takes two, so 2 <= 1 fails. The end-group
    // case needs TYPE_INVALID: with a real type the tag would be refused earlier, as a foreign
    // wire type.
    FDP::Type type = FDP::TYPE_INT32;
  } kCases[] = {
      {"end group at top level", Tag(1, 4), "WireFormatLite::SkipField(in, tag, out)"},
      {"wire type 6", Tag(1, 6) + Varint(0), "WireFormatLite::SkipField(in, tag, out)"},
      {"wire type 7", Tag(1, 7) + Varint(0), "WireFormatLite::SkipField(in, tag, out)"},
      {"field number 0", Bytes({0x02, 0x00}), "WireFormatLite::SkipField(in, tag, out)"},
      {"truncated string", Record(1, "abc").substr(0, 3),
       "WireFormatLite::SkipField(in, tag, out)"},
      {"unterminated group", Tag(1, 3) + Tag(2, 0) + Varint(1),
       "WireFormatLite::SkipField(in, tag, out)"},
      {"truncated tag", Record(1, "a") + Bytes({0x80}), "truncated or unreadable tag"},
      {"zero tag", Record(1, "a") + Bytes({0x00}), "truncated or unreadable tag"},
      {"truncated selected value", Tag(5, 0) + Bytes({0xFF}),
       "WireFormatLite::SkipField(in, tag, &cos)"},
      {"selected end group", Tag(5, 4), "WireFormatLite::SkipField(in, tag, &cos)",
       FDP::TYPE_INVALID},
      {"truncated selected string", Tag(5, 2) + Varint(9) + "ab",
       "in->ReadString(result, length)", FDP::TYPE_STRING},
      {"truncated length", Tag(5, 2) + Bytes({0x80}),
       "in->ReadVarint32(&length)", FDP::TYPE_BYTES},
      {"truncated packed run", Tag(5, 2) + Varint(3) + Bytes({1, 2}),
       "WireFormatLite::SkipField(in, tag, &cos)"},
      {"packed element past its run", Tag(5, 2) + Varint(1) + Bytes({0x81, 0x01}),
       "(number.size())<=(data_size)"},
  };
  for (const auto& c : kCases) {
    Values values;
    // Length 0 at index 0 is in range even when the field has no values, so the error can only
    // come from parsing the bytes.
    absl::Status status = ProtoUtilLite::GetFieldRange(
        c.bytes, {{5, 0}}, 0, c.type, &values);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal) << c.name;
    EXPECT_THAT(status.message(), HasSubstr(c.condition)) << c.name;
    std::string message = c.bytes;
    // The inserted byte 0x01 is a complete varint and also a valid string payload, so the edit too
    // can fail only on the message.
    EXPECT_FALSE(ProtoUtilLite::ReplaceFieldRange(&message, {{5, 0}}, 0,
                                                  c.type, {"\x01"})
                     .ok())
        << c.name;
    EXPECT_EQ(message, c.bytes) << c.name;
  }
}

// A numeric field may also arrive length-delimited, as a packed run. Other mismatches between
// field type and wire type are refused, for reads and edits alike.
TEST(ProtoUtilLiteTest, OccurrenceOfAnotherWireTypeIsRefused) {
  // Four raw bytes under a varint tag would corrupt the message.
  std::string message = Tag(5, 5) + Bytes({0x80, 0x80, 0x80, 0x80});
  Values values;
  EXPECT_EQ(ProtoUtilLite::GetFieldRange(message, {{5, 0}}, 1,
                                         FDP::TYPE_INT32, &values)
                .code(),
            absl::StatusCode::kInvalidArgument);
  // A length-delimited occurrence of a group field is no packed run.
  EXPECT_EQ(ProtoUtilLite::ReplaceFieldRange(&message, {{5, 0}}, 0,
                                             FDP::TYPE_MESSAGE, {""})
                .code(),
            absl::StatusCode::kInvalidArgument);
  // The payload is a start and end tag, so it would look like a group if its bytes were taken as
  // elements. Groups cannot be packed, so the occurrence is refused.
  message = Record(5, Tag(1, 3) + Tag(1, 4));
  EXPECT_EQ(ProtoUtilLite::GetFieldRange(message, {{5, 0}}, 1,
                                         FDP::TYPE_GROUP, &values)
                .code(),
            absl::StatusCode::kInvalidArgument);
  EXPECT_TRUE(values.empty());
}

TEST(ProtoUtilLiteTest, GroupsAndFixedWidthValuesKeepTheirBytes) {
  // The end tag of field 2 belongs to the value but the start tag does not. Writing the start tag
  // followed by this value thus gives a complete group again.
  const std::string group_body = Tag(1, 0) + Varint(3) + Tag(2, 4);
  const std::string message = Tag(2, 3) + group_body + Tag(4, 1) +
                              std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) +
                              Tag(5, 5) + std::string("abcd");
  Values values;
  ASSERT_TRUE(ProtoUtilLite::GetFieldRange(message, {{2, 0}}, 1,
                                           FDP::TYPE_GROUP, &values)
                  .ok());
  EXPECT_THAT(values, ElementsAre(group_body));
  // GetFieldRange appends, so the group would otherwise still be in the list.
  values.clear();
  ASSERT_TRUE(ProtoUtilLite::GetFieldRange(message, {{5, 0}}, 1,
                                           FDP::TYPE_FIXED32, &values)
                  .ok());
  EXPECT_THAT(values, ElementsAre("abcd"));

  // Rewriting the group keeps it a well-formed group.
  std::string edited = message;
  // Deleting field 4 drops its tag and eight bytes. The group is now one of the other fields and
  // must be copied with both of its tags.
  ASSERT_TRUE(ProtoUtilLite::ReplaceFieldRange(&edited, {{4, 0}}, 1,
                                               FDP::TYPE_FIXED64, {})
                  .ok());
  EXPECT_EQ(Hex(edited), Hex(Tag(2, 3) + group_body + Tag(5, 5) + "abcd"));
}

// These arguments are refused before any bounds check on the values, which shows in the code:
// kInvalidArgument, not the kInternal of an index out of range.
TEST(ProtoUtilLiteTest, EmptyPathsNegativeLengthsAndBadFieldNumbersAreRefused) {
  std::string message = Record(1, "a");
  Values values;
  EXPECT_EQ(ProtoUtilLite::GetFieldRange(message, {}, 0, FDP::TYPE_STRING,
                                         &values)
                .code(),
            absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(ProtoUtilLite::ReplaceFieldRange(&message, {}, 0,
                                             FDP::TYPE_STRING, {"x"})
                .code(),
            absl::StatusCode::kInvalidArgument);
  // The field has one value, so index 1 is valid and 1 + -1 = 0 would pass the bounds checks too.
  // A negative length therefore needs a check of its own.
  EXPECT_EQ(ProtoUtilLite::ReplaceFieldRange(&message, {{1, 1}}, -1,
                                             FDP::TYPE_STRING, {"x"})
                .code(),
            absl::StatusCode::kInvalidArgument);
  // Zero and negative numbers lie below the valid range, and 1 << 29 is the first number above the
  // largest valid one, 2^29 - 1.
  for (int bad_number : {0, -3, 1 << 29}) {
    EXPECT_EQ(ProtoUtilLite::ReplaceFieldRange(&message, {{bad_number, 0}}, 0,
                                               FDP::TYPE_STRING, {"x"})
                  .code(),
              absl::StatusCode::kInvalidArgument)
        << bad_number;
  }
  // Paths deeper than any parsable message are refused before recursing.
  EXPECT_EQ(ProtoUtilLite::GetFieldRange(
                message, ProtoUtilLite::ProtoPath(101, {1, 0}), 0,
                FDP::TYPE_STRING, &values)
                .code(),
            absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(message, Record(1, "a"));
  EXPECT_TRUE(values.empty());
}

TEST(ProtoUtilLiteTest, FieldWithoutTypeIsReadAsFoundAndWrittenOnlySo) {
  // This type has no wire type, so the field is read by the wire types found in the message, and a
  // write can only reuse the one they share.
  const auto kInvalid = FDP::TYPE_INVALID;
  std::string message = Record(1, "a") + Tag(2, 0) + Varint(5) + Record(1, "b");
  Values values;
  ASSERT_TRUE(
      ProtoUtilLite::GetFieldRange(message, {{1, 0}}, 2, kInvalid, &values)
          .ok());
  EXPECT_THAT(values, ElementsAre("a", "b"));
  // The values came length-delimited, so they go back that way.
  ASSERT_TRUE(
      ProtoUtilLite::ReplaceFieldRange(&message, {{1, 1}}, 1, kInvalid, {"c"})
          .ok());
  EXPECT_EQ(message, Tag(2, 0) + Varint(5) + Record(1, "a") + Record(1, "c"));
  // A new field has no wire type to be written with.
  EXPECT_FALSE(
      ProtoUtilLite::ReplaceFieldRange(&message, {{3, 0}}, 0, kInvalid, {"c"})
          .ok());
  // Field 3 does not occur in the message, so there is no wire type to take over. The failed write
  // leaves the message as the edit before it made it.
  EXPECT_EQ(message, Tag(2, 0) + Varint(5) + Record(1, "a") + Record(1, "c"));
  // Deleting needs no tag.
  ASSERT_TRUE(
      ProtoUtilLite::ReplaceFieldRange(&message, {{1, 0}}, 2, kInvalid, {})
          .ok());
  EXPECT_EQ(message, Tag(2, 0) + Varint(5));
}

TEST(ProtoUtilLiteTest, SerializeByFieldType) {
  const struct {
    const char* text;
    FDP::Type type;
    // The expected encoding. A negative INT32 or ENUM is sign-extended to 64 bits: nine bytes
    // carry 63 bits and a tenth the last one. The SINT types use zigzag, so -1 becomes 1 and -2
    // becomes 3. For 300 = 2 * 128 + 44, the first byte is 44 with the high bit set, 0xAC, then 2.
    // Fixed-width values are little-endian, so 258 = 0x0102 starts with 0x02.
    std::string bytes;
  } kCases[] = {
      {"-1", FDP::TYPE_INT32, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0x01})},
      {"-1", FDP::TYPE_ENUM, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0x01})},
      {"-1", FDP::TYPE_SINT32, Bytes({0x01})},
      {"-2", FDP::TYPE_SINT64, Bytes({0x03})},
      {"300", FDP::TYPE_UINT32, Bytes({0xAC, 0x02})},
      {"18446744073709551615", FDP::TYPE_UINT64,
       Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
      {"true", FDP::TYPE_BOOL, Bytes({0x01})},
      {"yes", FDP::TYPE_BOOL, Bytes({0x01})},
      {"0", FDP::TYPE_BOOL, Bytes({0x00})},
      {"1.5", FDP::TYPE_DOUBLE, Bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
      {"1.5", FDP::TYPE_FLOAT, Bytes({0, 0, 0xC0, 0x3F})},
      {"258", FDP::TYPE_FIXED32, Bytes({0x02, 0x01, 0, 0})},
      {"-2", FDP::TYPE_SFIXED32, Bytes({0xFE, 0xFF, 0xFF, 0xFF})},
      {"1", FDP::TYPE_FIXED64, Bytes({1, 0, 0, 0, 0, 0, 0, 0})},
      {"-1", FDP::TYPE_SFIXED64,
       Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"any text", FDP::TYPE_STRING, "any text"},
      {"bytes", FDP::TYPE_BYTES, "bytes"},
  };
  for (const auto& c : kCases) {
    Values values;
    ASSERT_TRUE(ProtoUtilLite::Serialize({c.text}, c.type, &values).ok())
        << c.text << " " << c.type;
    EXPECT_THAT(values, ElementsAre(c.bytes)) << c.text << " " << c.type;

    // And back, where the text is the canonical one.
    Values texts;
    ASSERT_TRUE(ProtoUtilLite::Deserialize(values, c.type, &texts).ok());
    // Bool accepts several spellings but is written back as "1" or "0", so "true" and "yes" do not
    // survive the round trip.
    if (c.type != FDP::TYPE_BOOL) {
      EXPECT_THAT(texts, ElementsAre(c.text)) << c.type;
    }
  }
}

TEST(ProtoUtilLiteTest, SerializeFailures) {
  Values values;
  absl::Status status =
      ProtoUtilLite::Serialize({"1.5"}, FDP::TYPE_INT64, &values);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  // typeid names differ between compilers, so the expected message is put together here instead of
  // being spelled out.
  EXPECT_EQ(status.message(), std::string("Syntax error: \"1.5\" for type: ") +
                                  typeid(int64_t).name() + ".");

  // Values before the failing one stay.
  status = ProtoUtilLite::Serialize({"1", "-1", "2"}, FDP::TYPE_UINT32,
                                    &values);
  EXPECT_EQ(status.message(), std::string("Syntax error: \"-1\" for type: ") +
                                  typeid(uint32_t).name() + ".");
  // "1" was converted before "-1" failed, and "2" was not reached.
  EXPECT_THAT(values, ElementsAre(Varint(1)));

  // 4294967296 is 2^32, too large for 32 bits. It has to be refused, not cut down to its low bits,
  // which would give 0.
  EXPECT_FALSE(
      ProtoUtilLite::Serialize({"4294967296"}, FDP::TYPE_INT32, &values).ok());
  EXPECT_FALSE(ProtoUtilLite::Serialize({"maybe"}, FDP::TYPE_BOOL, &values).ok());

  status = ProtoUtilLite::Serialize({"x"}, FDP::TYPE_MESSAGE, &values);
  EXPECT_EQ(status.code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(status.message(), "SerializeValue cannot serialize a Message.");
  EXPECT_EQ(ProtoUtilLite::Serialize({"x"}, FDP::TYPE_GROUP, &values).message(),
            "SerializeValue cannot serialize a Message.");
  // 19 is the first value past the last field type, so it gets the message for unknown types and
  // not the one for messages and groups.
  status = ProtoUtilLite::Serialize({"x"}, static_cast<FDP::Type>(19), &values);
  EXPECT_EQ(status.message(), "SerializeValue unimplemented type.");
  // The list still held a value from the UINT32 call. Serialize clears it at the start, so it is
  // empty even after calls that fail at once.
  EXPECT_TRUE(values.empty());
}

TEST(ProtoUtilLiteTest, DeserializeReadsTheFrontAndReportsShortValues) {
  Values texts;
  // Bytes after the value are ignored; INT32 takes the low 32 bits.
  ASSERT_TRUE(ProtoUtilLite::Deserialize({Bytes({0x05, 0x99})},
                                         FDP::TYPE_INT32, &texts)
                  .ok());
  // 0x05 has no continuation bit, so the varint ends there and 0x99 is not looked at.
  EXPECT_THAT(texts, ElementsAre("5"));
  ASSERT_TRUE(ProtoUtilLite::Deserialize({Varint(1ull << 32 | 7)},
                                         FDP::TYPE_INT32, &texts)
                  .ok());
  // 2^32 + 7 keeps only its low 32 bits, 7. The earlier "5" is gone, so each call starts with an
  // empty text list.
  EXPECT_THAT(texts, ElementsAre("7"));
  ASSERT_TRUE(ProtoUtilLite::Deserialize({Varint(256)}, FDP::TYPE_BOOL, &texts)
                  .ok());
  // 256 has a zero low byte, so this fails if the varint is narrowed to one byte before it is
  // compared with zero.
  EXPECT_THAT(texts, ElementsAre("1"));

  // The first value has the four bytes that FIXED32 needs and gives "1". The second has three and
  // stops the conversion, with the first text kept.
  absl::Status status = ProtoUtilLite::Deserialize(
      {Bytes({1, 0, 0, 0}), Bytes({1, 2, 3})}, FDP::TYPE_FIXED32, &texts);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), std::string("Bad serialized value: ") +
                                  typeid(uint32_t).name() + ".");
  EXPECT_THAT(texts, ElementsAre("1"));

  // 0x80 announces another byte and none follows, so the varint is incomplete.
  EXPECT_EQ(ProtoUtilLite::Deserialize({Bytes({0x80})}, FDP::TYPE_SINT64,
                                       &texts)
                .message(),
            std::string("Bad serialized value: ") + typeid(int64_t).name() +
                ".");
  EXPECT_EQ(
      ProtoUtilLite::Deserialize({"x"}, FDP::TYPE_MESSAGE, &texts).message(),
      "DeserializeValue cannot deserialize a Message.");
}

// Six digits make the text of a floating-point value lossy: 1234567 rounds to 1.23457e+06, which
// reads back as 1234570. Integers keep all their digits.
TEST(ProtoUtilLiteTest, FormatValueUsesSixSignificantDigits) {
  EXPECT_EQ(FormatValue(1234567.0), "1.23457e+06");
  EXPECT_EQ(FormatValue(3.0), "3");
  EXPECT_EQ(FormatValue(0.1), "0.1");
  // As a double, 0.1f is about 0.100000001. Six digits hide the difference, so float and double
  // give the same text.
  EXPECT_EQ(FormatValue(0.1f), "0.1");
  EXPECT_EQ(FormatValue(true), "1");
  // The braces choose the 64-bit overload, and the number is too large for 32 bits, so narrowing
  // on the way would show.
  EXPECT_EQ(FormatValue(int64_t{-9000000000}), "-9000000000");
}

}  // namespace
}  // namespace tool
}  // namespace plenthar
