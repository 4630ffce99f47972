// The host runner's work, apart from loading the library: command-line
// options, the synthetic frame sequence, drawing reported boxes, the run
// loop that feeds frames through the runner functions and collects the
// outputs, and the closing summary.

#ifndef TOOLS_HOST_RUNNER_RUNNER_H_
#define TOOLS_HOST_RUNNER_RUNNER_H_

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "graph_runner/mirrowin/prebuilt_runner.h"
#include "tools/host_runner/image_io.h"
#include "absl/status/statusor.h"

namespace host_runner {

// Exit codes of the runner.
enum ExitCode {
  kExitOk = 0,
  kExitUsage = 1,          // bad arguments, unusable input or output
                           // directory, library not loadable, standard
                           // output not writable
  kExitNotStarted = 3,     // model files missing, or the graph did not start
  kExitBoxMismatch = 4,    // synthetic faces reported at the wrong place
  kExitNoFrames = 5,       // not one frame could be read
  kExitMemoryGrowth = 6,   // resident memory grew past --max_growth_mb
  kExitGraphFailed = 7,    // the graph failed during the run; feeding stopped
  kExitPictureNotWritten = 8,  // a picture of --output_dir could not be written
  kExitInterrupted = 130,  // Ctrl-C: feeding stopped, outputs drained
};

// The model files the library reads from its base directory, and the
// directory it uses when none is set.
constexpr char kModelFileName[] = "fssd_100_8bit_gray_4orient_rc1_v2.tflite";
constexpr char kAnchorsFileName[] = "fssd_anchors_v2.pb";
constexpr char kLibraryDefaultBaseDir[] = "/data/test";

struct RunnerOptions {
  std::string library;
  // Directory of the model files; empty: the library's own default.
  std::string base_dir;
  // Image files or directories of them; none: the synthetic sequence.
  std::vector<std::string> inputs;
  int frames = 300;  // synthetic frames
  int width = 640;   // synthetic frame size
  int height = 480;
  double fps = 30.0;  // pacing; 0: as fast as possible
  std::string output_dir;  // PNG of every frame with its box; empty: none
  int drain_ms = 2000;     // longest wait for outputs after the last frame
  int progress_every = 100;  // frames between progress lines; 0: none
  int verbosity = 1;         // 0 quiet (-q), 1 normal, 2 verbose (-v)
  // Standard error is a terminal: progress is one status line, redrawn.
  bool status_line = false;
  // Largest growth of resident memory, in MiB, allowed from the end of the
  // first tenth of the frames to the end of the run; 0: not checked.
  int max_growth_mb = 0;
};

enum class Command { kRun, kHelp, kVersion };
struct ParsedArguments {
  Command command = Command::kRun;
  RunnerOptions options;
};

// Parses the arguments (argv[0] excluded): "--name=value" or "--name value",
// short forms -h, -q, -v, positional inputs, "--" before inputs that start
// with a dash. Errors are one line without the program name.
absl::StatusOr<ParsedArguments> ParseArguments(
    const std::vector<std::string>& args);
std::string Usage();
std::string VersionText();

// A face box in the 640x480 space the library reports in.
struct Box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// `box` (640x480 space) in the pixels of a width x height image, rounded to
// the nearest pixel.
Box BoxInImage(const Box& box, int width, int height);

// Synthetic sequence: a face of diameter 64 (the size the bundled model
// finds at the library's search scale) moving across a dim gradient, absent
// from every eighth frame.
constexpr int kSyntheticFaceDiameter = 64;
struct SyntheticFrame {
  Image image;  // grey
  bool has_face = false;
  Box expected;  // the box the library should report, when has_face
};
SyntheticFrame MakeSyntheticFrame(int index, int width, int height);

// Whether a reported box matches an expected one within `tolerance` pixels
// on every side.
bool BoxesMatch(const Box& reported, const Box& expected, int tolerance);

// An RGB copy of `image` with `box` (640x480 space, scaled to the image)
// drawn as a red outline two pixels wide, clipped to the image.
Image DrawBox(const Image& image, const Box& box);
// An RGB copy of `image` with a yellow border four pixels wide: the mark of
// a frame the flow limiter dropped.
Image MarkDropped(const Image& image);

// Latency percentile by nearest rank over `sorted_us` (ascending); 0 when
// empty. `percent` is in (0, 100].
int64_t Percentile(const std::vector<int64_t>& sorted_us, double percent);

// Timestamp (microseconds) of frame `index` when pacing at `fps` from
// `start_us`.
int64_t PacedTimestampUs(int64_t start_us, int64_t index, double fps);

struct RunSummary {
  int64_t frames_total = 0;  // frames the run meant to send
  int64_t frames_read = 0;
  int64_t files_skipped = 0;
  int64_t frames_sent = 0;
  int64_t frames_refused = 0;
  int64_t faces_reported = 0;
  // Accepted frames left without a face: sent while an earlier frame was
  // still in the graph (its face came back after they were sent), and the
  // others (no face found, or dropped behind a frame without a face).
  int64_t frames_dropped = 0;
  int64_t frames_without_face = 0;
  // Synthetic runs only: accepted frames with a drawn face, the drawn faces
  // among the frames without a face (not dropped), and reported boxes off
  // the drawn face.
  bool faces_known = false;
  int64_t frames_with_face = 0;
  int64_t faces_missed = 0;
  int64_t boxes_mismatched = 0;
  int64_t unexpected_outputs = 0;  // not a FaceOutput, or for no frame sent
  bool interrupted = false;
  double feeding_seconds = 0.0;  // first frame sent to the last one taken
  std::vector<int64_t> latencies_us;  // intake to callback, per output
  // Resident memory after the first tenth of the frames and at the end, in
  // bytes; 0 where unknown.
  int64_t resident_warm_bytes = 0;
  int64_t resident_end_bytes = 0;
};

// This process's resident memory in bytes; 0 when it cannot be read.
int64_t ResidentBytes();
// The closing lines.
std::string FormatSummary(const RunSummary& summary);

// The seventeen runner functions.
struct LibraryApi {
#define HOST_RUNNER_DECLARE_MEMBER(name) decltype(&::name) name = nullptr;
  PREBUILT_RUNNER_FUNCTIONS(HOST_RUNNER_DECLARE_MEMBER)
#undef HOST_RUNNER_DECLARE_MEMBER
};

// The library's last error text.
std::string ErrorMessage(const LibraryApi& api);

// Drives the library through one run: model files checked, base directory,
// callback, start, frames, stop, reset. Face lines and the summary go to
// `out`; errors, progress and notes to `err`, each line starting with
// "host_runner: ". Feeding stops early when `*interrupted` becomes true.
// Returns an ExitCode.
int Run(const RunnerOptions& options, const LibraryApi& api, std::ostream& out,
        std::ostream& err, const std::atomic<bool>* interrupted = nullptr);

}  // namespace host_runner

#endif  // TOOLS_HOST_RUNNER_RUNNER_H_
