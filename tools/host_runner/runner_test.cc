/*
 * Checks the host runner in two halves. The first calls its pure helpers directly: option parsing,
 * usage text, synthetic frames, box drawing and the summary. The second drives the whole run loop
 * through a table of function pointers that leads to an in-process fake library, whose state sits
 * behind one global pointer that the fixture sets before each test and clears afterwards. A frame
 * goes from Run to the fake's pixel function, which searches it for white pixels and calls back on
 * the same thread, at once or when a later frame or the stop releases the answer. Tests then
 * compare exit codes, captured streams and the fake's records.
 */
#include "tools/host_runner/runner.h"

#include <atomic>
#include <cstdio>
#include <set>
#include <cstdlib>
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

TEST(ParseArgumentsTest, DefaultsEveryOptionInBothFormsAndInputs) {
  absl::StatusOr<ParsedArguments> defaults = ParseArguments({});
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults->command, Command::kRun);
  EXPECT_EQ(defaults->options.frames, 300);
  EXPECT_EQ(defaults->options.fps, 30.0);
  EXPECT_TRUE(defaults->options.inputs.empty());
  EXPECT_EQ(defaults->options.verbosity, 1);

  // Everything after "--" is an input, even text shaped like an option: "--frames=1" at the end
  // lands in `inputs`, and `frames` keeps the 7 given earlier.
  absl::StatusOr<ParsedArguments> all = ParseArguments(
      {"--library=/l.so", "--base_dir", "/m", "a.png", "--input=/in",
       "--frames", "7", "--width=320", "--height", "240", "--fps=0",
       "--output_dir", "/o", "--drain_ms=5", "--progress_every", "0",
       "--max_growth_mb=3", "-q", "b.jpg", "--", "-c.pgm", "--frames=1"});
  ASSERT_TRUE(all.ok()) << all.status();
  const RunnerOptions& o = all->options;
  EXPECT_EQ(o.library, "/l.so");
  EXPECT_EQ(o.base_dir, "/m");
  EXPECT_THAT(o.inputs, testing::ElementsAre("a.png", "/in", "b.jpg", "-c.pgm",
                                             "--frames=1"));
  EXPECT_EQ(o.frames, 7);
  EXPECT_EQ(o.width, 320);
  EXPECT_EQ(o.height, 240);
  EXPECT_EQ(o.fps, 0.0);
  EXPECT_EQ(o.output_dir, "/o");
  EXPECT_EQ(o.drain_ms, 5);
  EXPECT_EQ(o.progress_every, 0);
  EXPECT_EQ(o.max_growth_mb, 3);
  EXPECT_EQ(o.verbosity, 0);
  EXPECT_EQ(ParseArguments({"-v"})->options.verbosity, 2);
  // The later of two verbosity options wins, so verbose followed by quiet gives 0.
  EXPECT_EQ(ParseArguments({"--verbose", "--quiet"})->options.verbosity, 0);

  // A bad value ahead of -h is still an error, whereas the next case shows that an unknown option
  // behind --help goes unreported. Together they pin down that the order of the arguments matters.
  EXPECT_EQ(ParseArguments({"--frames=0", "-h"}).status().code(),
            absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(ParseArguments({"x.png", "--help", "--colour"})->command,
            Command::kHelp);
  EXPECT_EQ(ParseArguments({"--version"})->command, Command::kVersion);
  EXPECT_THAT(VersionText(), HasSubstr("host_runner (mirrowin) "));
}

TEST(ParseArgumentsTest, ErrorsAreOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Each message is a fragment to be found in the error, so a case can pin the full wording or
  // just the part that matters. The last case asks for 32768 * 32768 = 1073741824 pixels and
  // expects the size of the frame to be refused.
  const Case cases[] = {
      {{"--colour=red"}, "unknown option '--colour'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--frames"}, "option '--frames' needs a value"},
      {{"--frames=0"}, "option '--frames' needs a whole number from 1 to "
                       "100000000, not '0'"},
      {{"--frames", "ten"}, "needs a whole number"},
      {{"--width=10"}, "'--width' needs a whole number from 64"},
      {{"--fps=-1"}, "'--fps' needs a rate"},
      {{"--fps=nan"}, "'--fps' needs a rate"},
      {{"--width=32768", "--height=32768"}, "too large"},
  };
  for (const Case& c : cases) {
    absl::StatusOr<ParsedArguments> parsed = ParseArguments(c.args);
    ASSERT_FALSE(parsed.ok()) << c.args[0];
    const std::string message(parsed.status().message());
    EXPECT_THAT(message, HasSubstr(c.message));
    // Callers print the message behind a program name as a single line, so a line break inside it
    // would spoil the output.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

TEST(UsageTest, NamesTheBoxSpaceTheModelFilesAndTheExitCodes) {
  const std::string usage = Usage();
  // Searching backwards from position 0 can match nowhere but at the start, which makes this a
  // "starts with" check.
  EXPECT_EQ(usage.rfind("Usage: host_runner [OPTION]... [FILE|DIRECTORY]...", 0), 0u);
  EXPECT_THAT(usage, HasSubstr("640x480 space"));
  EXPECT_THAT(usage, HasSubstr(kModelFileName));
  EXPECT_THAT(usage, HasSubstr(kAnchorsFileName));
  // The blanks on both sides keep the codes apart: without the trailing one, "  1" would also be
  // found in "  130 " and a missing entry for 1 would pass.
  for (const char* code : {"  0 ", "  1 ", "  3 ", "  4 ", "  5 ", "  6 ",
                           "  7 ", "  8 ", "  130 "}) {
    EXPECT_THAT(usage, HasSubstr(code));
  }
}

// Sixteen frames cover two full cycles of eight, so the gap is seen twice, at frames 7 and 15.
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
      // The limit of 100 lies between the dim background and the white of the disc at 255. The
      // fake library depends on that distance, since it takes each pixel of exactly 255 as part of
      // a face.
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
        // An assertion that ends the test at the first bad pixel, because a wrong frame could
        // otherwise print up to 640 * 480 = 307200 failures.
        if (!inside) ASSERT_LE(frame.image.Row(y)[x], 100) << x << "," << y;
      }
    }
    // Frames without a face never get here, so the first and last entries come from frames 0 and
    // 14.
    lefts.push_back(box.left);
  }
  // It moves.
  EXPECT_NE(lefts.front(), lefts.back());

  // The background: a diagonal gradient from 30 to 70.
  const SyntheticFrame empty = MakeSyntheticFrame(7, 320, 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The divisor 520 is width plus height, 320 + 200. Integer division makes the far corner 30
      // + 518 * 40 / 520 = 69, so an implementation that rounds to nearest would fail here.
      ASSERT_EQ(empty.image.Row(y)[x], 30 + (x + y) * 40 / 520) << x << "," << y;
    }
  }

  // Another frame size: the box is reported in the 640x480 space.
  const SyntheticFrame big = MakeSyntheticFrame(0, 1280, 960);
  // The frame is twice as large as the box space in each direction, so a disc 64 pixels wide in
  // the image is 32 wide in the reported box.
  EXPECT_EQ(big.expected.width, kSyntheticFaceDiameter / 2);
}

TEST(BoxTest, MatchingAndDrawing) {
  // The comparison is by sides, not by size. The right edges are 164 and 165 and the bottom edges
  // 114 and 113, so the largest difference is 3. In the next case the right edges are 164 and 169,
  // and 5 exceeds the tolerance of 4.
  EXPECT_TRUE(BoxesMatch({100, 50, 64, 64}, {103, 47, 62, 66}, 4));
  EXPECT_FALSE(BoxesMatch({100, 50, 64, 64}, {100, 50, 69, 64}, 4));

  Image grey = MakeImage(640, 480, 1, 77);
  const Image drawn = DrawBox(grey, {100, 50, 20, 10});
  ASSERT_EQ(drawn.channels, 3);
  const auto pixel = [&drawn](int x, int y) {
    // Three bytes per pixel: the drawn copy is RGB although the source is grey, and a grey value
    // of 77 becomes 77 in each channel.
    const uint8_t* p = drawn.Row(y) + 3 * x;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  const std::vector<int> red{255, 0, 0}, background{77, 77, 77};
  EXPECT_EQ(pixel(100, 50), red);
  // The right and bottom edges are exclusive: a box at 100 with width 20 ends at column 119, and
  // one at 50 with height 10 ends at row 59. Column 120 below must keep the background.
  EXPECT_EQ(pixel(119, 59), red);
  EXPECT_EQ(pixel(101, 55), red);  // two pixels wide
  EXPECT_EQ(pixel(105, 55), background);
  EXPECT_EQ(pixel(99, 50), background);
  EXPECT_EQ(pixel(120, 59), background);

  // Scaled to a larger frame, and clipped at its edges.
  Image large = MakeImage(1280, 960, 3, 5);
  // Doubled, the box starts at (1240, -20) and ends before (1440, 180). Its top and right edges
  // fall outside the image, which leaves the left edge at columns 1240 and 1241 and the bottom
  // edge at rows 178 and 179 to check.
  const Image scaled = DrawBox(large, {620, -10, 100, 100});
  EXPECT_EQ(scaled.Row(0)[3 * 1240], 255);
  EXPECT_EQ(scaled.Row(179)[3 * 1279], 255);
  EXPECT_EQ(scaled.Row(100)[3 * 1250], 5);
  // A wild box draws nothing and costs nothing.
  const Image wild = DrawBox(grey, {INT32_MAX, INT32_MIN, INT32_MAX, 5});
  EXPECT_EQ(wild.Row(0)[0], 77);
}

TEST(BoxTest, InTheImagesOwnPixelsAndTheDroppedMark) {
  const Box box{100, 60, 64, 48};
  const Box same = BoxInImage(box, 640, 480);
  EXPECT_EQ(std::vector<int>({same.left, same.top, same.width, same.height}),
            std::vector<int>({100, 60, 64, 48}));
  const Box half = BoxInImage(box, 320, 240);
  EXPECT_EQ(std::vector<int>({half.left, half.top, half.width, half.height}),
            std::vector<int>({50, 30, 32, 24}));
  // The two axes scale separately: the width doubles, giving 202 and 66, while the height is
  // unchanged, so top and height stay 3 and 1.
  const Box wide = BoxInImage({101, 3, 33, 1}, 1280, 480);
  EXPECT_EQ(std::vector<int>({wide.left, wide.top, wide.width, wide.height}),
            std::vector<int>({202, 3, 66, 1}));
  // A tenfold scale pushes both coordinates out of the int range. They must stop at its limits,
  // since a wrapped value could place the box inside the image.
  const Box wild = BoxInImage({INT32_MAX, INT32_MIN, INT32_MAX, 5}, 6400, 4800);
  EXPECT_EQ(wild.left, INT32_MAX);
  EXPECT_EQ(wild.top, INT32_MIN);

  // In a 20x10 image a border of four leaves columns 4 to 15 and rows 4 and 5 untouched. The
  // points below sit on both sides of that boundary.
  const Image marked = MarkDropped(MakeImage(20, 10, 1, 9));
  ASSERT_EQ(marked.channels, 3);
  const auto pixel = [&marked](int x, int y) {
    const uint8_t* p = marked.Row(y) + 3 * x;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  const std::vector<int> yellow{255, 255, 0}, inside{9, 9, 9};
  EXPECT_EQ(pixel(0, 0), yellow);
  EXPECT_EQ(pixel(3, 5), yellow);
  EXPECT_EQ(pixel(19, 9), yellow);
  EXPECT_EQ(pixel(10, 6), yellow);
  EXPECT_EQ(pixel(4, 4), inside);
  EXPECT_EQ(pixel(15, 5), inside);
}

TEST(SummaryTest, PercentilesPacingAndText) {
  const std::vector<int64_t> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Nearest rank takes the entry at the rounded-up position and never interpolates: 50% of ten is
  // rank 5, and 99% is 9.9, which becomes rank 10.
  EXPECT_EQ(Percentile(ten, 50), 5);
  EXPECT_EQ(Percentile(ten, 90), 9);
  EXPECT_EQ(Percentile(ten, 99), 10);
  EXPECT_EQ(Percentile(ten, 100), 10);
  EXPECT_EQ(Percentile({42}, 50), 42);
  EXPECT_EQ(Percentile({}, 50), 0);

  // Three frames at 30 per second are 3 / 30 s = 100000 us. The second case adds 1000000 / 25 =
  // 40000 us to a start that is not zero.
  EXPECT_EQ(PacedTimestampUs(0, 3, 30.0), 100000);
  EXPECT_EQ(PacedTimestampUs(1000, 1, 25.0), 41000);

  // The counts agree with one another: 10 sent less 1 refused leaves 9 accepted, which are the 6
  // reported, 2 dropped and 1 without a face. Keep that balance when changing a number here.
  RunSummary summary;
  summary.frames_total = 12;
  summary.frames_read = 10;
  summary.frames_sent = 10;
  summary.frames_refused = 1;
  summary.faces_reported = 6;
  summary.frames_dropped = 2;
  summary.frames_without_face = 1;
  summary.faces_known = true;
  summary.frames_with_face = 8;
  summary.faces_missed = 1;
  summary.feeding_seconds = 2.0;
  // Out of order on purpose: the percentiles need ascending values, so the summary has to sort
  // them itself. Sorted, p50 is rank 2, or 2.00 ms, and p90 is rank 3.6 rounded up to 4, or 4.00
  // ms.
  summary.latencies_us = {4000, 1000, 3000, 2000};
  const std::string text = FormatSummary(summary);
  EXPECT_THAT(text, HasSubstr("frames sent:      10\n"));
  EXPECT_THAT(text, HasSubstr("frames refused:   1\n"));
  EXPECT_THAT(text, HasSubstr("faces reported:   6\n"));
  EXPECT_THAT(text, HasSubstr("dropped by the flow limiter: 2 (sent while"));
  EXPECT_THAT(text, HasSubstr("drawn faces without a report: 1 of 8"));
  // The expected rate is 9 / 2.0 = 4.5 and not 10 / 2.0, although the text in brackets names all
  // ten frames.
  EXPECT_THAT(text, HasSubstr("frames per second: 4.5 (10 frames fed in 2.000 s)"));
  EXPECT_THAT(text, HasSubstr("p50 2.00 ms, p90 4.00 ms, p99 4.00 ms, max 4.00 ms"));
  EXPECT_THAT(text, Not(HasSubstr("interrupted")));

  // Without known faces the summary cannot speak of drawn faces, so the same count of 1 appears
  // under a different wording.
  summary.faces_known = false;
  summary.interrupted = true;
  const std::string files = FormatSummary(summary);
  EXPECT_THAT(files, HasSubstr("frames without a face reported: 1 (no face"));
  EXPECT_THAT(files, HasSubstr("interrupted: feeding stopped after 10 of 12"));
}

// ---------------------------------------------------------------------------
// The run loop against a library of our own that answers on the feeding
// thread: it finds the white disc of a frame (as the bundled model finds the
// synthetic face) and reports its box. With `flow_limiter`, it holds each
// answer until the next frame arrives, which it then drops, as the graph's
// flow limiter drops frames that come while one is in flight.

struct FakeLibrary {
  // Set through SetOutputStreamCallback, and called with the cookie that StartGraphExecution
  // stores. A cookie that is still null afterwards shows that no start succeeded, which some tests
  // rely on.
  PrebuiltTavelcorRunner_OutputStreamCallback callback = nullptr;
  void* cookie = nullptr;
  bool start_fails = false;
  bool flow_limiter = false;
  // Zero misses none. With 2, the second, fourth and sixth faces go unanswered, counted over
  // frames that contain a face and reach the detector.
  int miss_every = 0;  // the detector misses every n-th face
  int faces_seen = 0;
  // Frame indexes start at 0, so -1 matches no frame. The same holds for `interrupt_at`, which
  // also needs `interrupted` to be set before its frame arrives.
  int refuse_frame = -1;  // index of a frame to refuse, with `refusal`
  std::string refusal;
  // This exact text stands for "no error": GetErrorCode returns 0 for it and 1 for anything else.
  std::string error = "No error";
  int interrupt_at = -1;  // index of a frame during which Ctrl-C comes
  std::atomic<bool>* interrupted = nullptr;
  int frames = 0;
  std::vector<int> formats;
  std::string base_dir;
  bool stopped = false;
  bool reset = false;
  // An answer held back while its frame is "in the graph".
  bool in_flight = false;
  // Timestamp and answer of the frame in flight. Empty bytes mean that the frame held no reported
  // face, so nothing is delivered when it finishes.
  int64_t held_timestamp = 0;
  std::string held_bytes;
};
// The runner functions are plain function pointers without a context argument for the fake, so
// they reach their state through this pointer. RunTest points it at its own member, and calling
// them outside that fixture would dereference null.
FakeLibrary* fake = nullptr;

int SetBaseDirectoryName(const char* name, size_t length) {
  fake->base_dir.assign(name, length);
  return 0;
}
const char* GetVersion() { return "0.1"; }
int GetErrorCode() { return fake->error == "No error" ? 0 : 1; }
// The length is set even when nothing is copied, so a caller can ask for the size with a null
// buffer and call again. Text that does not fit is left out entirely, not cut short, and no
// terminating zero is written.
int GetErrorMessage(char* buffer, size_t size, size_t* length) {
  const std::string& text = fake->error;
  *length = text.size();
  if (buffer != nullptr && size >= text.size()) text.copy(buffer, text.size());
  return 0;
}
// A result other than 0 means failure, as with the real functions the runner checks.
int GetSupportedGraphConfigs(const uint8_t**, size_t*) { return 1; }
int UpdateGraphConfig(const char*, size_t) { return 0; }
int SetInputStreamData(int32_t, int64_t, const char*, size_t) { return 1; }
// Runs the callback on the calling thread, inside the call that feeds or stops. The bytes belong
// to the caller and may be a local string, so a callback that wants them later has to copy them.
void Deliver(int64_t timestamp, const std::string& bytes) {
  if (fake->callback != nullptr) {
    fake->callback(fake->cookie, 0, timestamp,
                   reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
}
int SetInputStreamPixelData(int32_t, int64_t timestamp, const uint8_t* pixels,
                            int32_t width, int32_t height, int32_t step,
                            int32_t format) {
  // Counted before anything can return early, so refused and dropped frames take an index too and
  // the indexes match the order of the calls.
  const int index = fake->frames++;
  fake->formats.push_back(format);
  // The flag is raised in the middle of the call and this frame is still processed, as when a
  // signal arrives while the library is busy. The runner can notice it at the earliest once the
  // call has returned.
  if (index == fake->interrupt_at) fake->interrupted->store(true);
  // Comes before the flow limiter, so a refused frame neither releases a held answer nor enters
  // the graph.
  if (index == fake->refuse_frame) {
    fake->error = fake->refusal;
    return 1;
  }
  if (fake->flow_limiter && fake->in_flight) {
    // The frame in the graph finishes only now: this one came while it was
    // busy, and is dropped.
    fake->in_flight = false;
    // The answer leaves with the timestamp of the earlier frame while the later one is being sent.
    // That lateness is the one sign of a drop the runner gets, because the dropped frame itself
    // returns 0 like an accepted one. If the held answer is empty, there is no sign at all.
    if (!fake->held_bytes.empty()) Deliver(fake->held_timestamp, fake->held_bytes);
    return 0;
  }
  const int bytes = format == PREBUILT_RUNNER_PIXEL_FORMAT_RGBA ? 4 : 1;
  // The search below steps through rows by width and ignores `step`, so it reads the right pixels
  // only when rows have no padding.
  EXPECT_EQ(step, width * bytes);
  // The bounds start inverted, so the first white pixel sets all four. If there is none, x1 stays
  // at -1, which is the test for "no face" below.
  int x0 = width, y0 = height, x1 = -1, y1 = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // For RGBA this looks at the first byte of each pixel alone, which is enough for grey
      // pictures expanded to colour. The cast keeps the offset from overflowing an int on large
      // frames.
      if (pixels[(static_cast<size_t>(y) * width + x) * bytes] == 255) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
  }
  std::string answer;
  if (x1 >= 0) {
    ++fake->faces_seen;
    if (fake->miss_every == 0 || fake->faces_seen % fake->miss_every != 0) {
      graph_runner::face::FaceOutput output;
      // Converts from image pixels to the 640x480 space, rounding down: in a 1280-wide frame
      // column 200 becomes 100. The bounds are inclusive, hence the + 1 in the sizes: columns 100
      // to 163 are 64 wide.
      output.mutable_box()->set_left(x0 * 640 / width);
      output.mutable_box()->set_top(y0 * 480 / height);
      output.mutable_box()->set_width((x1 - x0 + 1) * 640 / width);
      output.mutable_box()->set_height((y1 - y0 + 1) * 480 / height);
      output.mutable_pose()->set_first_angle(0);
      output.mutable_pose()->set_second_angle(0);
      answer = output.SerializeAsString();
    }
  }
  if (fake->flow_limiter) {
    // Set even when the answer is empty, since a frame without a face occupies the graph too and
    // the next one is dropped behind it.
    fake->in_flight = true;
    fake->held_timestamp = timestamp;
    fake->held_bytes = answer;
  } else if (!answer.empty()) {
    Deliver(timestamp, answer);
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
  // Fails before the cookie is stored and leaves a text for GetErrorMessage, which the runner is
  // expected to quote.
  if (fake->start_fails) {
    fake->error = "INTERNAL: the model could not be loaded";
    return 1;
  }
  fake->cookie = cookie;
  return 0;
}
// Delivers the held answer before returning, so the callback and its cookie must remain valid
// until the stop has finished. With no later frame to push it out, this is how the last answer
// reaches the runner.
int StopGraphExecution(bool) {
  fake->stopped = true;
  // The frame still inside comes out.
  if (fake->in_flight && !fake->held_bytes.empty()) {
    Deliver(fake->held_timestamp, fake->held_bytes);
  }
  fake->in_flight = false;
  return 0;
}
int StartGraphProfiling(float, float) { return 0; }
int StopGraphProfiling() { return 0; }
int ResetGraph() {
  fake->reset = true;
  return 0;
}
int GetDebugInfo(const uint8_t**, size_t*) { return 1; }

// Fills each pointer of the table, which start out null. Their types are taken from the real
// declarations, so a fake function whose signature drifts from the library's header does not
// compile.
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

namespace fs = std::filesystem;

class RunTest : public ::testing::Test {
 protected:
  RunTest() {
    // Members exist before the constructor body runs, so taking their addresses here is fine even
    // though they are declared further down.
    fake = &library_;
    library_.interrupted = &interrupted_;
    // A directory of this process's own: several checkouts may run these
    // tests at once on one machine.
    std::string pattern =
        (fs::path(::testing::TempDir()) /
         ("host_runner_" +
          std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
          ".XXXXXX"))
            .string();
    // mkdtemp replaces the six X characters in the string itself, so afterwards `pattern` holds
    // the name of the directory it made.
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a directory like " << pattern;
    }
    root_ = pattern;
    fs::create_directories(root_ / "models");
    // One byte of content is enough: the runner wants readable, regular, non-empty files, and the
    // fake library never opens them.
    for (const char* name : {kModelFileName, kAnchorsFileName}) {
      FILE* f = fopen((root_ / "models" / name).c_str(), "wb");
      fputs("x", f);
      fclose(f);
    }
  }
  ~RunTest() override {
    fake = nullptr;
    fs::remove_all(root_);
  }

  // Settings for a run without waiting. No drain time is needed because the fake answers on the
  // feeding thread, and what it still holds comes out during the stop.
  RunnerOptions Fast() const {
    RunnerOptions options;
    options.base_dir = (root_ / "models").string();
    options.fps = 0;
    options.drain_ms = 0;
    options.progress_every = 0;
    return options;
  }

  // Empties the text of both streams, so a test sees the output of its latest run alone. It resets
  // neither their error flags nor the fake library, whose counters carry over until the test
  // assigns a new FakeLibrary.
  int RunWith(const RunnerOptions& options) {
    out_.str("");
    err_.str("");
    return host_runner::Run(options, FakeApi(), out_, err_, &interrupted_);
  }

  // Writes a 640x480 PNG, grey 40 everywhere, with synthetic frame
  // `face_index`'s face when it is not negative.
  std::string WriteFrame(const std::string& name, int face_index) {
    Image image = MakeImage(640, 480, 1, 40);
    // Replaces the whole picture, so the file also carries the gradient of the synthetic frame in
    // place of the even grey.
    if (face_index >= 0) image = MakeSyntheticFrame(face_index, 640, 480).image;
    const std::string path = (root_ / "in" / name).string();
    fs::create_directories(root_ / "in");
    EXPECT_TRUE(WritePngFile(image, path).ok());
    return path;
  }

  FakeLibrary library_;
  std::atomic<bool> interrupted_{false};
  fs::path root_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(RunTest, MissingModelFilesStopTheRunBeforeTheLibraryStarts) {
  RunnerOptions options = Fast();
  options.base_dir = (root_ / "nowhere").string();
  EXPECT_EQ(RunWith(options), kExitNotStarted);
  EXPECT_EQ(err_.str(), "host_runner: cannot read model file " +
                            (root_ / "nowhere" / kModelFileName).string() +
                            ": No such file or directory (--base_dir names the "
                            "model directory)\n");
  EXPECT_EQ(out_.str(), "");
  // Still null, so the model files were checked before the library was asked to start.
  EXPECT_EQ(library_.cookie, nullptr);

  fs::remove(root_ / "models" / kAnchorsFileName);
  fs::create_directory(root_ / "models" / kAnchorsFileName);
  EXPECT_EQ(RunWith(Fast()), kExitNotStarted);
  EXPECT_THAT(err_.str(), HasSubstr(kAnchorsFileName + std::string(": Is a directory")));

  fs::remove(root_ / "models" / kAnchorsFileName);
  // Opening for writing and closing at once leaves a file of length zero, which exists and is
  // regular but holds no model.
  FILE* empty = fopen((root_ / "models" / kAnchorsFileName).c_str(), "wb");
  fclose(empty);
  EXPECT_EQ(RunWith(Fast()), kExitNotStarted);
  EXPECT_THAT(err_.str(), HasSubstr(kAnchorsFileName + std::string(": empty file")));
  EXPECT_EQ(library_.cookie, nullptr);
}

TEST_F(RunTest, AGraphThatDoesNotStartIsReportedWithTheModelFiles) {
  library_.start_fails = true;
  EXPECT_EQ(RunWith(Fast()), kExitNotStarted);
  EXPECT_THAT(err_.str(),
              HasSubstr("host_runner: the library did not start its graph "
                        "(result 1): INTERNAL: the model could not be loaded "
                        "(model files: " +
                        (root_ / "models" / kModelFileName).string()));
  // The directory was handed over before the start was tried. The checks after it show that no
  // frame followed the failure and that the library was reset all the same.
  EXPECT_EQ(library_.base_dir, (root_ / "models").string());
  EXPECT_EQ(library_.frames, 0);
  EXPECT_TRUE(library_.reset);
}

TEST_F(RunTest, DropsCountedFromWhatTheGraphReportsAndMissesApart) {
  library_.flow_limiter = true;
  RunnerOptions options = Fast();
  // Frames 0, 2, 4 up to 14 enter the graph, and each is released by the odd frame behind it. All
  // eight have a face, since the gaps at 7 and 15 are odd, which gives 8 reports, 8 drops and no
  // misses among the 14 drawn faces.
  options.frames = 16;
  options.progress_every = 5;
  EXPECT_EQ(RunWith(options), kExitOk) << err_.str();
  EXPECT_EQ(library_.frames, 16);
  EXPECT_TRUE(library_.stopped && library_.reset);
  // The even frames enter the graph, the odd ones are dropped behind them;
  // frames 7 and 15 have no face.
  const std::string out = out_.str();
  EXPECT_THAT(out, HasSubstr("faces reported:   8\n"));
  EXPECT_THAT(out, HasSubstr("dropped by the flow limiter: 8 "));
  EXPECT_THAT(out, HasSubstr("drawn faces without a report: 0 of 14"));
  EXPECT_THAT(out, HasSubstr("boxes off the drawn face: 0\n"));
  const SyntheticFrame first = MakeSyntheticFrame(0, 640, 480);
  EXPECT_EQ(out.rfind("frame_000000: face at ", 0), 0u);
  EXPECT_THAT(out, HasSubstr(absl::StrFormat(
                       " us, box (%d, %d, 64, 64) in 640x480, (%d, %d, 64, 64) "
                       "in its 640x480 pixels, pose (0, 0)\n",
                       first.expected.left, first.expected.top,
                       first.expected.left, first.expected.top)));
  EXPECT_THAT(out, Not(HasSubstr("frame_000001: face")));
  // Progress comes every 5 frames, so the last line is at 15 of 16. 15 * 100 / 16 is 93.75, shown
  // rounded down.
  EXPECT_THAT(err_.str(), HasSubstr("host_runner: 15 of 16 frames sent (93%)"));

  // Without the flow limiter, faces the detector misses are misses.
  library_ = FakeLibrary();
  // A new FakeLibrary has a null flag pointer, so it is connected again. The global `fake` needs
  // no update, as the object is assigned in place.
  library_.interrupted = &interrupted_;
  // Of the 14 drawn faces every second one goes unanswered, which makes 7 misses. Frame 1 holds
  // the second face and is the first of them. No answer comes late here, so none may be counted as
  // a drop.
  library_.miss_every = 2;
  options.verbosity = 2;
  EXPECT_EQ(RunWith(options), kExitOk);
  EXPECT_THAT(out_.str(), HasSubstr("dropped by the flow limiter: 0 "));
  EXPECT_THAT(out_.str(), HasSubstr("drawn faces without a report: 7 of 14"));
  EXPECT_THAT(out_.str(), HasSubstr("frame_000001: no face reported\n"));
}

TEST_F(RunTest, FaceLinesNameTheirFilesAndPicturesTheirFate) {
  const std::string face = WriteFrame("face.jpg.png", 3);
  const std::string other = WriteFrame("other.png", 5);
  const std::string empty = WriteFrame("empty.png", -1);
  FILE* f = fopen((root_ / "in" / "broken.pgm").c_str(), "wb");
  // A header promising 2x2 pixels with no pixel data behind it. The file has to be skipped and
  // counted without ending the run.
  fputs("P5 2 2 255\n", f);
  fclose(f);
  library_.flow_limiter = true;
  RunnerOptions options = Fast();
  // Positional files in the order given, a directory in name order.
  options.inputs = {face, other, (root_ / "in").string()};
  options.output_dir = (root_ / "out").string();
  EXPECT_EQ(RunWith(options), kExitOk) << err_.str();
  const std::string out = out_.str();
  // Sent: face (answered), other (dropped behind it), empty (no face),
  // face.jpg.png (dropped behind a frame without a face: not seen as a
  // drop), other.png (answered).
  EXPECT_EQ(out.rfind(face + ": face at ", 0), 0u) << out;
  EXPECT_THAT(out, HasSubstr("\n" + other + ": face at "));
  EXPECT_THAT(out, Not(HasSubstr("drawn")));
  // Two files named directly plus three readable ones in the directory make 5. Both positional
  // files are read again there, as inputs are not merged when they repeat.
  EXPECT_THAT(out, HasSubstr("frames read:      5 (1 files skipped)"));
  EXPECT_THAT(out, HasSubstr("faces reported:   2\n"));
  EXPECT_THAT(out, HasSubstr("dropped by the flow limiter: 1 "));
  EXPECT_THAT(out, HasSubstr("frames without a face reported: 2 "));
  EXPECT_THAT(err_.str(), HasSubstr("host_runner: skipping " +
                                    (root_ / "in" / "broken.pgm").string() +
                                    ": malformed PGM/PPM file"));

  // One picture per frame read, named after its file.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_ / "out")) {
    names.insert(entry.path().filename().string());
  }
  // A second picture of the same name gets "-2" in front of its last extension, so the ".jpg"
  // inside the first name stays. The set sorts by character, and '-' comes before '.', which puts
  // the numbered names first.
  EXPECT_THAT(names, testing::ElementsAre("empty.png", "face.jpg-2.png",
                                          "face.jpg.png", "other-2.png",
                                          "other.png"));
  // other.png was sent twice: the first time it was dropped, so out/other.png has the yellow
  // border, and the second time it was answered, so out/other-2.png has the red box.
  const SyntheticFrame drawn = MakeSyntheticFrame(5, 640, 480);
  absl::StatusOr<Image> boxed = ReadImageFile((root_ / "out" / "other-2.png").string());
  ASSERT_TRUE(boxed.ok()) << boxed.status();
  const uint8_t* corner = boxed->Row(drawn.expected.top) + 3 * drawn.expected.left;
  EXPECT_EQ(std::vector<int>(corner, corner + 3), std::vector<int>({255, 0, 0}));
  absl::StatusOr<Image> dropped = ReadImageFile((root_ / "out" / "other.png").string());
  ASSERT_TRUE(dropped.ok());
  EXPECT_EQ(std::vector<int>(dropped->Row(0), dropped->Row(0) + 3),
            std::vector<int>({255, 255, 0}));
  absl::StatusOr<Image> plain = ReadImageFile((root_ / "out" / "empty.png").string());
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->Row(0)[0], 40);

  // Results that cannot be written fail the run.
  options.output_dir.clear();
  library_ = FakeLibrary();
  // With the bad bit set, each write to the stream fails, like a closed standard output. Run is
  // called directly because the error text is looked for by substring and the old text does no
  // harm.
  out_.setstate(std::ios::badbit);
  EXPECT_EQ(host_runner::Run(options, FakeApi(), out_, err_, &interrupted_),
            kExitUsage);
  EXPECT_THAT(err_.str(), HasSubstr("host_runner: cannot write standard output: "));
  // Removes the error flag. RunWith replaces the text alone, so without this the quiet run below
  // would fail as well.
  out_.clear();

  // Quiet: the summary only.
  options.verbosity = 0;
  options.output_dir.clear();
  library_ = FakeLibrary();
  EXPECT_EQ(RunWith(options), kExitOk);
  EXPECT_EQ(out_.str().rfind("summary:\n", 0), 0u) << out_.str();
}

TEST_F(RunTest, AnOutputDirectoryThatCannotBeWrittenFailsTheRun) {
  const std::string face = WriteFrame("face.png", 0);
  RunnerOptions options = Fast();
  options.inputs = {face};
  // Under a regular file: not a directory.
  options.output_dir = face + "/out";
  EXPECT_EQ(RunWith(options), kExitUsage);
  EXPECT_THAT(err_.str(), HasSubstr("host_runner: cannot create output directory " +
                                    face + "/out: Not a directory"));
  EXPECT_EQ(library_.frames, 0);

  // A picture that cannot be written: a directory holds its name.
  fs::create_directories(root_ / "out" / "face.png");
  options.output_dir = (root_ / "out").string();
  // The same file twice, to show that one failed picture ends the writing of pictures but not the
  // run: both faces are still reported, and the failure shows in the exit code.
  options.inputs = {face, face};
  EXPECT_EQ(RunWith(options), kExitPictureNotWritten);
  EXPECT_THAT(err_.str(), HasSubstr("host_runner: cannot write " +
                                    (root_ / "out" / "face.png").string() +
                                    ": Is a directory; no more pictures"));
  EXPECT_THAT(out_.str(), HasSubstr("faces reported:   2"));
}

TEST_F(RunTest, TheGraphsFirstErrorStopsFeedingOtherRefusalsAreCounted) {
  library_.refuse_frame = 2;
  library_.refusal =
      "INTERNAL: Graph has errors: \nCalculator::Open() for node failed";
  RunnerOptions options = Fast();
  options.frames = 40;
  EXPECT_EQ(RunWith(options), kExitGraphFailed);
  // Frames 0 and 1 were taken and frame 2 was refused. The other 37 must not be sent once the
  // graph itself has failed.
  EXPECT_EQ(library_.frames, 3);
  EXPECT_THAT(err_.str(),
              HasSubstr("host_runner: the graph failed; feeding stopped at "
                        "frame_000002: INTERNAL: Graph has errors: \n"
                        "Calculator::Open() for node failed (model files: "));
  EXPECT_THAT(out_.str(), HasSubstr("frames refused:   1\n"));
  EXPECT_TRUE(library_.stopped && library_.reset);

  // A message about anchors names the anchors file.
  library_ = FakeLibrary();
  library_.refuse_frame = 0;
  // The start of the text marks a failure of the graph, while the mention of anchors further on
  // makes the runner name the anchors file instead of both model files.
  library_.refusal =
      "INTERNAL: Graph has errors: \nCalculator::Open() failed: "
      "options_.mutable_anchor_layers()->ParseFromArray()";
  EXPECT_EQ(RunWith(options), kExitGraphFailed);
  EXPECT_THAT(err_.str(), HasSubstr("ParseFromArray() (anchors file: " +
                                    (root_ / "models" / kAnchorsFileName).string() +
                                    ")\n"));

  // A refusal of one frame, with its reason, is not the graph's failure.
  library_ = FakeLibrary();
  library_.refuse_frame = 2;
  // A different kind of error, so feeding goes on to the fourth frame and the exit code is 0. The
  // refused frame still counts as sent: 4 sent, 1 refused.
  library_.refusal = "INVALID_ARGUMENT: the frame is larger than the library takes";
  options.frames = 4;
  EXPECT_EQ(RunWith(options), kExitOk);
  EXPECT_EQ(library_.frames, 4);
  EXPECT_THAT(out_.str(), HasSubstr("frames sent:      4\n  frames refused:   1\n"));
  EXPECT_THAT(err_.str(), HasSubstr("host_runner: frame frame_000002 refused: "
                                    "INVALID_ARGUMENT: the frame is larger"));

  // An input that does not exist is an error of usage and ends the run, unlike an unreadable
  // picture inside a directory, which is skipped. The whole error text is compared, so no other
  // line may appear.
  options.inputs = {(root_ / "nonexistent").string()};
  EXPECT_EQ(RunWith(options), kExitUsage);
  EXPECT_EQ(err_.str(), "host_runner: " + (root_ / "nonexistent").string() +
                            ": No such file or directory\n");
}

TEST_F(RunTest, CtrlCStopsFeedingDrainsAndSummarises) {
  library_.flow_limiter = true;
  // Frames 0 and 2 are answered when 1 and 3 are dropped behind them, and frame 4 then enters the
  // graph. The flag rises during that call, so 5 frames arrive and the answer to the last one is
  // delivered by the stop.
  library_.interrupt_at = 4;
  RunnerOptions options = Fast();
  options.frames = 1000;
  options.fps = 1000;
  // Fast() turns progress lines off, yet the status line is expected all the same.
  options.status_line = true;
  EXPECT_EQ(RunWith(options), kExitInterrupted);
  EXPECT_EQ(library_.frames, 5);
  EXPECT_TRUE(library_.stopped && library_.reset);
  // The frame inside the graph at the stop came out.
  EXPECT_THAT(out_.str(), HasSubstr("frame_000004: face"));
  EXPECT_THAT(out_.str(), HasSubstr("interrupted: feeding stopped after 5 of 1000"));
  // On a terminal progress is one line, redrawn, and cleared at the end.
  EXPECT_THAT(err_.str(), HasSubstr("\r\033[Khost_runner: "));
  EXPECT_EQ(err_.str().find('\n'), std::string::npos);
}

}  // namespace
}  // namespace host_runner
