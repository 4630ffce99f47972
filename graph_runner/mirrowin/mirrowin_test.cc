/*
 * Checks the exported C functions against the state behind them: a call goes in through the C
 * interface, and the result is read back through the Mirrowin singleton, GetBaseDirectoryName or
 * the error queries. The singleton and the base directory last for the whole process, so tests
 * that run in the same process share them and put in place the values they compare against.
 * Whether a call creates the singleton can therefore only be seen in a new process, which the
 * death tests start. The last three tests feed the frame check and the two message builders
 * directly, with no graph running.
 */
#include "graph_runner/mirrowin/mirrowin.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "faceauth/proto/faceauth_pipeline_config.pb.h"
#include "framework/formats/detection.pb.h"
#include "framework/packet.h"
#include "graph_runner/mirrowin/face_output.pb.h"
#include "graph_runner/mirrowin/prebuilt_runner.h"
#include "gtest/gtest.h"

// These tests call the runner functions compiled into this test binary, so
// that the singleton can be inspected from inside.

extern "C" int PrebuiltRunnerCallsFromC(void);

namespace mirrowin {
namespace {

// Runs `calls` in a freshly started copy of this test program and reports
// whether the singleton existed afterwards through the exit code: 0 when it
// was never created, 1 when it was.
void ExpectSingletonCreated(const std::function<void()>& calls,
                            bool expect_created) {
  // The "threadsafe" style executes the binary again instead of only forking, so the child does
  // not inherit a singleton that an earlier test created in this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs only in the child, so nothing in `calls` touches the parent's state. The
  // child has to exit normally with the expected code; death by a signal matches neither
  // expectation.
  EXPECT_EXIT(
      {
        calls();
        std::exit(Mirrowin::GetInstanceIfCreated() == nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(expect_created ? 1 : 0), "");
}

// Results are ignored here, since only the existence of the singleton afterwards counts. All the
// calls share one child, so a single one that creates it fails the test.
TEST(MirrowinSingletonDeathTest, QueriesWithoutStateNeverCreateIt) {
  ExpectSingletonCreated(
      [] {
        PrebuiltTavelcorRunner_SetBaseDirectoryName("/models", 7);
        PrebuiltTavelcorRunner_GetVersion();
        PrebuiltTavelcorRunner_GetErrorCode();
        char buffer[16];
        size_t length = 0;
        PrebuiltTavelcorRunner_GetErrorMessage(buffer, sizeof(buffer),
                                               &length);
        PrebuiltTavelcorRunner_UpdateGraphConfig("x", 1);
        PrebuiltTavelcorRunner_SetInputStreamData(0, 1, "x", 1);
        PrebuiltTavelcorRunner_SetOutputPixelStreamCallback(nullptr);
        PrebuiltTavelcorRunner_StartGraphProfiling(1.0f, 1.0f);
        PrebuiltTavelcorRunner_StopGraphProfiling();
        PrebuiltTavelcorRunner_GetDebugInfo(nullptr, nullptr);
      },
      /*expect_created=*/false);
}

TEST(MirrowinSingletonDeathTest, GraphFunctionsCreateIt) {
  // Each entry gets a child process of its own. Run together, the first call to create the
  // singleton would hide a later one that does not.
  const std::vector<std::function<void()>> fetchers = {
      [] {
        const uint8_t* data;
        size_t size;
        PrebuiltTavelcorRunner_GetSupportedGraphConfigs(&data, &size);
      },
      [] {
        // One byte is enough: a 1 x 1 frame in format 2 has a single row of one byte.
        const uint8_t pixel = 0;
        PrebuiltTavelcorRunner_SetInputStreamPixelData(0, 1, &pixel, 1, 1, 1,
                                                       2);
      },
      [] { PrebuiltTavelcorRunner_SetOutputStreamCallback(nullptr); },
      [] { PrebuiltTavelcorRunner_SetGraphTerminationCallback(nullptr); },
      [] { PrebuiltTavelcorRunner_StartGraphExecution(nullptr); },
      [] { PrebuiltTavelcorRunner_StopGraphExecution(false); },
      [] { PrebuiltTavelcorRunner_ResetGraph(); },
  };
  for (size_t i = 0; i < fetchers.size(); ++i) {
    // The index is the only thing that tells the lambdas apart in a failure message.
    SCOPED_TRACE(i);
    ExpectSingletonCreated(fetchers[i], /*expect_created=*/true);
  }
}

TEST(MirrowinTest, HeaderServesCRunners) {
  EXPECT_EQ(PrebuiltRunnerCallsFromC(), 0);
}

// The second text replaces the first. It is 24 characters long, so the three queries below offer
// 23 bytes, none and 26.
TEST(MirrowinTest, RecordedFailureIsWhatTheErrorQueriesReport) {
  Mirrowin* mirrowin = Mirrowin::GetInstance();
  mirrowin->RecordFailure("INTERNAL: first");
  mirrowin->RecordFailure("INTERNAL: second failure");
  const std::string expected = "INTERNAL: second failure";

  EXPECT_EQ(PrebuiltTavelcorRunner_GetErrorCode(), 1);
  size_t length = 0;
  // Too small: the buffer is left alone, the length still comes back.
  std::string buffer(expected.size() - 1, '#');
  EXPECT_EQ(PrebuiltTavelcorRunner_GetErrorMessage(&buffer[0], buffer.size(),
                                                   &length),
            0);
  EXPECT_EQ(length, expected.size());
  EXPECT_EQ(buffer, std::string(expected.size() - 1, '#'));
  // Only the length asked for.
  length = 0;
  // A null buffer is accepted because its size is given as 0; with a size of 16 the same null
  // pointer is refused in the next test.
  EXPECT_EQ(PrebuiltTavelcorRunner_GetErrorMessage(nullptr, 0, &length), 0);
  EXPECT_EQ(length, expected.size());
  // Large enough: the text without a terminating zero.
  buffer.assign(expected.size() + 2, '#');
  EXPECT_EQ(PrebuiltTavelcorRunner_GetErrorMessage(&buffer[0], buffer.size(),
                                                   &length),
            0);
  // The two trailing '#' show that nothing is written past the 24 characters, not even a zero.
  EXPECT_EQ(buffer, expected + "##");
}

TEST(MirrowinTest, NullPointersFromTheRunnerAreRefusedUntouched) {
  ASSERT_EQ(PrebuiltTavelcorRunner_SetBaseDirectoryName("/keep", 5), 0);
  // Null is refused only together with a non-zero length, and the directory set before stays in
  // force. Null with length 0 is a valid way to clear it.
  EXPECT_EQ(PrebuiltTavelcorRunner_SetBaseDirectoryName(nullptr, 3), 1);
  EXPECT_EQ(GetBaseDirectoryName(), "/keep");

  char buffer[16] = "untouched";
  // 77 is a marker value: finding it again shows that a refused call wrote nothing through the
  // pointer that was valid.
  size_t length = 77;
  EXPECT_EQ(PrebuiltTavelcorRunner_GetErrorMessage(buffer, sizeof(buffer),
                                                   nullptr),
            1);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(PrebuiltTavelcorRunner_GetErrorMessage(nullptr, 16, &length), 1);
  EXPECT_EQ(length, 77u);

  const uint8_t* data = nullptr;
  size_t size = 77;
  EXPECT_EQ(PrebuiltTavelcorRunner_GetSupportedGraphConfigs(nullptr, &size),
            1);
  EXPECT_EQ(size, 77u);
  EXPECT_EQ(PrebuiltTavelcorRunner_GetSupportedGraphConfigs(&data, nullptr),
            1);
  EXPECT_EQ(data, nullptr);
}

TEST(MirrowinTest, BaseDirectoryTakesExactlyTheGivenBytes) {
  ASSERT_EQ(PrebuiltTavelcorRunner_SetBaseDirectoryName("/a\0b/tail", 4), 0);
  // The length is passed explicitly because a string built from the bare literal would stop at the
  // embedded zero and hold just "/a".
  EXPECT_EQ(GetBaseDirectoryName(), std::string("/a\0b", 4));
  ASSERT_EQ(PrebuiltTavelcorRunner_SetBaseDirectoryName(nullptr, 0), 0);
  EXPECT_EQ(GetBaseDirectoryName(), "");
}

TEST(MirrowinTest, CallbacksAreStoredNullIncluded) {
  // The lambdas must stay without captures, since only then do they convert to the plain function
  // pointers the C interface takes.
  auto output = [](void*, int32_t, int64_t, const uint8_t*, size_t) {};
  auto termination = [](void*, const uint8_t*, size_t) {};
  Mirrowin* mirrowin = Mirrowin::GetInstance();
  ASSERT_EQ(PrebuiltTavelcorRunner_SetOutputStreamCallback(output), 0);
  ASSERT_EQ(PrebuiltTavelcorRunner_SetGraphTerminationCallback(termination),
            0);
  EXPECT_EQ(mirrowin->output_stream_callback(),
            static_cast<Mirrowin::OutputStreamCallback>(output));
  EXPECT_EQ(mirrowin->termination_callback(),
            static_cast<Mirrowin::TerminationCallback>(termination));
  // Null replaces the stored callback instead of being refused. This also leaves the shared
  // singleton without an output callback for the tests that follow.
  ASSERT_EQ(PrebuiltTavelcorRunner_SetOutputStreamCallback(nullptr), 0);
  EXPECT_EQ(mirrowin->output_stream_callback(), nullptr);
}

TEST(MirrowinTest, WithoutAGraphStartFailsVisiblyAndTheRestDoesNothing) {
  Mirrowin* mirrowin = Mirrowin::GetInstance();
  // Recording a failure replaces the text, so as long as "marker" is still there, no call in
  // between has recorded one.
  mirrowin->RecordFailure("marker");
  // Four bytes hold a 2 x 2 grey frame with step 2. The frame is within the accepted range, so the
  // refusal comes from the absent graph and not from the size check.
  const uint8_t frame[4] = {1, 2, 3, 4};
  // Refused frames are not failures to record.
  EXPECT_EQ(PrebuiltTavelcorRunner_SetInputStreamPixelData(0, 1, frame, 2, 2,
                                                           2, 2),
            1);
  EXPECT_EQ(mirrowin->error_message(), "marker");
  EXPECT_EQ(PrebuiltTavelcorRunner_StopGraphExecution(true), 0);
  EXPECT_EQ(PrebuiltTavelcorRunner_StopGraphExecution(false), 0);
  EXPECT_EQ(PrebuiltTavelcorRunner_ResetGraph(), 0);
  EXPECT_EQ(mirrowin->error_message(), "marker");

  int cookie = 0;
  EXPECT_EQ(PrebuiltTavelcorRunner_StartGraphExecution(&cookie), 1);
  EXPECT_TRUE(mirrowin->has_error());
  EXPECT_NE(mirrowin->error_message(), "marker");
  // A failed start leaves no started mark, so the next one tries again, and
  // no graph that would take frames without ever running.
  EXPECT_EQ(mirrowin->cookie(), nullptr);
  // The same non-null cookie must give 1 again; 3 would mean that the failed start had been
  // remembered as a success.
  EXPECT_EQ(PrebuiltTavelcorRunner_StartGraphExecution(&cookie), 1);
  // Timestamp 2 is later than the 1 used above, so the order of timestamps cannot be the reason
  // for this refusal.
  EXPECT_EQ(PrebuiltTavelcorRunner_SetInputStreamPixelData(0, 2, frame, 2, 2,
                                                           2, 2),
            1);
}

TEST(CheckFrameRangeTest, SidesAndPaddedAreaAreBounded) {
  struct Case {
    int32_t width, height, step, format;
    bool taken;
  };
  // The area counts after rounding up: 7680 x 4320 becomes 7680 x 4352 = 33423360 and fits, while
  // 8065 x 4096 becomes 8192 x 4096, exactly the limit. The span is height - 1 steps plus one
  // packed row: 2 x 1073741815 + 16 = 2147483646 fits in 2147483647, and one more byte of step
  // gives 2147483648, which does not.
  const Case cases[] = {
      {1, 1, 0, 2, true},
      {8192, 1, 0, 1, true},
      {1, 8192, 0, 2, true},
      {8193, 1, 0, 2, false},
      {1, 8193, 0, 2, false},
      {0, 10, 0, 2, false},
      {10, -3, 0, 2, false},
      // Padded to 128-pixel blocks: 8192 x 4096 is the largest area.
      {8192, 4096, 0, 2, true},
      {7680, 4320, 0, 1, true},
      {8192, 4097, 0, 2, false},
      {8065, 4096, 0, 2, true},
      {8192, 8192, 0, 2, false},
      // The rows the step spans.
      {16, 3, 1073741815, 2, true},
      {16, 3, 1073741816, 2, false},
      {8192, 8, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " step "
                                    << c.step);
    const absl::Status status =
        CheckFrameRange(c.width, c.height, c.step, c.format);
    EXPECT_EQ(status.ok(), c.taken) << status;
    if (!c.taken) {
      EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    }
  }
  // Padded to 128 x 1000064 this frame is over the area limit as well, so the text also fixes that
  // the side limit is the one reported.
  EXPECT_EQ(CheckFrameRange(1, 1000000, 0, 2).ToString(),
            "INVALID_ARGUMENT: Frame of 1x1000000 pixels (step 0, format 2) "
            "refused: each side must be from 1 to 8192 pixels");
  // 4097 rounds up to 4224, and 8192 x 4224 gives the 34603008 in the text.
  EXPECT_EQ(CheckFrameRange(8192, 4097, 0, 2).ToString(),
            "INVALID_ARGUMENT: Frame of 8192x4097 pixels (step 0, format 2) "
            "refused: with each side rounded up to whole 128-pixel blocks it "
            "covers 34603008 pixels, more than 33554432");
}

TEST(PipelineConfigBytesTest, ModelPathsUnderTheBaseDirectory) {
  struct Case {
    std::string base;
    std::string model, anchors;
  };
  // An empty base falls back to /data/test; any other base is put in front with one slash added.
  const Case cases[] = {
      {"", "/data/test/fssd_100_8bit_gray_4orient_rc1_v2.tflite",
       "/data/test/fssd_anchors_v2.pb"},
      {"/models", "/models/fssd_100_8bit_gray_4orient_rc1_v2.tflite",
       "/models/fssd_anchors_v2.pb"},
      // Plain concatenation: a trailing slash is doubled.
      {"rel/", "rel//fssd_100_8bit_gray_4orient_rc1_v2.tflite",
       "rel//fssd_anchors_v2.pb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    const std::string bytes = PipelineConfigBytes(c.base);
    faceauth::FaceAuthPipelineConfig config;
    ASSERT_TRUE(config.ParseFromString(bytes));
    EXPECT_FALSE(config.has_hw_offload());
    // The field is absent, so the getter returns the default declared in the proto; the config
    // relies on that default instead of writing it.
    EXPECT_EQ(config.hw_offload(), faceauth::DEFAULT_CPU);
    EXPECT_FALSE(config.has_embedding_dir());
    EXPECT_FALSE(config.has_embedding_type());
    faceauth::ModelConfig expected;
    expected.set_facessd_tflite_path(c.model);
    expected.set_facessd_anchor_path(c.anchors);
    // Comparing the serialized form also catches any additional field set in the model config,
    // which comparing the two paths would miss.
    EXPECT_EQ(config.model_config().SerializeAsString(),
              expected.SerializeAsString());
  }
  // The paths take 51 and 29 bytes, each with 2 bytes of tag and length, and the enclosing message
  // adds 2 more: 53 + 31 + 2 = 86.
  EXPECT_EQ(PipelineConfigBytes("").size(), 86u);
}

TEST(FaceOutputBytesTest, RelativeBoxScaledTo640By480) {
  struct Case {
    float xmin, ymin, width, height;
    int32_t left, top, box_width, box_height;
  };
  // For example 0.999 x 640 = 639.36 gives 639. Nothing is clamped to the frame: that box keeps
  // its width of 640, and a top of -1.7 becomes -1, where rounding down would give -2.
  const Case cases[] = {
      {0.25f, 0.25f, 0.5f, 0.5f, 160, 120, 320, 240},
      {0.999f, 0.0f, 1.0f, 1.0f, 639, 0, 640, 480},
      // Truncation toward zero.
      {-0.6f / 640, -1.7f / 480, 0.0f, 0.0f, 0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    ostrevin::Detection detection;
    auto* box =
        detection.mutable_location_data()->mutable_relative_bounding_box();
    box->set_xmin(c.xmin);
    box->set_ymin(c.ymin);
    box->set_width(c.width);
    box->set_height(c.height);
    graph_runner::face::FaceOutput output;
    ASSERT_TRUE(output.ParseFromString(
        FaceOutputBytes(plenthar::MakePacket<ostrevin::Detection>(detection))));
    EXPECT_EQ(output.box().left(), c.left);
    EXPECT_EQ(output.box().top(), c.top);
    EXPECT_EQ(output.box().width(), c.box_width);
    EXPECT_EQ(output.box().height(), c.box_height);
    // Presence is checked, not the value: both angles have to be written out even when they are
    // zero.
    EXPECT_TRUE(output.pose().has_first_angle());
    EXPECT_TRUE(output.pose().has_second_angle());
  }

  ostrevin::Detection centred;
  auto* box = centred.mutable_location_data()->mutable_relative_bounding_box();
  box->set_xmin(0.25f);
  box->set_ymin(0.25f);
  box->set_width(0.5f);
  box->set_height(0.5f);
  // The exact bytes are pinned because parsing with the same generated class, as above, would not
  // notice a changed field number.
  const unsigned char expected[] = {
      0x0a, 0x0b, 0x08, 0xa0, 0x01, 0x10, 0x78, 0x18, 0xc0, 0x02, 0x20, 0xf0,
      0x01, 0x12, 0x0a, 0x0d, 0x00, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00,
      0x00};
  // The array contains zero bytes, so the string needs the explicit size.
  EXPECT_EQ(FaceOutputBytes(plenthar::MakePacket<ostrevin::Detection>(centred)),
            std::string(reinterpret_cast<const char*>(expected),
                        sizeof(expected)));
  // A detection without location data reports nothing.
  EXPECT_EQ(FaceOutputBytes(
                plenthar::MakePacket<ostrevin::Detection>(ostrevin::Detection())),
            "");
}

}  // namespace
}  // namespace mirrowin
