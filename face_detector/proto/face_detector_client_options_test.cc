/*
 * Pins down the defaults and the wire format of the detector options and anchor layers. The tests
 * parse hand-written bytes, read the fields through the generated accessors and then compare the
 * serialized bytes, so a change to a field number, type, default or packing makes them fail. Byte
 * strings are built with an explicit length, since a zero byte would otherwise end them early.
 */
#include "face_detector/proto/face_detector_client_options.pb.h"

#include <string>

#include "face_detector/proto/anchor.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace sorvenda {
namespace {

using ::testing::ElementsAre;

// An empty byte string is a valid message with no field set, so each getter falls back to its
// default.
TEST(FaceDetectorClientOptionsTest, EmptyOptionsReadTheDefaults) {
  FaceDetectorClientOptions options;
  ASSERT_TRUE(options.ParseFromString(""));
  EXPECT_EQ(options.model_file(), "");
  EXPECT_EQ(options.max_num_faces(), 100u);
  EXPECT_FLOAT_EQ(options.score_threshold(), 0.5f);
  EXPECT_FLOAT_EQ(options.iou_threshold(), 0.5f);
  EXPECT_EQ(options.min_face_size(), 10u);
  EXPECT_EQ(options.max_face_size(), 10000u);
  EXPECT_FLOAT_EQ(options.max_rotation_degrees(), 45.0f);
  EXPECT_EQ(options.model(), "");
  EXPECT_EQ(options.bounding_box_type(), FaceDetectorClientOptions::DEFAULT);
  EXPECT_FALSE(options.has_anchor_layers());
  EXPECT_EQ(options.anchor_file(), "");
  EXPECT_FALSE(options.extra_flag());
  EXPECT_EQ(options.class_name_size(), 0);
  EXPECT_EQ(options.face_landmark_type_size(), 0);
  EXPECT_FALSE(options.has_compute_settings());
  // One thread is the default, yet it counts as unset.
  EXPECT_EQ(options.num_threads(), 1);
  EXPECT_FALSE(options.has_num_threads());
}

// A parser takes a repeated enum in either form, while the writer has one fixed form. The varint
// 98 75 decodes as 0x18 + 0x75 * 128 = 24 + 14976 = 15000.
TEST(FaceDetectorClientOptionsTest, LandmarkTypesReadPackedAndWriteUnpacked) {
  // Field 14 unpacked (tag 0x70) and packed (tag 0x72): NOSE_TIP 9 and
  // LANDMARK_UNKNOWN 15000 (varint 98 75).
  const std::string unpacked("\x70\x09\x70\x98\x75", 5);
  const std::string packed("\x72\x03\x09\x98\x75", 5);
  for (const std::string& wire : {unpacked, packed}) {
    FaceDetectorClientOptions options;
    ASSERT_TRUE(options.ParseFromString(wire));
    EXPECT_THAT(options.face_landmark_type(),
                ElementsAre(Face::Landmark::NOSE_TIP,
                            Face::Landmark::LANDMARK_UNKNOWN));
    // Both inputs end in the same bytes, so the packed form is accepted but not written back.
    EXPECT_EQ(options.SerializeAsString(), unpacked);
  }
}

TEST(FaceDetectorClientOptionsTest, UnknownLandmarkTypeIsKeptAside) {
  // 7 is no landmark type: it goes to the unknown fields, 1 (RIGHT_EYE)
  // stays in the list.
  const std::string wire("\x70\x07\x70\x01", 4);
  FaceDetectorClientOptions options;
  ASSERT_TRUE(options.ParseFromString(wire));
  EXPECT_THAT(options.face_landmark_type(),
              ElementsAre(Face::Landmark::RIGHT_EYE));
  // Known fields are written first and unknown ones after them, so the two entries change places
  // compared with the input.
  EXPECT_EQ(options.SerializeAsString(), std::string("\x70\x01\x70\x07", 4));
}

// A tag is the field number times 8 plus the wire type. Field 16 gives 16 * 8 + 2 = 130, which no
// longer fits in the seven bits of one varint byte and becomes 82 01; field 17 gives 136, or 88
// 01.
TEST(FaceDetectorClientOptionsTest, ComputeSettingsUseATwoByteTag) {
  FaceDetectorClientOptions options;
  options.mutable_compute_settings()->set_preference(
      acceleration::LOW_LATENCY);
  options.set_num_threads(4);
  // Field 16, length 2, {preference 1}; then field 17 = 4.
  EXPECT_EQ(options.SerializeAsString(),
            std::string("\x82\x01\x02\x08\x01\x88\x01\x04", 8));
}

TEST(AnchorLayersTest, PackedFloatsParseAndWriteBackUnpacked) {
  // One layer: base_size packed {1.0, 2.0}, aspect_ratio unpacked {0.5},
  // stride_y 8, offset_x 4.
  const std::string layer(
      "\x0a\x08\x00\x00\x80\x3f\x00\x00\x00\x40"
      "\x15\x00\x00\x00\x3f"
      "\x18\x08"
      "\x30\x04",
      19);
  AnchorLayers layers;
  // The prefix wraps the layer as field 1 of the outer message, with 0x13 = 19 as its length; it
  // has to change along with the layer's bytes.
  ASSERT_TRUE(layers.ParseFromString(std::string("\x0a\x13", 2) + layer));
  ASSERT_EQ(layers.anchor_layer_size(), 1);
  const AnchorLayer& parsed = layers.anchor_layer(0);
  EXPECT_THAT(parsed.base_size(), ElementsAre(1.0f, 2.0f));
  EXPECT_THAT(parsed.aspect_ratio(), ElementsAre(0.5f));
  EXPECT_EQ(parsed.stride_y(), 8u);
  EXPECT_FALSE(parsed.has_stride_x());
  EXPECT_EQ(parsed.offset_x(), 4u);
  // The length stays 19: the packed floats took 2 + 8 bytes, and unpacked they take 2 * (1 + 4).
  EXPECT_EQ(parsed.SerializeAsString(),
            std::string("\x0d\x00\x00\x80\x3f\x0d\x00\x00\x00\x40"
                        "\x15\x00\x00\x00\x3f"
                        "\x18\x08"
                        "\x30\x04",
                        19));

  AnchorLayers empty;
  EXPECT_TRUE(empty.ParseFromString(""));
  EXPECT_EQ(empty.anchor_layer_size(), 0);
}

}  // namespace
}  // namespace sorvenda
