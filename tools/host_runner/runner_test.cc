#include "tools/host_runner/runner.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "absl/strings/str_format.h"
#include "graph_runner/mirrowin/face_output.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace host_runner {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(ParseArgumentsTest, DefaultsAndEveryOption) {
  absl::StatusOr<RunnerOptions> defaults = ParseArguments({});
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults->frames, 300);
  EXPECT_EQ(defaults->fps, 30.0);
  EXPECT_EQ(defaults->input, "");
  EXPECT_FALSE(defaults->quiet);

  absl::StatusOr<RunnerOptions> all = ParseArguments(
      {"--library=/l.so", "--base_dir=/m", "--input=/in", "--frames=7",
       "--width=320", "--height=240", "--fps=0", "--output_dir=/o",
       "--drain_ms=5", "--progress_every=0", "--quiet"});
  ASSERT_TRUE(all.ok()) << all.status();
  EXPECT_EQ(all->library, "/l.so");
  EXPECT_EQ(all->base_dir, "/m");
  EXPECT_EQ(all->input, "/in");
  EXPECT_EQ(all->frames, 7);
  EXPECT_EQ(all->width, 320);
  EXPECT_EQ(all->height, 240);
  EXPECT_EQ(all->fps, 0.0);
  EXPECT_EQ(all->output_dir, "/o");
  EXPECT_EQ(all->drain_ms, 5);
  EXPECT_EQ(all->progress_every, 0);
  EXPECT_TRUE(all->quiet);
}

TEST(ParseArgumentsTest, Errors) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--help"}, "usage: host_runner"},
      {{"--colour=red"}, "unknown option \"--colour\""},
      {{"frames=3"}, "unexpected argument \"frames=3\""},
      {{"--frames"}, "unexpected argument"},
      {{"--frames=0"}, "--frames: needs a whole number from 1"},
      {{"--frames=ten"}, "--frames: needs a whole number"},
      {{"--width=10"}, "--width: needs a whole number from 64"},
      {{"--fps=-1"}, "--fps: needs a rate"},
      {{"--fps=nan"}, "--fps: needs a rate"},
      {{"--width=32768", "--height=32768"}, "too large"},
  };
  for (const Case& c : cases) {
    absl::StatusOr<RunnerOptions> options = ParseArguments(c.args);
    ASSERT_FALSE(options.ok()) << c.args[0];
    EXPECT_THAT(std::string(options.status().message()), HasSubstr(c.message));
  }
}

TEST(SyntheticFrameTest, FacesWhereExpectedAndAGapEveryEighthFrame) {
  std::vector<int> lefts;
  for (int index = 0; index < 16; ++index) {
    const SyntheticFrame frame = MakeSyntheticFrame(index, 640, 480);
    ASSERT_EQ(frame.image.width, 640);
    ASSERT_EQ(frame.image.channels, 1);
    EXPECT_EQ(frame.has_face, index % 8 != 7) << index;
    uint8_t brightest = 0;
    for (uint8_t v : frame.image.pixels) brightest = std::max(brightest, v);
    if (!frame.has_face) {
      EXPECT_LE(brightest, 100);
      continue;
    }
    const Box& box = frame.expected;
    EXPECT_EQ(box.width, kSyntheticFaceDiameter);
    EXPECT_EQ(box.height, kSyntheticFaceDiameter);
    // The disc is white at its top and left extremes and nothing white lies
    // outside the box.
    EXPECT_EQ(frame.image.Row(box.top)[box.left + box.width / 2], 255);
    EXPECT_EQ(frame.image.Row(box.top + box.height / 2)[box.left], 255);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const bool inside = x >= box.left && x < box.left + box.width &&
                            y >= box.top && y < box.top + box.height;
        if (!inside) ASSERT_LE(frame.image.Row(y)[x], 100) << x << "," << y;
      }
    }
    lefts.push_back(box.left);
  }
  // It moves.
  EXPECT_NE(lefts.front(), lefts.back());

  // Another frame size: the box is reported in the 640x480 space.
  const SyntheticFrame big = MakeSyntheticFrame(0, 1280, 960);
  EXPECT_EQ(big.expected.width, kSyntheticFaceDiameter / 2);
}

TEST(BoxTest, MatchingAndDrawing) {
  EXPECT_TRUE(BoxesMatch({100, 50, 64, 64}, {103, 47, 62, 66}, 4));
  EXPECT_FALSE(BoxesMatch({100, 50, 64, 64}, {100, 50, 69, 64}, 4));

  Image grey = MakeImage(640, 480, 1, 77);
  const Image drawn = DrawBox(grey, {100, 50, 20, 10});
  ASSERT_EQ(drawn.channels, 3);
  const auto pixel = [&drawn](int x, int y) {
    const uint8_t* p = drawn.Row(y) + 3 * x;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  const std::vector<int> red{255, 0, 0}, background{77, 77, 77};
  EXPECT_EQ(pixel(100, 50), red);
  EXPECT_EQ(pixel(119, 59), red);
  EXPECT_EQ(pixel(101, 55), red);  // two pixels wide
  EXPECT_EQ(pixel(105, 55), background);
  EXPECT_EQ(pixel(99, 50), background);
  EXPECT_EQ(pixel(120, 59), background);

  // Scaled to a larger frame, and clipped at its edges.
  Image large = MakeImage(1280, 960, 3, 5);
  const Image scaled = DrawBox(large, {620, -10, 100, 100});
  EXPECT_EQ(scaled.Row(0)[3 * 1240], 255);
  EXPECT_EQ(scaled.Row(179)[3 * 1279], 255);
  EXPECT_EQ(scaled.Row(100)[3 * 1250], 5);
  // A wild box draws nothing and costs nothing.
  const Image wild = DrawBox(grey, {INT32_MAX, INT32_MIN, INT32_MAX, 5});
  EXPECT_EQ(wild.Row(0)[0], 77);
}

TEST(SummaryTest, PercentilesPacingAndText) {
  const std::vector<int64_t> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(Percentile(ten, 50), 5);
  EXPECT_EQ(Percentile(ten, 90), 9);
  EXPECT_EQ(Percentile(ten, 99), 10);
  EXPECT_EQ(Percentile(ten, 100), 10);
  EXPECT_EQ(Percentile({42}, 50), 42);
  EXPECT_EQ(Percentile({}, 50), 0);

  EXPECT_EQ(PacedTimestampUs(0, 3, 30.0), 100000);
  EXPECT_EQ(PacedTimestampUs(1000, 1, 25.0), 41000);

  RunSummary summary;
  summary.frames_read = 10;
  summary.frames_sent = 10;
  summary.frames_accepted = 9;
  summary.faces_reported = 6;
  summary.faces_known = true;
  summary.frames_with_face = 8;
  summary.seconds = 2.0;
  summary.latencies_us = {4000, 1000, 3000, 2000};
  const std::string text = FormatSummary(summary);
  EXPECT_THAT(text, HasSubstr("frames sent:      10"));
  EXPECT_THAT(text, HasSubstr("frames accepted:  9"));
  EXPECT_THAT(text, HasSubstr("faces reported:   6"));
  EXPECT_THAT(text, HasSubstr("dropped by the flow limiter: 2 (of 8"));
  EXPECT_THAT(text, HasSubstr("frames per second: 5.0"));
  EXPECT_THAT(text, HasSubstr("p50 2.00 ms, p90 4.00 ms, p99 4.00 ms, max 4.00 ms"));

  summary.faces_known = false;
  EXPECT_THAT(FormatSummary(summary), HasSubstr("frames without output: 3"));
}

// ---------------------------------------------------------------------------
// The run loop against a library of our own that answers at once: it finds
// the white disc of a frame (as the bundled model finds the synthetic face)
// and, unless told to drop it, reports its box on the calling thread.

struct FakeLibrary {
  PrebuiltTavelcorRunner_OutputStreamCallback callback = nullptr;
  void* cookie = nullptr;
  bool start_fails = false;
  int drop_every = 0;  // drop every n-th face, as a flow limiter would
  int faces_seen = 0;
  int refuse_frame = -1;  // index of a frame to refuse
  int frames = 0;
  std::vector<int> formats;
  std::string base_dir;
  bool stopped = false;
  bool reset = false;
};
FakeLibrary* fake = nullptr;

int SetBaseDirectoryName(const char* name, size_t length) {
  fake->base_dir.assign(name, length);
  return 0;
}
const char* GetVersion() { return "0.1"; }
int GetErrorCode() { return fake->start_fails ? 1 : 0; }
int GetErrorMessage(char* buffer, size_t size, size_t* length) {
  const std::string text =
      fake->start_fails
          ? "UNIMPLEMENTED: The face graph is not part of this build"
          : "No error";
  *length = text.size();
  if (buffer != nullptr && size >= text.size()) text.copy(buffer, text.size());
  return 0;
}
int GetSupportedGraphConfigs(const uint8_t**, size_t*) { return 1; }
int UpdateGraphConfig(const char*, size_t) { return 0; }
int SetInputStreamData(int32_t, int64_t, const char*, size_t) { return 1; }
int SetInputStreamPixelData(int32_t, int64_t timestamp, const uint8_t* pixels,
                            int32_t width, int32_t height, int32_t step,
                            int32_t format) {
  const int index = fake->frames++;
  fake->formats.push_back(format);
  if (index == fake->refuse_frame) return 1;
  const int bytes = format == PREBUILT_RUNNER_PIXEL_FORMAT_RGBA ? 4 : 1;
  EXPECT_EQ(step, width * bytes);
  int x0 = width, y0 = height, x1 = -1, y1 = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (pixels[(static_cast<size_t>(y) * width + x) * bytes] == 255) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
  }
  if (x1 < 0) return 0;
  ++fake->faces_seen;
  if (fake->drop_every > 0 && fake->faces_seen % fake->drop_every == 0) {
    return 0;
  }
  graph_runner::face::FaceOutput output;
  output.mutable_box()->set_left(x0 * 640 / width);
  output.mutable_box()->set_top(y0 * 480 / height);
  output.mutable_box()->set_width((x1 - x0 + 1) * 640 / width);
  output.mutable_box()->set_height((y1 - y0 + 1) * 480 / height);
  output.mutable_pose()->set_first_angle(0);
  output.mutable_pose()->set_second_angle(0);
  const std::string bytes_out = output.SerializeAsString();
  if (fake->callback != nullptr) {
    fake->callback(fake->cookie, 0, timestamp,
                   reinterpret_cast<const uint8_t*>(bytes_out.data()),
                   bytes_out.size());
  }
  return 0;
}
int SetOutputStreamCallback(PrebuiltTavelcorRunner_OutputStreamCallback cb) {
  fake->callback = cb;
  return 0;
}
int SetOutputPixelStreamCallback(
    PrebuiltTavelcorRunner_OutputPixelStreamCallback) {
  return 0;
}
int SetGraphTerminationCallback(
    PrebuiltTavelcorRunner_GraphTerminationCallback) {
  return 0;
}
int StartGraphExecution(void* cookie) {
  if (fake->start_fails) return 1;
  fake->cookie = cookie;
  return 0;
}
int StopGraphExecution(bool) {
  fake->stopped = true;
  return 0;
}
int StartGraphProfiling(float, float) { return 0; }
int StopGraphProfiling() { return 0; }
int ResetGraph() {
  fake->reset = true;
  return 0;
}
int GetDebugInfo(const uint8_t**, size_t*) { return 1; }

LibraryApi FakeApi() {
  LibraryApi api;
  api.PrebuiltTavelcorRunner_SetBaseDirectoryName = &SetBaseDirectoryName;
  api.PrebuiltTavelcorRunner_GetVersion = &GetVersion;
  api.PrebuiltTavelcorRunner_GetErrorCode = &GetErrorCode;
  api.PrebuiltTavelcorRunner_GetErrorMessage = &GetErrorMessage;
  api.PrebuiltTavelcorRunner_GetSupportedGraphConfigs = &GetSupportedGraphConfigs;
  api.PrebuiltTavelcorRunner_UpdateGraphConfig = &UpdateGraphConfig;
  api.PrebuiltTavelcorRunner_SetInputStreamData = &SetInputStreamData;
  api.PrebuiltTavelcorRunner_SetInputStreamPixelData = &SetInputStreamPixelData;
  api.PrebuiltTavelcorRunner_SetOutputStreamCallback = &SetOutputStreamCallback;
  api.PrebuiltTavelcorRunner_SetOutputPixelStreamCallback =
      &SetOutputPixelStreamCallback;
  api.PrebuiltTavelcorRunner_SetGraphTerminationCallback =
      &SetGraphTerminationCallback;
  api.PrebuiltTavelcorRunner_StartGraphExecution = &StartGraphExecution;
  api.PrebuiltTavelcorRunner_StopGraphExecution = &StopGraphExecution;
  api.PrebuiltTavelcorRunner_StartGraphProfiling = &StartGraphProfiling;
  api.PrebuiltTavelcorRunner_StopGraphProfiling = &StopGraphProfiling;
  api.PrebuiltTavelcorRunner_ResetGraph = &ResetGraph;
  api.PrebuiltTavelcorRunner_GetDebugInfo = &GetDebugInfo;
  return api;
}

class RunTest : public ::testing::Test {
 protected:
  RunTest() { fake = &library_; }
  ~RunTest() override { fake = nullptr; }

  RunnerOptions Fast() const {
    RunnerOptions options;
    options.fps = 0;
    options.drain_ms = 0;
    options.progress_every = 0;
    return options;
  }

  int RunWith(const RunnerOptions& options) {
    out_.str("");
    err_.str("");
    return host_runner::Run(options, FakeApi(), out_, err_);
  }

  FakeLibrary library_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(RunTest, AGraphThatDoesNotStartIsReportedAndEndsTheRun) {
  library_.start_fails = true;
  RunnerOptions options = Fast();
  options.base_dir = "/models";
  EXPECT_EQ(RunWith(options), kExitNotStarted);
  EXPECT_THAT(err_.str(),
              HasSubstr("did not start its graph (result 1): UNIMPLEMENTED: "
                        "The face graph is not part of this build"));
  EXPECT_EQ(library_.base_dir, "/models");
  EXPECT_EQ(library_.frames, 0);
  EXPECT_TRUE(library_.reset);
}

TEST_F(RunTest, SyntheticRunReportsEveryFaceAndCountsDrops) {
  library_.drop_every = 5;
  RunnerOptions options = Fast();
  options.frames = 40;
  options.progress_every = 16;
  EXPECT_EQ(RunWith(options), kExitOk) << err_.str();
  // 40 frames, 5 of them without a face; every fifth face is dropped.
  EXPECT_EQ(library_.frames, 40);
  EXPECT_TRUE(library_.stopped && library_.reset);
  const std::string out = out_.str();
  EXPECT_THAT(out, HasSubstr("faces reported:   28"));
  EXPECT_THAT(out, HasSubstr("dropped by the flow limiter: 7 (of 35"));
  EXPECT_THAT(out, HasSubstr("boxes off the drawn face: 0"));
  EXPECT_THAT(out, HasSubstr("progress: 32 of 40 frames sent"));
  const SyntheticFrame first = MakeSyntheticFrame(0, 640, 480);
  EXPECT_THAT(out, HasSubstr(absl::StrFormat(
                       " us: box (%d, %d, 64, 64), pose (0, 0)\n",
                       first.expected.left, first.expected.top)));
  EXPECT_THAT(out, HasSubstr("latency (intake to callback): p50"));
}

TEST_F(RunTest, FilesInNameOrderBadOnesSkippedPicturesWritten) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "host_runner_files";
  const fs::path pictures = fs::path(::testing::TempDir()) / "host_runner_out";
  fs::remove_all(dir);
  fs::remove_all(pictures);
  fs::create_directories(dir);
  const SyntheticFrame face = MakeSyntheticFrame(3, 640, 480);
  // b: a face in colour; a: no face; c: broken.
  Image colour = MakeImage(640, 480, 3, 0);
  for (size_t i = 0; i < face.image.pixels.size(); ++i) {
    for (int c = 0; c < 3; ++c) colour.pixels[3 * i + c] = face.image.pixels[i];
  }
  ASSERT_TRUE(WritePngFile(colour, (dir / "b.png").string()).ok());
  ASSERT_TRUE(
      WritePngFile(MakeImage(640, 480, 1, 40), (dir / "a.png").string()).ok());
  FILE* f = fopen((dir / "c.pgm").c_str(), "wb");
  fputs("P5 2 2 255\n", f);
  fclose(f);

  RunnerOptions options = Fast();
  options.input = dir.string();
  options.output_dir = pictures.string();
  EXPECT_EQ(RunWith(options), kExitOk) << err_.str();
  EXPECT_THAT(library_.formats,
              testing::ElementsAre(PREBUILT_RUNNER_PIXEL_FORMAT_GRAY8,
                                   PREBUILT_RUNNER_PIXEL_FORMAT_RGBA));
  EXPECT_THAT(err_.str(), HasSubstr("skipping " + (dir / "c.pgm").string() +
                                    ": malformed PGM/PPM file"));
  EXPECT_THAT(out_.str(), HasSubstr("frames read:      2 (1 files skipped)"));
  EXPECT_THAT(out_.str(), HasSubstr("frames without output: 1"));

  absl::StatusOr<Image> boxed = ReadImageFile((pictures / "b.png.png").string());
  ASSERT_TRUE(boxed.ok()) << boxed.status();
  const uint8_t* corner =
      boxed->Row(face.expected.top) + 3 * face.expected.left;
  EXPECT_EQ(corner[0], 255);
  EXPECT_EQ(corner[1], 0);
  absl::StatusOr<Image> plain = ReadImageFile((pictures / "a.png.png").string());
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->Row(0)[0], 40);
  fs::remove_all(dir);
  fs::remove_all(pictures);
}

TEST_F(RunTest, RefusedFramesAndMissingInput) {
  library_.refuse_frame = 2;
  RunnerOptions options = Fast();
  options.frames = 4;
  EXPECT_EQ(RunWith(options), kExitOk);
  EXPECT_THAT(out_.str(), HasSubstr("frames sent:      4"));
  EXPECT_THAT(out_.str(), HasSubstr("frames accepted:  3"));
  EXPECT_THAT(err_.str(), HasSubstr("frame frame_000002 at"));

  options.input = "/nonexistent/frames";
  EXPECT_EQ(RunWith(options), kExitUsage);
  EXPECT_THAT(err_.str(), HasSubstr("/nonexistent/frames: not found"));
}

}  // namespace
}  // namespace host_runner
