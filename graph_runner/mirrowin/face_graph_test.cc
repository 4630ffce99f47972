// Runs the face graph through the built libmirrowin.so, loaded with dlopen
// as a runner loads it. A successful start marks the process for good, so
// every scenario runs in a fresh copy of this program.

#include <dirent.h>
#include <dlfcn.h>

#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "graph_runner/mirrowin/face_output.pb.h"
#include "graph_runner/mirrowin/prebuilt_runner.h"
#include "gtest/gtest.h"
#include "tools/host_runner/runner.h"

namespace mirrowin {
namespace {

struct Runner {
#define DECLARE_MEMBER(name) decltype(&::name) name = nullptr;
  PREBUILT_RUNNER_FUNCTIONS(DECLARE_MEMBER)
#undef DECLARE_MEMBER
};

struct Output {
  void* cookie;
  int32_t stream;
  int64_t timestamp;
  graph_runner::face::FaceOutput face;
};

// What the output callback saw. The callback runs on graph threads.
struct Outputs {
  absl::Mutex mutex;
  std::vector<Output> seen ABSL_GUARDED_BY(mutex);
  bool reset_returned ABSL_GUARDED_BY(mutex) = false;
  int after_reset ABSL_GUARDED_BY(mutex) = 0;
  // Set by a scenario: called from inside the callback, once.
  int (*from_callback)() = nullptr;
  std::vector<int> from_callback_results ABSL_GUARDED_BY(mutex);
};

Outputs* outputs = nullptr;
Runner runner;
int cookie_target = 0;

void OnOutput(void* cookie, int32_t stream, int64_t timestamp,
              const uint8_t* data, size_t size) {
  Output output{cookie, stream, timestamp, {}};
  EXPECT_TRUE(output.face.ParseFromArray(data, static_cast<int>(size)));
  int (*call)() = nullptr;
  {
    absl::MutexLock lock(&outputs->mutex);
    if (outputs->reset_returned) ++outputs->after_reset;
    call = outputs->from_callback;
    outputs->from_callback = nullptr;
  }
  if (call != nullptr) {
    const int result = call();
    absl::MutexLock lock(&outputs->mutex);
    outputs->from_callback_results.push_back(result);
  }
  absl::MutexLock lock(&outputs->mutex);
  outputs->seen.push_back(output);
}

// Loads the library into this (child) process and resolves its functions.
void LoadLibrary(void** handle_out = nullptr) {
  void* handle = dlopen(MIRROWIN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  if (handle_out != nullptr) *handle_out = handle;
#define RESOLVE(name)                                                     \
  runner.name = reinterpret_cast<decltype(runner.name)>(dlsym(handle, #name)); \
  ASSERT_NE(runner.name, nullptr) << #name;
  PREBUILT_RUNNER_FUNCTIONS(RESOLVE)
#undef RESOLVE
  if (outputs == nullptr) outputs = new Outputs;
}

// Loads the library, points it at the bundled model, registers the
// callback and starts the graph.
void StartGraph(void** handle = nullptr) {
  ASSERT_NO_FATAL_FAILURE(LoadLibrary(handle));
  const std::string models = MIRROWIN_MODELS_DIR;
  ASSERT_EQ(runner.PrebuiltTavelcorRunner_SetBaseDirectoryName(models.data(),
                                                               models.size()),
            0);
  ASSERT_EQ(runner.PrebuiltTavelcorRunner_SetOutputStreamCallback(OnOutput), 0);
  ASSERT_EQ(runner.PrebuiltTavelcorRunner_StartGraphExecution(&cookie_target),
            0);
}

std::string LastError() {
  size_t length = 0;
  runner.PrebuiltTavelcorRunner_GetErrorMessage(nullptr, 0, &length);
  std::string text(length, '\0');
  runner.PrebuiltTavelcorRunner_GetErrorMessage(&text[0], text.size(),
                                                &length);
  return text;
}

// Rows of `width` grey bytes laid out for the runner: format 2 with
// `step` bytes a row, or format 1 with four bytes a pixel.
std::vector<uint8_t> Layout(const host_runner::Image& image, int format,
                            int step) {
  const int pixel_bytes = format == 1 ? 4 : 1;
  const int row_step = std::max(step, image.width * pixel_bytes);
  std::vector<uint8_t> bytes(static_cast<size_t>(row_step) * image.height,
                             0xFF);  // padding a detector must not read
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* row = image.Row(y);
    uint8_t* out = bytes.data() + static_cast<size_t>(y) * row_step;
    for (int x = 0; x < image.width; ++x) {
      for (int c = 0; c < pixel_bytes; ++c) out[x * pixel_bytes + c] = row[x];
    }
  }
  return bytes;
}

int64_t next_timestamp = 1000;

// Sends `bytes` at ever later timestamps until one of them is answered
// (the flow limiter drops frames while one is in flight); returns that
// output. Answers to frames sent before are passed over.
Output SendUntilAnswered(const std::vector<uint8_t>& bytes, int width,
                         int height, int step, int format) {
  const int64_t first = next_timestamp;
  // Far more frames than the flow limiter can drop while a frame is
  // detected; a frame that is never answered ends the loop as a failure.
  constexpr int64_t kMaxFrames = 200000;
  while (next_timestamp - first < kMaxFrames) {
    {
      absl::MutexLock lock(&outputs->mutex);
      for (const Output& output : outputs->seen) {
        if (output.timestamp >= first) return output;
      }
    }
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                  0, next_timestamp++, bytes.data(), width, height, step,
                  format),
              0);
    if (::testing::Test::HasFailure()) return {};
  }
  ADD_FAILURE() << "no answer to " << kMaxFrames << " frames";
  return {};
}

// Threads of this process.
int ThreadCount() {
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

// Runs `scenario` in a fresh copy of this program; its failures make it
// exit with 1. With FACE_GRAPH_IN_PROCESS set in the environment the
// scenario runs here instead, with its failures shown (run one at a time).
void InFreshProcess(void (*scenario)()) {
  if (std::getenv("FACE_GRAPH_IN_PROCESS") != nullptr) return scenario();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        scenario();
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(FaceGraphTest, StartNeedsACallbackAndThenStartsOnce) {
  InFreshProcess([] {
    ASSERT_NO_FATAL_FAILURE(LoadLibrary());
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_StartGraphExecution(&cookie_target),
              1);
    EXPECT_EQ(LastError(), "Output stream callback not set.");
    ASSERT_EQ(runner.PrebuiltTavelcorRunner_SetOutputStreamCallback(OnOutput),
              0);
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_StartGraphExecution(&cookie_target),
              0);
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_StartGraphExecution(&cookie_target),
              3);
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_StopGraphExecution(true), 0);
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_StartGraphExecution(&cookie_target),
              3);
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_ResetGraph(), 0);
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_StartGraphExecution(&cookie_target),
              3);
    const uint8_t pixel = 0;
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                  0, 5, &pixel, 1, 1, 1, 2),
              1);
  });
}

TEST(FaceGraphTest, IntakeRefusesBadFramesAndRecordsOnlyTheGraphsRefusals) {
  InFreshProcess([] {
    ASSERT_NO_FATAL_FAILURE(StartGraph());
    const std::string error_before = LastError();
    std::vector<uint8_t> grey(64 * 48, 50);
    constexpr int64_t kLowest = -9223372036854775804;  // Min + 1
    constexpr int64_t kHighest = 9223372036854775803;  // Max - 1
    constexpr int32_t kBig = std::numeric_limits<int32_t>::max();
    struct Case {
      const char* what;
      int64_t timestamp;
      const uint8_t* pixels;
      int32_t width, height, step, format;
    };
    const Case refused[] = {
        {"format 3", 10, grey.data(), 64, 48, 0, 3},
        {"format 0", 10, grey.data(), 64, 48, 0, 0},
        {"below the lowest", kLowest - 1, grey.data(), 64, 48, 0, 2},
        {"above the highest", kHighest + 1, grey.data(), 64, 48, 0, 2},
        {"null pixels", 10, nullptr, 64, 48, 0, 2},
        {"zero width", 10, grey.data(), 0, 48, 0, 2},
        {"negative height", 10, grey.data(), 64, -1, 0, 2},
        {"frame bytes overflow", 10, grey.data(), 65536, 65536, 0, 2},
        {"row bytes overflow", 10, grey.data(), kBig / 2, 1, 0, 1},
        {"source bytes overflow", 10, grey.data(), 16, 3, kBig / 2, 2},
    };
    for (const Case& c : refused) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                    0, c.timestamp, c.pixels, c.width, c.height, c.step,
                    c.format),
                1);
      EXPECT_EQ(LastError(), error_before);
    }
    // The extremes themselves are taken.
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                  0, kLowest, grey.data(), 64, 48, 0, 2),
              0);
    EXPECT_EQ(LastError(), error_before);
    // A timestamp at or before the last one taken is refused at once, with
    // the input stream's text recorded, and the run goes on taking later
    // frames.
    const auto mismatch = [](const char* received) {
      return std::string(
                 "INVALID_ARGUMENT: Packet timestamp mismatch on a calculator "
                 "receiving from stream \"input\". Current minimum expected "
                 "timestamp is 21 but received ") +
             received +
             ". Are you using a custom InputStreamHandler? Note that some "
             "InputStreamHandlers allow timestamps that are not strictly "
             "monotonically increasing. See for example the "
             "ImmediateInputStreamHandler class comment.";
    };
    struct Step {
      int64_t timestamp;
      int answer;
      std::string error;
    };
    const Step steps[] = {{20, 0, error_before},
                          {20, 1, mismatch("20")},
                          {19, 1, mismatch("19")},
                          {21, 0, mismatch("19")}};
    for (const Step& step : steps) {
      SCOPED_TRACE(step.timestamp);
      EXPECT_EQ(runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                    0, step.timestamp, grey.data(), 64, 48, 0, 2),
                step.answer);
      EXPECT_EQ(LastError(), step.error);
    }
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                  0, kHighest, grey.data(), 64, 48, 0, 2),
              0);
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_ResetGraph(), 0);
  });
}

TEST(FaceGraphTest, FacesAreReportedInEveryLayoutAndFramesWithoutNone) {
  InFreshProcess([] {
    ASSERT_NO_FATAL_FAILURE(StartGraph());
    struct Case {
      int width, height, format, step;
    };
    // Packed grey, padded grey rows, four-byte pixels (with and without a
    // step), and a width that is not a multiple of 4.
    const Case cases[] = {{640, 480, 2, 0},    {640, 480, 2, 704},
                          {640, 480, 1, 2600}, {640, 480, 1, 0},
                          {642, 480, 2, 0}};
    int index = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height
                                      << " format " << c.format << " step "
                                      << c.step);
      const host_runner::SyntheticFrame frame =
          host_runner::MakeSyntheticFrame(index++, c.width, c.height);
      ASSERT_TRUE(frame.has_face);
      const Output output = SendUntilAnswered(Layout(frame.image, c.format,
                                                     c.step),
                                              c.width, c.height, c.step,
                                              c.format);
      EXPECT_EQ(output.cookie, &cookie_target);
      EXPECT_EQ(output.stream, 0);
      const host_runner::Box box{output.face.box().left(),
                                 output.face.box().top(),
                                 output.face.box().width(),
                                 output.face.box().height()};
      EXPECT_TRUE(host_runner::BoxesMatch(box, frame.expected, 4))
          << box.left << "," << box.top << " " << box.width << "x"
          << box.height;
      EXPECT_TRUE(output.face.pose().has_first_angle());
      EXPECT_EQ(output.face.pose().first_angle(), 0.0f);
      EXPECT_EQ(output.face.pose().second_angle(), 0.0f);
    }

    // A frame without a face is answered inside the graph but never
    // reaches the runner: the next face frame is the next output.
    const host_runner::SyntheticFrame empty =
        host_runner::MakeSyntheticFrame(7, 640, 480);
    ASSERT_FALSE(empty.has_face);
    const int64_t empty_timestamp = next_timestamp++;
    const std::vector<uint8_t> empty_bytes = Layout(empty.image, 2, 0);
    ASSERT_EQ(runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                  0, empty_timestamp, empty_bytes.data(), 640, 480, 0, 2),
              0);
    const host_runner::SyntheticFrame face =
        host_runner::MakeSyntheticFrame(0, 640, 480);
    const Output next = SendUntilAnswered(Layout(face.image, 2, 0), 640, 480,
                                          0, 2);
    EXPECT_GT(next.timestamp, empty_timestamp);

    // Nothing is delivered once ResetGraph has returned.
    ASSERT_EQ(runner.PrebuiltTavelcorRunner_ResetGraph(), 0);
    {
      absl::MutexLock lock(&outputs->mutex);
      outputs->reset_returned = true;
    }
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                  0, next_timestamp++, empty_bytes.data(), 640, 480, 0, 2),
              1);
    absl::MutexLock lock(&outputs->mutex);
    EXPECT_EQ(outputs->after_reset, 0);
    for (const Output& output : outputs->seen) {
      EXPECT_NE(output.timestamp, empty_timestamp);
    }
  });
}

TEST(FaceGraphTest, ResetFromTheCallbackIsRefusedAndChangesNothing) {
  InFreshProcess([] {
    ASSERT_NO_FATAL_FAILURE(StartGraph());
    const host_runner::SyntheticFrame face =
        host_runner::MakeSyntheticFrame(0, 640, 480);
    const std::vector<uint8_t> bytes = Layout(face.image, 2, 0);
    int (*const calls[])() = {
        [] { return runner.PrebuiltTavelcorRunner_ResetGraph(); },
        [] { return runner.PrebuiltTavelcorRunner_StopGraphExecution(false); },
        [] { return runner.PrebuiltTavelcorRunner_StopGraphExecution(true); },
    };
    for (int (*call)() : calls) {
      {
        absl::MutexLock lock(&outputs->mutex);
        outputs->from_callback = call;
      }
      // Each answered frame shows the graph still runs after the last call.
      SendUntilAnswered(bytes, 640, 480, 0, 2);
    }
    SendUntilAnswered(bytes, 640, 480, 0, 2);
    absl::MutexLock lock(&outputs->mutex);
    EXPECT_EQ(outputs->from_callback_results, std::vector<int>({1, 1, 1}));
  });
}

TEST(FaceGraphTest, UnloadingResetsARunningGraph) {
  InFreshProcess([] {
    // Whatever threads loading the libraries brings are there before the
    // start, and so is any thread a runtime starts at the first thread the
    // process creates (the thread sanitizer's own).
    std::thread([] {}).join();
    void* handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadLibrary(&handle));
    const int threads_idle = ThreadCount();
    ASSERT_EQ(dlclose(handle), 0);
    ASSERT_NO_FATAL_FAILURE(StartGraph(&handle));
    const host_runner::SyntheticFrame face =
        host_runner::MakeSyntheticFrame(0, 640, 480);
    const std::vector<uint8_t> bytes = Layout(face.image, 2, 0);
    SendUntilAnswered(bytes, 640, 480, 0, 2);
    // One more face in flight, and the graph's workers running.
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                  0, next_timestamp++, bytes.data(), 640, 480, 0, 2),
              0);
    EXPECT_GT(ThreadCount(), threads_idle);

    // No ResetGraph: unloading resets the graph and waits for its workers.
    ASSERT_EQ(dlclose(handle), 0);
    {
      absl::MutexLock lock(&outputs->mutex);
      outputs->reset_returned = true;
    }
    EXPECT_EQ(dlopen(MIRROWIN_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
    // The joined workers leave the thread list as the kernel reaps them.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ThreadCount() != threads_idle &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    EXPECT_EQ(ThreadCount(), threads_idle);

    // Loaded again, the library finds the process's graph reset and its
    // single run used up.
    ASSERT_NO_FATAL_FAILURE(LoadLibrary());
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                  0, next_timestamp++, bytes.data(), 640, 480, 0, 2),
              1);
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_StartGraphExecution(&cookie_target),
              3);
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_ResetGraph(), 0);
    absl::MutexLock lock(&outputs->mutex);
    EXPECT_EQ(outputs->after_reset, 0);
  });
}

// Whether the scenario below stops with flushing.
bool stop_flushes = false;

void FramesAfterAStopAreRefusedAndRecorded() {
  ASSERT_NO_FATAL_FAILURE(StartGraph());
  std::vector<uint8_t> grey(64 * 48, 50);
  EXPECT_EQ(runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                0, 1, grey.data(), 64, 48, 0, 2),
            0);
  EXPECT_EQ(runner.PrebuiltTavelcorRunner_StopGraphExecution(stop_flushes), 0);
  // The closed input's refusal is what the runner is told, whether the
  // frame's timestamp is later than the last one taken or not.
  const std::string closed =
      "FAILED_PRECONDITION: AddPacketToInputStream called on input stream "
      "\"input\" which is already closed.";
  for (int64_t timestamp : {2, 1}) {
    SCOPED_TRACE(timestamp);
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                  0, timestamp, grey.data(), 64, 48, 0, 2),
              1);
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_GetErrorCode(), 1);
    EXPECT_EQ(LastError(), closed);
  }
  EXPECT_EQ(runner.PrebuiltTavelcorRunner_ResetGraph(), 0);
}

TEST(FaceGraphTest, FramesAfterAStopAreRefusedAndRecorded) {
  for (bool flush : {true, false}) {
    SCOPED_TRACE(flush);
    stop_flushes = flush;
    InFreshProcess(FramesAfterAStopAreRefusedAndRecorded);
  }
}

}  // namespace
}  // namespace mirrowin
