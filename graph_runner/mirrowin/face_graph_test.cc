// Runs the face graph through the built libmirrowin.so, loaded with dlopen
// as a runner loads it. A successful start marks the process for good, so
// every scenario runs in a fresh copy of this program.

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "graph_runner/mirrowin/face_output.pb.h"
#include "graph_runner/mirrowin/prebuilt_runner.h"
#include "graph_runner/mirrowin/resident_testing.h"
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

void SetBaseDirectory(const std::string& directory) {
  ASSERT_EQ(runner.PrebuiltTavelcorRunner_SetBaseDirectoryName(
                directory.data(), directory.size()),
            0);
}

// Loads the library, points it at the bundled model, registers the
// callback and starts the graph.
void StartGraph(void** handle = nullptr) {
  ASSERT_NO_FATAL_FAILURE(LoadLibrary(handle));
  ASSERT_NO_FATAL_FAILURE(SetBaseDirectory(MIRROWIN_MODELS_DIR));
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
    ASSERT_NO_FATAL_FAILURE(SetBaseDirectory(MIRROWIN_MODELS_DIR));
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
    // Refused before the graph sees them; nothing is recorded.
    const Case refused[] = {
        {"format 3", 10, grey.data(), 64, 48, 0, 3},
        {"format 0", 10, grey.data(), 64, 48, 0, 0},
        {"below the lowest", kLowest - 1, grey.data(), 64, 48, 0, 2},
        {"above the highest", kHighest + 1, grey.data(), 64, 48, 0, 2},
    };
    for (const Case& c : refused) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                    0, c.timestamp, c.pixels, c.width, c.height, c.step,
                    c.format),
                1);
      EXPECT_EQ(LastError(), error_before);
    }
    // Frames the library cannot take are refused with the reason recorded.
    struct Shape {
      const uint8_t* pixels;
      int32_t width, height, step, format;
      const char* reason;
    };
    const char kSides[] = "each side must be from 1 to 8192 pixels";
    const char kArea[] = "pixel blocks it covers";
    const Shape shapes[] = {
        {nullptr, 64, 48, 0, 2, "Frame without pixels refused"},
        {grey.data(), 0, 48, 0, 2, kSides},
        {grey.data(), 64, -1, 0, 2, kSides},
        {grey.data(), 8193, 1, 0, 2, kSides},
        {grey.data(), 1, 8193, 0, 1, kSides},
        {grey.data(), 65536, 65536, 0, 2, kSides},
        {grey.data(), kBig / 2, 1, 0, 1, kSides},
        {grey.data(), 8192, 4097, 0, 2, kArea},
        {grey.data(), 4097, 8192, 0, 1, kArea},
        {grey.data(), 16, 3, kBig / 2, 2, "rows span more than"},
    };
    for (const Shape& c : shapes) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
      EXPECT_EQ(runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                    0, 10, c.pixels, c.width, c.height, c.step, c.format),
                1);
      EXPECT_EQ(runner.PrebuiltTavelcorRunner_GetErrorCode(), 1);
      const std::string error = LastError();
      EXPECT_EQ(error.rfind("INVALID_ARGUMENT: ", 0), 0u) << error;
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_EQ(LastError(),
              "INVALID_ARGUMENT: Frame of 16x3 pixels (step 1073741823, "
              "format 2) refused: its rows span more than 2147483647 bytes");
    // The extremes themselves are taken.
    const std::string error_after_shapes = LastError();
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                  0, kLowest, grey.data(), 64, 48, 0, 2),
              0);
    EXPECT_EQ(LastError(), error_after_shapes);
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
    const Step steps[] = {{20, 0, error_after_shapes},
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

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(FaceGraphTest, StartThatCannotRunFailsAndALaterGoodStartRuns) {
  InFreshProcess([] {
    ASSERT_NO_FATAL_FAILURE(LoadLibrary());
    ASSERT_EQ(runner.PrebuiltTavelcorRunner_SetOutputStreamCallback(OnOutput),
              0);
    const std::string models = MIRROWIN_MODELS_DIR;
    const std::string kModel = "/fssd_100_8bit_gray_4orient_rc1_v2.tflite";
    const std::string kAnchors = "/fssd_anchors_v2.pb";
    const std::string model = ReadBytes(models + kModel);
    const std::string anchors = ReadBytes(models + kAnchors);
    ASSERT_FALSE(model.empty());
    ASSERT_FALSE(anchors.empty());
    std::string directory = ::testing::TempDir() + "/broken_models_XXXXXX";
    ASSERT_NE(mkdtemp(&directory[0]), nullptr);

    struct Case {
      const char* what;
      const char* model;    // null: the good model; "-": no file
      const char* anchors;  // likewise
      const std::string* failing;
    };
    const Case cases[] = {
        {"no model", "-", nullptr, &kModel},
        {"truncated model", "", nullptr, &kModel},
        {"garbage model", "not a model at all", nullptr, &kModel},
        {"no anchors", nullptr, "-", &kAnchors},
        {"garbage anchors", nullptr, "\xff\xff\xff", &kAnchors},
    };
    int frames = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const auto place = [&](const std::string& name, const char* bytes,
                             const std::string& good) {
        std::remove((directory + name).c_str());
        if (bytes == nullptr) return WriteBytes(directory + name, good);
        if (std::string(bytes) == "-") return;
        // An empty text stands for the good file cut short.
        WriteBytes(directory + name,
                   *bytes == 0 ? good.substr(0, good.size() / 2) : bytes);
      };
      place(kModel, c.model, model);
      place(kAnchors, c.anchors, anchors);
      ASSERT_NO_FATAL_FAILURE(SetBaseDirectory(directory));
      EXPECT_EQ(
          runner.PrebuiltTavelcorRunner_StartGraphExecution(&cookie_target), 1);
      EXPECT_EQ(runner.PrebuiltTavelcorRunner_GetErrorCode(), 1);
      const std::string error = LastError();
      EXPECT_NE(error.find(directory + *c.failing), std::string::npos)
          << error;
      // No run is left behind to take frames it would never answer.
      const uint8_t pixel = 0;
      EXPECT_EQ(runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                    0, ++frames, &pixel, 1, 1, 0, 2),
                1);
      EXPECT_EQ(LastError(), error);
      EXPECT_EQ(runner.PrebuiltTavelcorRunner_StopGraphExecution(false), 0);
      EXPECT_EQ(runner.PrebuiltTavelcorRunner_ResetGraph(), 0);
    }
    std::remove((directory + kModel).c_str());
    std::remove((directory + kAnchors).c_str());
    rmdir(directory.c_str());

    // Pointed at good files, the next start runs and finds faces.
    ASSERT_NO_FATAL_FAILURE(SetBaseDirectory(models));
    ASSERT_EQ(
        runner.PrebuiltTavelcorRunner_StartGraphExecution(&cookie_target), 0);
    const host_runner::SyntheticFrame face =
        host_runner::MakeSyntheticFrame(0, 640, 480);
    const Output output =
        SendUntilAnswered(Layout(face.image, 2, 0), 640, 480, 0, 2);
    EXPECT_EQ(output.cookie, &cookie_target);
    EXPECT_TRUE(host_runner::BoxesMatch(
        {output.face.box().left(), output.face.box().top(),
         output.face.box().width(), output.face.box().height()},
        face.expected, 4));
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_ResetGraph(), 0);
  });
}

// Runs with a null cookie never mark the process as started, so one process
// can start, stop and reset its graph again and again.
TEST(FaceGraphTest, ThreadsFeedWhileAnotherStopsAndResets) {
  InFreshProcess([] {
    ASSERT_NO_FATAL_FAILURE(LoadLibrary());
    ASSERT_NO_FATAL_FAILURE(SetBaseDirectory(MIRROWIN_MODELS_DIR));
    ASSERT_EQ(runner.PrebuiltTavelcorRunner_SetOutputStreamCallback(OnOutput),
              0);
    const std::vector<uint8_t> bytes(160 * 120, 90);
    // One clock for every thread: frames of the two feeders interleave, and
    // a frame whose timestamp another thread has already passed must be
    // refused at intake, never reach the graph.
    std::atomic<int64_t> clock{1};
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    const auto feed = [&] {
      while (!done.load()) {
        if (runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                0, clock.fetch_add(1), bytes.data(), 160, 120, 0, 2) == 0) {
          taken.fetch_add(1);
        }
      }
    };
    std::thread first(feed), second(feed);
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds && !::testing::Test::HasFailure();
         ++round) {
      SCOPED_TRACE(round);
      ASSERT_EQ(runner.PrebuiltTavelcorRunner_StartGraphExecution(nullptr), 0);
      // The run takes frames: none of the feeders' frames put it in error.
      // (This thread's own frame may lose the race to a later one of a
      // feeder and be refused; then it sends another.)
      int answer = 1;
      for (int attempt = 0; attempt < 1000 && answer != 0; ++attempt) {
        answer = runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
            0, clock.fetch_add(1), bytes.data(), 160, 120, 0, 2);
      }
      EXPECT_EQ(answer, 0) << LastError();
      EXPECT_EQ(runner.PrebuiltTavelcorRunner_StopGraphExecution(round % 2),
                0);
      EXPECT_EQ(runner.PrebuiltTavelcorRunner_ResetGraph(), 0);
    }
    done.store(true);
    first.join();
    second.join();
    EXPECT_GT(taken.load(), 0);

    // Afterwards a run goes on finding faces.
    ASSERT_EQ(runner.PrebuiltTavelcorRunner_StartGraphExecution(&cookie_target),
              0);
    next_timestamp = clock.load();
    const host_runner::SyntheticFrame big_face =
        host_runner::MakeSyntheticFrame(0, 640, 480);
    const Output output =
        SendUntilAnswered(Layout(big_face.image, 2, 0), 640, 480, 0, 2);
    EXPECT_EQ(output.cookie, &cookie_target);
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_ResetGraph(), 0);
  });
}

TEST(FaceGraphTest, FramesOutsideTheRangeAreRefusedBeforeTheyCostMemory) {
  InFreshProcess([] {
    ASSERT_NO_FATAL_FAILURE(StartGraph());
    const host_runner::SyntheticFrame face =
        host_runner::MakeSyntheticFrame(0, 640, 480);
    const std::vector<uint8_t> face_bytes = Layout(face.image, 2, 0);
    SendUntilAnswered(face_bytes, 640, 480, 0, 2);

    // Thin frames that the detector would pad to its block grid unscaled.
    const std::vector<uint8_t> long_row(4 * 100000, 60);
    const std::vector<uint8_t> tall_column(1000000, 60);
    // The peak is measured from here on.
    ResetResidentPeak();
    const int64_t before = ResidentBytes("VmRSS:");
    ASSERT_GT(before, 0);
    struct Case {
      const std::vector<uint8_t>* pixels;
      int32_t width, height, format;
    };
    for (const Case& c : {Case{&tall_column, 1, 1000000, 2},
                          Case{&long_row, 100000, 1, 1}}) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
      EXPECT_EQ(runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                    0, next_timestamp++, c.pixels->data(), c.width, c.height,
                    0, c.format),
                1);
      EXPECT_NE(LastError().find("each side must be from 1 to 8192 pixels"),
                std::string::npos)
          << LastError();
    }
    // Far below the 256 MiB any accepted frame may cost.
    EXPECT_LT(ResidentBytes("VmHWM:") - before, int64_t{16} << 20);

    // Frames at the edges of the range are taken and detected, and the run
    // goes on.
    const std::vector<uint8_t> edge(8192 * 4096, 60);
    for (const Case& c : {Case{&edge, 8192, 1, 2}, Case{&edge, 1, 8192, 1},
                          Case{&edge, 8192, 4096, 2},
                          Case{&edge, 4096, 2048, 1}}) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
      EXPECT_EQ(runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                    0, next_timestamp++, c.pixels->data(), c.width, c.height,
                    0, c.format),
                0);
      SendUntilAnswered(face_bytes, 640, 480, 0, 2);
    }
    EXPECT_EQ(runner.PrebuiltTavelcorRunner_ResetGraph(), 0);
  });
}

}  // namespace
}  // namespace mirrowin
