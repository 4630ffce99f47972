/*
 * Holds the runner option messages to their wire format and to the description that
 * mirrowin::SupportedGraphOptions builds. Expected bytes are written out by hand, parsed, read
 * through accessors and serialized again, so a changed field number, type or default shows up as a
 * difference. The cases share no mutable state; they also cover lists in both encodings, an enum
 * number the schema lacks, and conversion between enum names and values.
 */
#include "graph_runner/mirrowin/graph_runner_options.pb.h"

#include <string>

#include "absl/strings/escaping.h"
#include "gmock/gmock.h"
#include "graph_runner/mirrowin/mirrowin.h"
#include "gtest/gtest.h"

namespace graph_runner {
namespace {

using ::testing::ElementsAre;

// The supported-graph description, byte for byte.
constexpr char kSupportedGraphHex[] =
    "0a240a200801100018800520e0032880"
    "0f320f0800120b2f6465762f76696465"
    "6f3248001000120a0a04080010001202"
    "494422100a0a44656d6f53747265616d"
    "100018002a124661636520547261636b"
    "6572204772617068";

TEST(SupportedGraphOptionsTest, SerializesToTheKnownBytes) {
  const std::string expected = absl::HexStringToBytes(kSupportedGraphHex);
  ASSERT_EQ(expected.size(), 88u);
  const Options options = mirrowin::SupportedGraphOptions();
  EXPECT_EQ(absl::BytesToHexString(options.SerializeAsString()),
            absl::BytesToHexString(expected));

  // Parsing the fixed bytes, not the freshly built options, checks the reading side independently
  // of the builder.
  Options parsed;
  ASSERT_TRUE(parsed.ParseFromString(expected));
  EXPECT_EQ(parsed.SerializeAsString(), expected);
  EXPECT_EQ(parsed.graph_name(), "Face Tracker Graph");
  EXPECT_EQ(parsed.termination_configs_size(), 0);
  const InputStreamConfig& stream = parsed.input_configs(0).input_streams(0);
  // Zeros were set, so they are present.
  EXPECT_TRUE(stream.has_format_type());
  EXPECT_TRUE(stream.has_stream_id());
  EXPECT_FALSE(stream.has_image_config());
  EXPECT_EQ(stream.cam_config().cam_id(), "/dev/video2");
  EXPECT_THAT(parsed.offload_configs(0).options().offload_types(),
              ElementsAre(OffloadOption::CPU));
  EXPECT_THAT(parsed.offload_configs(0).options().is_virtual(),
              ElementsAre(false));
  EXPECT_EQ(parsed.output_configs(0).stream_name(), "DemoStream");
}

TEST(GraphRunnerOptionsTest, UnsetFieldsReadTheirDefaults) {
  InputStreamConfig stream;
  EXPECT_EQ(stream.input_type(), InputStreamConfig::CAMERA);
  // An absent input_type does not read as 0: its default is CAMERA, whose number is 1.
  EXPECT_EQ(static_cast<int>(stream.input_type()), 1);
  EXPECT_EQ(stream.format_type(), InputStreamConfig::RGB);
  EXPECT_EQ(stream.cam_config().camera_type(),
            CameraConfig::DRIVER_VIEW_CAMERA);
  EXPECT_EQ(OutputConfig().packet_type(), SEMANTIC_DATA);
}

// The image_config literal is split before "a.p" because the hex escape \x03 would otherwise take
// the letter a as another digit.
TEST(GraphRunnerOptionsTest, RunnerOwnedMessagesTravelUnchanged) {
  // An input stream with an image file config {type PNG, some path} and a
  // video file config, then an Options carrying it and a termination config,
  // all in field-number order.
  const std::string image_config("\x08\x01\x12\x03"
                                 "a.p",
                                 7);
  // The explicit length keeps the trailing zero byte; without it the string would end after 08.
  const std::string video_config("\x08\x00", 2);
  // 18 10 is width 16; 3a 07 and 42 02 then head the two configs, giving 4 + 7 + 2 + 2 = 15 bytes.
  const std::string stream = std::string("\x18\x10\x3a\x07", 4) +
                             image_config + std::string("\x42\x02", 2) +
                             video_config;
  // One length byte is enough only below 128. Here the stream is 15 bytes and the input 17, so
  // much longer test data would need a multi-byte varint.
  const std::string input = std::string("\x0a", 1) +
                            std::string(1, static_cast<char>(stream.size())) +
                            stream;
  const std::string termination("\x08\x02\x10\x64", 4);
  const std::string wire = std::string("\x0a", 1) +
                           std::string(1, static_cast<char>(input.size())) +
                           input + std::string("\x1a\x04", 2) + termination +
                           std::string("\x2a\x01g", 3);

  Options options;
  ASSERT_TRUE(options.ParseFromString(wire));
  ASSERT_EQ(options.termination_configs_size(), 1);
  // The field is compared as a plain byte string, so the nested message comes back exactly as it
  // was sent, as do the two file configs below.
  EXPECT_EQ(options.termination_configs(0), termination);
  const InputStreamConfig& parsed =
      options.input_configs(0).input_streams(0);
  EXPECT_EQ(parsed.image_config(), image_config);
  EXPECT_EQ(parsed.video_config(), video_config);
  EXPECT_EQ(options.SerializeAsString(), wire);
}

TEST(GraphRunnerOptionsTest, OffloadListsReadPackedAndWriteUnpacked) {
  // offload_types {GPU, CV_ENGINE}, is_virtual {true, false}.
  const std::string unpacked("\x08\x01\x08\x03\x10\x01\x10\x00", 8);
  // Packed puts a whole list behind one tag and length: 0a 02 01 03 holds types 1 and 3, where the
  // unpacked form repeats tag 08 before each number.
  const std::string packed("\x0a\x02\x01\x03\x12\x02\x01\x00", 8);
  for (const std::string& wire : {unpacked, packed}) {
    OffloadOption option;
    ASSERT_TRUE(option.ParseFromString(wire));
    EXPECT_THAT(option.offload_types(),
                ElementsAre(OffloadOption::GPU, OffloadOption::CV_ENGINE));
    EXPECT_THAT(option.is_virtual(), ElementsAre(true, false));
    // Both inputs end in the unpacked form, so a packed message does not come back byte for byte.
    EXPECT_EQ(option.SerializeAsString(), unpacked);
  }
}

TEST(GraphRunnerOptionsTest, UnknownFormatNumberIsKeptAside) {
  const std::string wire("\x10\x07\x18\x80\x05", 5);  // format 7, width 640
  InputStreamConfig stream;
  ASSERT_TRUE(stream.ParseFromString(wire));
  // A number outside the enum goes to the unknown fields, so the field counts as unset and its
  // getter falls back to RGB.
  EXPECT_FALSE(stream.has_format_type());
  EXPECT_EQ(stream.format_type(), InputStreamConfig::RGB);
  EXPECT_EQ(stream.width(), 640);
  // Unknown fields are written after the known ones, so 10 07 moves behind the width, 18 80 05 (5
  // * 128 = 640). The value survives but the byte order changes.
  EXPECT_EQ(stream.SerializeAsString(),
            std::string("\x18\x80\x05\x10\x07", 5));
}

TEST(GraphRunnerOptionsTest, EnumerationNamesMapBothWays) {
  EXPECT_EQ(InputStreamConfig::InputType_Name(InputStreamConfig::VIDEO_FILE),
            "VIDEO_FILE");
  EXPECT_EQ(CameraConfig::CameraType_Name(CameraConfig::SURROUND_VIEW_CAMERA),
            "SURROUND_VIEW_CAMERA");
  EXPECT_EQ(PacketType_Name(PIXEL_ZERO_COPY_DATA), "PIXEL_ZERO_COPY_DATA");
  EXPECT_EQ(ImageFileConfig::ImageFileType_Name(ImageFileConfig::PNG), "PNG");
  EXPECT_EQ(VideoFileConfig::VideoFileType_Name(VideoFileConfig::MPEG),
            "MPEG");
  TerminationOption::TerminationType termination;
  ASSERT_TRUE(TerminationOption::TerminationType_Parse("MAX_RUN_TIME",
                                                       &termination));
  EXPECT_EQ(termination, TerminationOption::MAX_RUN_TIME);
  EXPECT_EQ(static_cast<int>(TerminationOption::EVENT), 3);
  OffloadOption::OffloadType offload;
  ASSERT_TRUE(OffloadOption::OffloadType_Parse("NEURAL_ENGINE", &offload));
  EXPECT_EQ(static_cast<int>(offload), 2);
  // A name outside the enum is reported only through the false result, so a caller must check it
  // before using the output variable.
  EXPECT_FALSE(OffloadOption::OffloadType_Parse("DSP", &offload));
}

}  // namespace
}  // namespace graph_runner
