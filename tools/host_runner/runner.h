// The host runner's work, apart from loading the library: command-line
// options, the synthetic frame sequence, drawing reported boxes, the run
// loop that feeds frames through the runner functions and collects the
// outputs, and the closing summary.

#ifndef TOOLS_HOST_RUNNER_RUNNER_H_
#define TOOLS_HOST_RUNNER_RUNNER_H_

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
  kExitUsage = 1,          // bad arguments, library not loadable
  kExitNotStarted = 3,     // the library refused to start its graph
  kExitBoxMismatch = 4,    // synthetic faces reported at the wrong place
  kExitNoFrames = 5,       // not one frame could be read
  kExitMemoryGrowth = 6,   // resident memory grew past --max_growth_mb
};

struct RunnerOptions {
  std::string library;
  // Directory of the model files; empty: leave the library's default.
  std::string base_dir;
  // An image file or a directory of them; empty: the synthetic sequence.
  std::string input;
  int frames = 300;  // synthetic frames
  int width = 640;   // synthetic frame size
  int height = 480;
  double fps = 30.0;  // pacing; 0: as fast as possible
  std::string output_dir;  // PNG of every frame with its box; empty: none
  int drain_ms = 2000;     // longest wait for outputs after the last frame
  int progress_every = 100;  // frames between progress lines; 0: none
  bool quiet = false;        // no line per output
  // Largest growth of resident memory, in MiB, allowed from the end of the
  // first tenth of the frames to the end of the run; 0: not checked.
  int max_growth_mb = 0;
};

// Parses "--name=value" arguments (argv[0] excluded). "--help" gives a
// status whose message is the usage text.
absl::StatusOr<RunnerOptions> ParseArguments(
    const std::vector<std::string>& args);
std::string Usage();

// A face box in the 640x480 space the library reports in.
struct Box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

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

// Latency percentile by nearest rank over `sorted_us` (ascending); 0 when
// empty. `percent` is in (0, 100].
int64_t Percentile(const std::vector<int64_t>& sorted_us, double percent);

// Timestamp (microseconds) of frame `index` when pacing at `fps` from
// `start_us`.
int64_t PacedTimestampUs(int64_t start_us, int64_t index, double fps);

struct RunSummary {
  int64_t frames_read = 0;
  int64_t files_skipped = 0;
  int64_t frames_sent = 0;
  int64_t frames_accepted = 0;
  int64_t faces_reported = 0;
  // Synthetic runs only: accepted frames with a face, and boxes that did not
  // match the drawn face.
  bool faces_known = false;
  int64_t frames_with_face = 0;
  int64_t boxes_mismatched = 0;
  double seconds = 0.0;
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

// Drives the library through one run: base directory, callback, start,
// frames, stop, reset. Progress and per-output lines go to `out`, problems
// to `err`. Returns an ExitCode.
int Run(const RunnerOptions& options, const LibraryApi& api, std::ostream& out,
        std::ostream& err);

}  // namespace host_runner

#endif  // TOOLS_HOST_RUNNER_RUNNER_H_
