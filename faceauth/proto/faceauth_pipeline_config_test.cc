/*
 * Pins the byte layout of the generated configuration and pose messages by comparing serialised
 * strings with literals or sizes, and reads some of them back. The cases cover unset, default and
 * unknown values and the two-way mapping between enum names and numbers. Expected strings carry an
 * explicit length, because a zero byte would otherwise end the literal early.
 */
#include "faceauth/proto/faceauth_pipeline_config.pb.h"

#include <cstring>
#include <string>

#include "gtest/gtest.h"

namespace faceauth {
namespace {

TEST(FaceAuthPipelineConfigTest, ModelPathsOnlySerializeCompactly) {
  FaceAuthPipelineConfig config;
  config.mutable_model_config()->set_facessd_tflite_path(
      "/data/test/fssd_100_8bit_gray_4orient_rc1_v2.tflite");
  config.mutable_model_config()->set_facessd_anchor_path(
      "/data/test/fssd_anchors_v2.pb");
  const std::string wire = config.SerializeAsString();
  // The paths are 51 and 29 bytes long. Each gets a one-byte tag and a one-byte length, 53 + 31 =
  // 84, and the enclosing model_config adds two more: 86. The prefix below shows 84 as 0x54 and 51
  // as 0x33.
  ASSERT_EQ(wire.size(), 86u);
  EXPECT_EQ(wire.substr(0, 4), std::string("\x22\x54\x0a\x33", 4));

  FaceAuthPipelineConfig parsed;
  ASSERT_TRUE(parsed.ParseFromString(wire));
  EXPECT_FALSE(parsed.has_hw_offload());
  EXPECT_EQ(parsed.hw_offload(), DEFAULT_CPU);
  EXPECT_EQ(parsed.embedding_type(), INVALID);
  EXPECT_EQ(parsed.model_config().facessd_tflite_path(),
            config.model_config().facessd_tflite_path());
  EXPECT_EQ(parsed.model_config().facessd_anchor_path(),
            config.model_config().facessd_anchor_path());
}

TEST(FaceAuthPipelineConfigTest, PresentFieldsAreWrittenInFieldOrder) {
  FaceAuthPipelineConfig config;
  // The setters run for fields 4, 1, 2 and 3, so the expected bytes show sorting by number. In the
  // literal, the d starts a string of its own, because the hex escape before it would take it as
  // another digit.
  config.mutable_model_config()->set_facenet_tflite_path("n");
  config.set_embedding_type(INVALID);
  config.set_embedding_dir("d");
  config.set_hw_offload(DEFAULT_CPU);
  // A set field is written even when it holds its default.
  EXPECT_EQ(config.SerializeAsString(),
            std::string("\x08\x00\x12\x01"
                        "d\x18\x00\x22\x03\x1a\x01n",
                        12));
}

TEST(FaceAuthPipelineConfigTest, UnknownOffloadAndOpaqueOptionsSurvive) {
  // hw_offload 9 (no such value) in front of a model_config that carries
  // recognizer options of another component.
  const std::string model_config("\x0a\x01m\x32\x04\x08\x01\x10\x02", 9);
  // 0x22 0x09 is the tag and length of the nine bytes of model_config that follow, so the two
  // literals must change together.
  const std::string wire =
      std::string("\x08\x09\x22\x09", 4) + model_config;
  FaceAuthPipelineConfig config;
  ASSERT_TRUE(config.ParseFromString(wire));
  EXPECT_FALSE(config.has_hw_offload());
  EXPECT_EQ(config.hw_offload(), DEFAULT_CPU);
  EXPECT_EQ(config.model_config().recognizer_options(),
            std::string("\x08\x01\x10\x02", 4));
  // The kept number follows the known fields; the options come back byte for
  // byte.
  EXPECT_EQ(config.SerializeAsString(),
            std::string("\x22\x09", 2) + model_config +
                std::string("\x08\x09", 2));
  ModelConfig parsed_model;
  ASSERT_TRUE(parsed_model.ParseFromString(model_config));
  EXPECT_EQ(parsed_model.SerializeAsString(), model_config);
}

TEST(FacePoseTest, FloatsAreFixedWidth) {
  FacePose pose;
  pose.set_roll(1.0f);
  EXPECT_EQ(pose.SerializeAsString(), std::string("\x1d\x00\x00\x80\x3f", 5));
  // Each set float takes a tag byte and four value bytes, so three make 15; the pitch of 0.0
  // counts because it was set.
  pose.set_yaw(-2.5f);
  pose.set_pitch(0.0f);
  EXPECT_EQ(pose.SerializeAsString().size(), 15u);
}

TEST(FaceAuthEnumsTest, NamesAndValuesMapBothWays) {
  struct Case {
    HwOffload value;
    const char* name;
  };
  for (const Case& c : {Case{DEFAULT_CPU, "DEFAULT_CPU"},
                        Case{QUENBY_REFERENCE, "QUENBY_REFERENCE"},
                        Case{QUENBY, "QUENBY"}, Case{DRATHO, "DRATHO"},
                        Case{QUENBY_DRATHO, "QUENBY_DRATHO"},
                        Case{HEXAGON, "HEXAGON"}}) {
    EXPECT_EQ(HwOffload_Name(c.value), c.name);
    HwOffload parsed;
    ASSERT_TRUE(HwOffload_Parse(c.name, &parsed));
    EXPECT_EQ(parsed, c.value);
  }
  // The serialised config stores the number and not the name, so this value has to stay.
  EXPECT_EQ(static_cast<int>(HEXAGON), 5);
  EXPECT_EQ(EmbeddingType_Name(FACENET_3D), "FACENET_3D");
  EXPECT_EQ(EmbeddingStoreType_Name(BINFILE), "BINFILE");
  HwOffload unused;
  EXPECT_FALSE(HwOffload_Parse("GPU", &unused));
}

}  // namespace
}  // namespace faceauth
