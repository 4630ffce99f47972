#include "graph_runner/mirrowin/mirrowin.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "graph_runner/mirrowin/prebuilt_runner.h"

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
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        calls();
        std::exit(Mirrowin::GetInstanceIfCreated() == nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(expect_created ? 1 : 0), "");
}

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
  const std::vector<std::function<void()>> fetchers = {
      [] {
        const uint8_t* data;
        size_t size;
        PrebuiltTavelcorRunner_GetSupportedGraphConfigs(&data, &size);
      },
      [] {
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
    SCOPED_TRACE(i);
    ExpectSingletonCreated(fetchers[i], /*expect_created=*/true);
  }
}

TEST(MirrowinTest, HeaderServesCRunners) {
  EXPECT_EQ(PrebuiltRunnerCallsFromC(), 0);
}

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
  EXPECT_EQ(PrebuiltTavelcorRunner_GetErrorMessage(nullptr, 0, &length), 0);
  EXPECT_EQ(length, expected.size());
  // Large enough: the text without a terminating zero.
  buffer.assign(expected.size() + 2, '#');
  EXPECT_EQ(PrebuiltTavelcorRunner_GetErrorMessage(&buffer[0], buffer.size(),
                                                   &length),
            0);
  EXPECT_EQ(buffer, expected + "##");
}

TEST(MirrowinTest, NullPointersFromTheRunnerAreRefusedUntouched) {
  ASSERT_EQ(PrebuiltTavelcorRunner_SetBaseDirectoryName("/keep", 5), 0);
  EXPECT_EQ(PrebuiltTavelcorRunner_SetBaseDirectoryName(nullptr, 3), 1);
  EXPECT_EQ(GetBaseDirectoryName(), "/keep");

  char buffer[16] = "untouched";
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
  EXPECT_EQ(GetBaseDirectoryName(), std::string("/a\0b", 4));
  ASSERT_EQ(PrebuiltTavelcorRunner_SetBaseDirectoryName(nullptr, 0), 0);
  EXPECT_EQ(GetBaseDirectoryName(), "");
}

TEST(MirrowinTest, CallbacksAreStoredNullIncluded) {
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
  ASSERT_EQ(PrebuiltTavelcorRunner_SetOutputStreamCallback(nullptr), 0);
  EXPECT_EQ(mirrowin->output_stream_callback(), nullptr);
}

TEST(MirrowinTest, WithoutAGraphStartFailsVisiblyAndTheRestDoesNothing) {
  Mirrowin* mirrowin = Mirrowin::GetInstance();
  mirrowin->RecordFailure("marker");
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
  // A failed start leaves no started mark, so the next one tries again.
  EXPECT_EQ(mirrowin->cookie(), nullptr);
  EXPECT_EQ(PrebuiltTavelcorRunner_StartGraphExecution(&cookie), 1);
}

}  // namespace
}  // namespace mirrowin
