/*
 * Pins the wire form of the Detection and LocationData messages byte by byte, and checks merging,
 * malformed input and the enum name helpers. Expected bytes are written as hex literals: Serialize
 * turns a message into a byte vector for comparison, and Wire turns literals into the string that
 * ParseFromString takes. Most parsing cases go through both, so they also fix what a parse
 * followed by a write gives back. The tests share no state.
 */
#include <string>
#include <vector>

#include "framework/formats/detection.pb.h"
#include "framework/formats/location_data.pb.h"
#include "framework/formats/locus.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace ostrevin {
namespace {

using Bytes = std::vector<unsigned char>;

// Bytes are unsigned because plain char may be signed, and then 0xFF would compare as -1 against
// the literals.
Bytes Serialize(const google::protobuf::MessageLite& message) {
  const std::string wire = message.SerializeAsString();
  return Bytes(wire.begin(), wire.end());
}

// Copies by iterator range, so zero bytes inside the data do not end the string early.
std::string Wire(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(DetectionTest, PackedFieldsOnTheWire) {
  Detection empty;
  EXPECT_EQ(empty.ByteSizeLong(), 0u);
  EXPECT_EQ(empty.SerializeAsString(), "");

  Detection minus_one;
  minus_one.add_label_id(-1);
  // A negative value is sign-extended to 64 bits, so -1 takes the full ten varint bytes, nine 0xFF
  // and a final 0x01. The tag 0x12 is field 2 with a length, and 0x0A is that length.
  EXPECT_EQ(Serialize(minus_one),
            (Bytes{0x12, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                   0xFF, 0x01}));

  Detection scores;
  scores.add_score(0.5f);
  scores.add_score(1.0f);
  // Floats are packed as little-endian fixed32: 0.5f is 0x3F000000 and 1.0f is 0x3F800000, which
  // makes 8 payload bytes after tag 0x1A (field 3 with a length).
  EXPECT_EQ(Serialize(scores), (Bytes{0x1A, 0x08, 0x00, 0x00, 0x00, 0x3F, 0x00,
                                      0x00, 0x80, 0x3F}));
}

TEST(DetectionTest, UnpackedInputIsAcceptedAndWrittenPacked) {
  // label_id 1 and 300 as separate varints (tag 16), then score 0.5 as a
  // single fixed32 (tag 29).
  const Bytes unpacked = {0x10, 0x01, 0x10, 0xAC, 0x02,
                          0x1D, 0x00, 0x00, 0x00, 0x3F};
  Detection detection;
  ASSERT_TRUE(detection.ParseFromString(Wire(unpacked)));
  EXPECT_THAT(detection.label_id(), ::testing::ElementsAre(1, 300));
  EXPECT_THAT(detection.score(), ::testing::ElementsAre(0.5f));
  // Both label ids now share one tag and a length of 3: 0x01 for 1, then 0xAC 0x02 for 300 (0x2C +
  // 2 * 128).
  EXPECT_EQ(Serialize(detection),
            (Bytes{0x12, 0x03, 0x01, 0xAC, 0x02, 0x1A, 0x04, 0x00, 0x00, 0x00,
                   0x3F}));
}

TEST(DetectionTest, FaceDetectionRoundTrips) {
  Detection detection;
  LocationData* location = detection.mutable_location_data();
  location->set_format(LocationData::RELATIVE_BOUNDING_BOX);
  auto* box = location->mutable_relative_bounding_box();
  box->set_xmin(0.25f);
  box->set_ymin(0.125f);
  box->set_width(0.5f);
  box->set_height(0.375f);
  // Keypoint i lies at (0.1 * i, 1 - 0.1 * i), so the last one, i = 5, should read back a y of
  // 0.5. The products are rounded, hence the float comparison below.
  for (int i = 0; i < 6; ++i) {
    auto* keypoint = location->add_relative_keypoints();
    keypoint->set_x(0.1f * i);
    keypoint->set_y(1.0f - 0.1f * i);
  }
  detection.set_track_id("7");
  detection.set_int64_field_10(-5);

  Detection parsed;
  ASSERT_TRUE(parsed.ParseFromString(detection.SerializeAsString()));
  EXPECT_EQ(parsed.SerializeAsString(), detection.SerializeAsString());
  EXPECT_EQ(parsed.location_data().format(),
            LocationData::RELATIVE_BOUNDING_BOX);
  EXPECT_FLOAT_EQ(parsed.location_data().relative_bounding_box().height(),
                  0.375f);
  // ASSERT stops the test here if the count is wrong, before element 5 is indexed.
  ASSERT_EQ(parsed.location_data().relative_keypoints_size(), 6);
  EXPECT_FLOAT_EQ(parsed.location_data().relative_keypoints(5).y(), 0.5f);
  EXPECT_FALSE(parsed.location_data().relative_keypoints(5).has_keypoint_label());
  EXPECT_EQ(parsed.int64_field_10(), -5);
  EXPECT_EQ(parsed.GetTypeName(), "ostrevin.Detection");
  EXPECT_EQ(parsed.location_data().GetTypeName(), "ostrevin.LocationData");
}

TEST(LocationDataTest, FormatPresenceAndUnknownValues) {
  LocationData absent;
  EXPECT_FALSE(absent.has_format());
  // An unset format reads as GLOBAL, so only has_format tells it apart from one set to GLOBAL.
  EXPECT_EQ(absent.format(), LocationData::GLOBAL);
  EXPECT_EQ(absent.SerializeAsString(), "");

  LocationData global;
  global.set_format(LocationData::GLOBAL);
  // Setting the default value explicitly still writes it: tag 0x08 (field 1, varint), then 0.
  EXPECT_EQ(Serialize(global), (Bytes{0x08, 0x00}));

  // Format 7 is no value of the enum: kept as an unknown field.
  LocationData unknown;
  ASSERT_TRUE(unknown.ParseFromString(Wire({0x08, 0x07})));
  EXPECT_FALSE(unknown.has_format());
  EXPECT_EQ(unknown.format(), LocationData::GLOBAL);
  EXPECT_EQ(Serialize(unknown), (Bytes{0x08, 0x07}));
}

TEST(LocationDataTest, UnknownAndOpaqueFieldsSurvive) {
  // bounding_box (field 2) with arbitrary content, an unknown field 9, and
  // two occurrences of mask (field 4).
  const Bytes input = {0x12, 0x04, 0x08, 0x05, 0x10, 0x06,  // bounding_box
                       0x48, 0x2A,                          // field 9 = 42
                       0x22, 0x02, 0x08, 0x01,              // mask
                       0x22, 0x03, 0x12, 0x01, 0x41};       // mask again
  LocationData location;
  ASSERT_TRUE(location.ParseFromString(Wire(input)));
  EXPECT_TRUE(location.has_bounding_box());
  // Fields in number order, the unknown field last, the two masks merged
  // into one payload.
  EXPECT_EQ(Serialize(location),
            (Bytes{0x12, 0x04, 0x08, 0x05, 0x10, 0x06,              //
                   0x22, 0x05, 0x08, 0x01, 0x12, 0x01, 0x41,  //
                   0x48, 0x2A}));

  // The same inside a Detection, with an associated detection.
  Detection detection;
  // Field 4 holds a location whose only content is unknown field 9 = 42, field 8 holds a detection
  // with the one-character string "x" in field 1, and 0x58 0x01 is field 11 = 1. All of it must
  // come back unchanged.
  ASSERT_TRUE(detection.ParseFromString(
      Wire({0x22, 0x02, 0x48, 0x2A, 0x42, 0x03, 0x0A, 0x01, 0x78, 0x58,
            0x01})));
  ASSERT_EQ(detection.associated_detections_size(), 1);
  EXPECT_EQ(Serialize(detection),
            (Bytes{0x22, 0x02, 0x48, 0x2A, 0x42, 0x03, 0x0A, 0x01, 0x78, 0x58,
                   0x01}));
}

TEST(DetectionTest, MergeAppendsRepeatedAndReplacesScalars) {
  Detection a;
  a.add_label("face");
  a.add_score(0.5f);
  a.set_feature_tag("a");
  Detection b;
  b.add_label("person");
  b.add_score(1.0f);
  b.set_feature_tag("b");
  b.mutable_location_data()->mutable_relative_bounding_box()->set_xmin(0.5f);
  // The target's own elements stay first in the repeated fields. The location data is absent in
  // the target, so the merge creates it.
  a.MergeFrom(b);
  EXPECT_THAT(a.label(), ::testing::ElementsAre("face", "person"));
  EXPECT_THAT(a.score(), ::testing::ElementsAre(0.5f, 1.0f));
  EXPECT_EQ(a.feature_tag(), "b");
  EXPECT_FLOAT_EQ(a.location_data().relative_bounding_box().xmin(), 0.5f);
  a.Clear();
  EXPECT_EQ(a.ByteSizeLong(), 0u);
}

TEST(DetectionTest, MalformedInputIsRejected) {
  Detection detection;
  // The length claims 5 bytes but only 1 follows.
  EXPECT_FALSE(detection.ParseFromString(Wire({0x12, 0x05, 0x01})));  // short
  // A varint may take at most ten bytes.
  EXPECT_FALSE(detection.ParseFromString(
      Wire({0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            0x01})));  // an eleven-byte varint
  // A fixed32 needs four bytes and only two follow its tag.
  EXPECT_FALSE(detection.ParseFromString(Wire({0x1D, 0x00, 0x00})));
}

TEST(EnumNamesTest, LocationFormatAndLocusType) {
  EXPECT_TRUE(LocationData_Format_IsValid(3));
  EXPECT_FALSE(LocationData_Format_IsValid(4));
  EXPECT_EQ(LocationData_Format_Name(LocationData::MASK), "MASK");
  EXPECT_EQ(LocationData_Format_Name(4), "");
  LocationData::Format format = LocationData::GLOBAL;
  EXPECT_TRUE(LocationData_Format_Parse("RELATIVE_BOUNDING_BOX", &format));
  EXPECT_EQ(format, LocationData::RELATIVE_BOUNDING_BOX);
  // Names are matched with case, and a failed parse leaves the output alone, so the value from the
  // previous parse must still be there.
  EXPECT_FALSE(LocationData_Format_Parse("mask", &format));
  EXPECT_EQ(format, LocationData::RELATIVE_BOUNDING_BOX);

  // Zero is not a Locus type, unlike the location format, where 0 is GLOBAL.
  EXPECT_FALSE(Locus_LocusType_IsValid(0));
  EXPECT_TRUE(Locus_LocusType_IsValid(4));
  EXPECT_EQ(Locus_LocusType_Name(0), "");
  EXPECT_EQ(Locus_LocusType_Name(Locus::VIDEO_TUBE), "VIDEO_TUBE");
  Locus::LocusType type = Locus::GLOBAL;
  EXPECT_TRUE(Locus_LocusType_Parse("REGION", &type));
  EXPECT_EQ(type, Locus::REGION);
}

}  // namespace
}  // namespace ostrevin
