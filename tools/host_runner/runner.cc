/*
 * Parses the runner's options, makes or reads frames, feeds them to the loaded library and matches
 * each face it reports with the frame it came from. Run is the centre: it takes frames from
 * FrameSource, notes each one in RunState::open under its timestamp and passes the pixels on.
 * OnOutput settles the noted frames as answers arrive, and WritePictures saves their pictures on a
 * thread of its own. The three share RunState under its mutex and print through Console. After
 * feeding, Run drains the graph, settles what is left, joins the writer and turns the counts into
 * a summary and an exit code.
 */
#include "tools/host_runner/runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/string_view.h"
#include "graph_runner/mirrowin/face_output.pb.h"
#include "tools/face_model/synthetic_face.h"

namespace host_runner {

// ---------------------------------------------------------------------------
// Options

std::string Usage() {
  // The model file names and the library's directory come from the constants Run uses. The other
  // defaults, the limits and the exit codes are plain text here and have to be changed together
  // with the code.
  return absl::StrCat(
      "Usage: host_runner [OPTION]... [FILE|DIRECTORY]...\n"
      "Loads libmirrowin.so as the pipeline runner does, feeds it frames and\n"
      "prints every face it reports, then a summary.\n"
      "\n"
      "Frames come from the PGM, PPM, PNG and JPEG files given (a directory\n"
      "gives its files in name order; unreadable files are reported and\n"
      "skipped), or, with no file, from a synthetic sequence of grey frames\n"
      "with the face pattern of the bundled model.\n"
      "\n"
      "Each face line names its frame and gives the box twice: in the\n"
      "640x480 space the library reports every box in, whatever the frame\n"
      "size, and in the image's own pixels. Results go to standard output;\n"
      "progress and errors to standard error.\n"
      "\n"
      "Options (--name=VALUE or --name VALUE):\n"
      "  --input=PATH        a file or directory to read, like a positional\n"
      "                      argument (may be repeated)\n"
      "  --library=PATH      libmirrowin.so to load (default: next to the\n"
      "                      runner, then its place in the build tree)\n"
      "  --base_dir=DIR      model directory given to the library; it must\n"
      "                      hold ", kModelFileName, "\n"
      "                      and ", kAnchorsFileName, " (default: the bundled\n"
      "                      models, else the library's ", kLibraryDefaultBaseDir, ")\n"
      "  --frames=N          number of synthetic frames (default 300)\n"
      "  --width=W --height=H  synthetic frame size (default 640x480)\n"
      "  --fps=F             frames per second, as a camera would send them;\n"
      "                      0 sends them as fast as possible (default 30)\n"
      "  --output_dir=DIR    write every frame there as NAME.png: a face with\n"
      "                      its box in red, a frame the flow limiter dropped\n"
      "                      with a yellow border, others as they are\n"
      "  --drain_ms=MS       longest wait for outputs after the last frame\n"
      "                      (default 2000)\n"
      "  --progress_every=N  progress line every N frames when standard error\n"
      "                      is not a terminal (a status line when it is);\n"
      "                      0 for none (default 100)\n"
      "  --max_growth_mb=N   fail (exit 6) when resident memory grows by more\n"
      "                      than N MiB after the first tenth of the frames;\n"
      "                      0 for no check (default)\n"
      "  -q, --quiet         no face lines and no progress: the summary only\n"
      "  -v, --verbose       also the library and model used, and a line for\n"
      "                      every frame left without a face\n"
      "  -h, --help          show this help and exit\n"
      "      --version       show the version and exit\n"
      "\n"
      "Ctrl-C stops feeding; the frames inside the graph are drained and the\n"
      "summary printed.\n"
      "\n"
      "Exit status:\n"
      "  0    done\n"
      "  1    bad arguments, unusable input or output directory, library not\n"
      "       loadable, standard output not writable\n"
      "  3    model files missing, or the library did not start its graph\n"
      "  4    synthetic faces reported at the wrong place\n"
      "  5    not one frame could be read\n"
      "  6    resident memory grew past --max_growth_mb\n"
      "  7    the graph failed during the run (feeding stopped at its first\n"
      "       error)\n"
      "  8    a picture could not be written to --output_dir\n"
      "  130  interrupted (Ctrl-C)\n");
}

std::string VersionText() {
  return absl::StrCat("host_runner (mirrowin) ", HOST_RUNNER_VERSION, "\n");
}

// Reads the arguments from left to right, so a later option replaces an earlier one while inputs
// add up. Help and version return at once: a bad option before them is still an error, one after
// them is not looked at.
absl::StatusOr<ParsedArguments> ParseArguments(
    const std::vector<std::string>& args) {
  ParsedArguments parsed;
  RunnerOptions& options = parsed.options;
  bool only_inputs = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument and a lone "-" count as inputs, as does everything after "--".
    if (only_inputs || arg.size() < 2 || arg[0] != '-') {
      options.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_inputs = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      parsed.command = Command::kHelp;
      return parsed;
    }
    if (arg == "--version") {
      parsed.command = Command::kVersion;
      return parsed;
    }
    if (arg == "-q" || arg == "--quiet") {
      options.verbosity = 0;
      continue;
    }
    if (arg == "-v" || arg == "--verbose") {
      options.verbosity = 2;
      continue;
    }
    // Names of the options that take a value. The chain below treats whatever it does not name as
    // fps, so a name added here needs a branch there too.
    static const std::set<std::string> kValued = {
        "input",  "library",  "base_dir",       "output_dir",
        "frames", "width",    "height",         "fps",
        "drain_ms", "progress_every", "max_growth_mb"};
    const size_t eq = arg.find('=');
    // For "--fps=15" the sign is at 5, so three characters from position 2 give "fps"; without a
    // sign the rest of the argument is the name. An argument with a single dash gets an empty
    // name, which is not in the set and ends as an unknown option.
    const std::string name =
        arg.rfind("--", 0) == 0 ? arg.substr(2, eq == std::string::npos ? eq : eq - 2)
                                : std::string();
    if (kValued.count(name) == 0) {
      return absl::InvalidArgumentError(absl::StrCat(
          "unknown option '",
          arg.substr(0, eq == std::string::npos ? eq : eq), "'"));
    }
    std::string value;
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken as the value whatever it looks like: "--input --quiet" names a
      // file called "--quiet".
      value = args[++i];
    } else {
      return absl::InvalidArgumentError(
          absl::StrCat("option '--", name, "' needs a value"));
    }
    const auto bad = [&](absl::string_view why) {
      return absl::InvalidArgumentError(
          absl::StrCat("option '--", name, "' needs ", why, ", not '", value, "'"));
    };
    // Leaves the target at its earlier value when the text is no whole number or lies outside the
    // inclusive range.
    const auto int_in = [&](int* target, int low, int high) -> absl::Status {
      int v;
      if (!absl::SimpleAtoi(value, &v) || v < low || v > high) {
        return bad(absl::StrCat("a whole number from ", low, " to ", high));
      }
      *target = v;
      return absl::OkStatus();
    };
    absl::Status status;
    if (name == "input") {
      options.inputs.push_back(value);
    } else if (name == "library") {
      options.library = value;
    } else if (name == "base_dir") {
      options.base_dir = value;
    } else if (name == "output_dir") {
      options.output_dir = value;
    } else if (name == "frames") {
      status = int_in(&options.frames, 1, 100000000);
    } else if (name == "width") {
      status = int_in(&options.width, 64, kMaxImageSide);
    } else if (name == "height") {
      status = int_in(&options.height, 64, kMaxImageSide);
    } else if (name == "drain_ms") {
      status = int_in(&options.drain_ms, 0, 3600000);
    } else if (name == "max_growth_mb") {
      status = int_in(&options.max_growth_mb, 0, 1000000);
    } else if (name == "progress_every") {
      status = int_in(&options.progress_every, 0, 100000000);
    } else {  // fps
      double fps;
      // Written as !(fps >= 0.0) so that NaN is refused as well; fps < 0.0 would let it through.
      // Infinity fails the upper limit.
      if (!absl::SimpleAtod(value, &fps) || !(fps >= 0.0) || fps > 1e6) {
        status = bad("a rate from 0 to 1000000");
      } else {
        options.fps = fps;
      }
    }
    if (!status.ok()) return status;
  }
  // Checked after the loop because width and height can come in either order, and each may be
  // valid alone: 32768 x 32768 passes both ranges but is 2^30 pixels, over the limit of 2^27.
  if (static_cast<int64_t>(options.width) * options.height > kMaxImagePixels) {
    return absl::InvalidArgumentError("synthetic frame size is too large");
  }
  return parsed;
}

// ---------------------------------------------------------------------------
// Synthetic frames, boxes, statistics

SyntheticFrame MakeSyntheticFrame(int index, int width, int height) {
  // The result depends on the index and the size alone, without clock or randomness, so the same
  // call gives the same picture and expected box in the runner, the tools and the tests.
  SyntheticFrame frame;
  frame.image = MakeImage(width, height, 1, 0);
  // A dim diagonal gradient, at most 70: well below the face's grey. Its
  // value depends on x + y only, so row y is the table from index y on.
  std::vector<uint8_t> diagonal(static_cast<size_t>(width) + height);
  for (size_t sum = 0; sum < diagonal.size(); ++sum) {
    // For 640x480 the table runs from 30 at sum 0 over 50 at sum 560 to 69 at the last sum, 1119.
    diagonal[sum] = static_cast<uint8_t>(
        30 + static_cast<int64_t>(sum) * 40 / (width + height));
  }
  for (int y = 0; y < height; ++y) {
    // The last row reads up to index height - 1 + width - 1, still inside the table of width +
    // height entries.
    std::copy_n(diagonal.begin() + y, width, frame.image.Row(y));
  }
  // Every eighth frame, at index 7, 15, 23 and so on, has background only, which exercises the
  // case of a frame without an answer.
  frame.has_face = index % 8 != 7;
  if (!frame.has_face) return frame;
  const int d = kSyntheticFaceDiameter;
  const int r = d / 2;
  // Across the frame and back, and a little up and down, in whole pixels.
  const int span_x = std::max(1, width - d - 16);
  // The lower bound of 1 keeps the modulus below from being zero when the face nearly fills the
  // frame.
  const int span_y = std::max(1, std::min(40, height - d - 16));
  // A triangle wave: the remainder runs through 2 x span_x, and its second half is mirrored on the
  // way back. With a span of 100, index 10 gives step 70, while index 20 gives 140, which becomes
  // 200 - 140 = 60 from the left.
  const int step_x =
      static_cast<int>((static_cast<int64_t>(index) * 7) % (2 * span_x));
  const int step_y =
      static_cast<int>((static_cast<int64_t>(index) * 3) % (2 * span_y));
  // In a frame wide enough for the span, the disc stays at least 8 pixels from the left and right
  // edges.
  const int cx = r + 8 + (step_x < span_x ? step_x : 2 * span_x - step_x);
  const int cy = (height - span_y) / 2 +
                 (step_y < span_y ? step_y : 2 * span_y - step_y);
  face_model::DrawSyntheticFace({static_cast<float>(cx), static_cast<float>(cy),
                                 static_cast<float>(d)},
                                frame.image.pixels.data(), width, height,
                                width);
  // The expected box is in the 640x480 space of the library's reports, not in frame pixels: in a
  // 1280x960 frame an edge at 200 becomes 100.
  const double sx = 640.0 / width, sy = 480.0 / height;
  frame.expected.left = static_cast<int>(std::lround((cx - r) * sx));
  frame.expected.top = static_cast<int>(std::lround((cy - r) * sy));
  frame.expected.width = static_cast<int>(std::lround(d * sx));
  frame.expected.height = static_cast<int>(std::lround(d * sy));
  return frame;
}

// Compares the four edges rather than position and size, so errors that add up are caught. With a
// tolerance of 4, a box 3 too far right and 3 too wide fails, as its right edge is 6 off.
bool BoxesMatch(const Box& reported, const Box& expected, int tolerance) {
  const auto near = [tolerance](int a, int b) {
    return std::abs(a - b) <= tolerance;
  };
  return near(reported.left, expected.left) && near(reported.top, expected.top) &&
         near(reported.left + reported.width,
              expected.left + expected.width) &&
         near(reported.top + reported.height, expected.top + expected.height);
}

// Returns an RGB copy with the box outlined in red and leaves the source as it is. A grey source
// has its one value repeated in all three channels.
Image DrawBox(const Image& image, const Box& box) {
  Image out = MakeImage(image.width, image.height, 3, 0);
  for (size_t i = 0, n = static_cast<size_t>(image.width) * image.height;
       i < n; ++i) {
    for (int c = 0; c < 3; ++c) {
      out.pixels[3 * i + c] =
          image.pixels[i * image.channels + (image.channels == 3 ? c : 0)];
    }
  }
  // From the 640x480 reporting space to the frame's pixels.
  const double sx = image.width / 640.0, sy = image.height / 480.0;
  const int64_t x0 = std::llround(box.left * sx);
  const int64_t y0 = std::llround(box.top * sy);
  // The last column inside the box: the far edge is scaled and rounded, then stepped back by one.
  // In an image 1280 wide, left 100 and width 50 give columns 200 to 299. The sum is taken in 64
  // bits because a reported box may hold any int values.
  const int64_t x1 = std::llround((static_cast<int64_t>(box.left) + box.width) * sx) - 1;
  const int64_t y1 = std::llround((static_cast<int64_t>(box.top) + box.height) * sy) - 1;
  // Tests the bounds for each pixel, so the loops below may pass coordinates outside the image and
  // a box that is partly outside is still drawn where it is visible.
  const auto plot = [&out](int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= out.width || y >= out.height) return;
    uint8_t* p = out.Row(static_cast<int>(y)) + 3 * x;
    p[0] = 255;
    p[1] = 0;
    p[2] = 0;
  };
  // An empty or negative box draws nothing. MarkDropped depends on this when it passes Box{} to
  // get a plain RGB copy.
  if (x1 < x0 || y1 < y0) return out;
  // Clip the loops to the image so a wild box costs no more than the frame.
  const int64_t cx0 = std::max<int64_t>(x0, -2), cx1 = std::min<int64_t>(x1, out.width + 1);
  const int64_t cy0 = std::max<int64_t>(y0, -2), cy1 = std::min<int64_t>(y1, out.height + 1);
  // The second pass draws one pixel further in on each side, which makes the outline two pixels
  // thick.
  for (int t = 0; t < 2; ++t) {
    for (int64_t x = cx0; x <= cx1; ++x) {
      plot(x, y0 + t);
      plot(x, y1 - t);
    }
    for (int64_t y = cy0; y <= cy1; ++y) {
      plot(x0 + t, y);
      plot(x1 - t, y);
    }
  }
  return out;
}

// Nearest-rank percentile of values already in ascending order; no values give 0. Of 10 values, 90
// percent is rank 9, at index 8, and 99 percent rounds up to rank 10, at index 9. The bounds keep
// the rank between 1 and the size.
int64_t Percentile(const std::vector<int64_t>& sorted_us, double percent) {
  if (sorted_us.empty()) return 0;
  const double rank = std::ceil(percent / 100.0 * sorted_us.size());
  const size_t index = static_cast<size_t>(
      std::min<double>(std::max(rank, 1.0), sorted_us.size())) - 1;
  return sorted_us[index];
}

// Computed from the index and not by adding a rounded interval, so the rounding does not pile up:
// at 30 frames per second the times are 33333, 66667 and 100000. The rate must not be 0; Run comes
// here only for a positive one.
int64_t PacedTimestampUs(int64_t start_us, int64_t index, double fps) {
  return start_us + static_cast<int64_t>(std::llround(index * 1e6 / fps));
}


// Scales the edges and derives the size from them, so that boxes sharing an edge still share it
// afterwards. In an image 320 wide, left 1 and width 2 have edges 0.5 and 1.5, which round to 1
// and 2 and give width 1.
Box BoxInImage(const Box& box, int width, int height) {
  const double sx = width / 640.0, sy = height / 480.0;
  // Clamped before the cast, because converting a double outside the range of int is undefined.
  const auto scale = [](int64_t v, double s) {
    const double scaled = std::round(static_cast<double>(v) * s);
    return static_cast<int>(std::clamp<double>(scaled, INT32_MIN, INT32_MAX));
  };
  const int64_t right = int64_t{box.left} + box.width;
  const int64_t bottom = int64_t{box.top} + box.height;
  Box out;
  out.left = scale(box.left, sx);
  out.top = scale(box.top, sy);
  // Each edge fits an int, but their difference may not, so it is taken in 64 bits and clamped
  // again.
  out.width = static_cast<int>(std::clamp<int64_t>(
      int64_t{scale(right, sx)} - out.left, INT32_MIN, INT32_MAX));
  out.height = static_cast<int>(std::clamp<int64_t>(
      int64_t{scale(bottom, sy)} - out.top, INT32_MIN, INT32_MAX));
  return out;
}

// DrawBox with an empty box supplies the RGB copy, and the border then overwrites its outermost
// four pixels on each side. An image of 8 pixels or fewer in either direction becomes yellow all
// over.
Image MarkDropped(const Image& image) {
  Image out = DrawBox(image, Box{});
  constexpr int kBorder = 4;
  for (int y = 0; y < out.height; ++y) {
    uint8_t* row = out.Row(y);
    const bool edge_row = y < kBorder || y >= out.height - kBorder;
    for (int x = 0; x < out.width; ++x) {
      if (edge_row || x < kBorder || x >= out.width - kBorder) {
        row[3 * x] = 255;
        row[3 * x + 1] = 255;
        row[3 * x + 2] = 0;
      }
    }
  }
  return out;
}

std::string FormatSummary(const RunSummary& s) {
  std::string text = "summary:\n";
  // Read and skipped frames together are the positions of the sequence already dealt with, which
  // makes the number comparable with the total.
  if (s.interrupted) {
    absl::StrAppendFormat(&text,
                          "  interrupted: feeding stopped after %d of %d "
                          "frames\n",
                          s.frames_read + s.files_skipped, s.frames_total);
  }
  absl::StrAppendFormat(&text, "  frames read:      %d", s.frames_read);
  if (s.files_skipped > 0) {
    absl::StrAppendFormat(&text, " (%d files skipped)", s.files_skipped);
  }
  absl::StrAppendFormat(&text, "\n  frames sent:      %d\n", s.frames_sent);
  absl::StrAppendFormat(&text, "  frames refused:   %d\n", s.frames_refused);
  absl::StrAppendFormat(&text, "  faces reported:   %d\n", s.faces_reported);
  absl::StrAppendFormat(&text,
                        "  dropped by the flow limiter: %d (sent while an "
                        "earlier frame was still in the graph)\n",
                        s.frames_dropped);
  // Drawn faces are known for the synthetic sequence alone. For files nobody can say whether a
  // face was missed, so the neutral count of frames without a face is printed instead.
  if (s.faces_known) {
    absl::StrAppendFormat(&text,
                          "  drawn faces without a report: %d of %d (missed, "
                          "or dropped behind a frame without a face)\n",
                          s.faces_missed, s.frames_with_face);
    absl::StrAppendFormat(&text, "  boxes off the drawn face: %d\n",
                          s.boxes_mismatched);
  } else {
    absl::StrAppendFormat(&text,
                          "  frames without a face reported: %d (no face "
                          "found, or dropped behind a frame without one)\n",
                          s.frames_without_face);
  }
  if (s.unexpected_outputs > 0) {
    absl::StrAppendFormat(&text, "  outputs for no frame sent: %d\n",
                          s.unexpected_outputs);
  }
  // The rate of sending: intervals between frames over the feeding time.
  const double fps = s.feeding_seconds > 0 && s.frames_sent > 1
                         ? (s.frames_sent - 1) / s.feeding_seconds
                         : 0.0;
  absl::StrAppendFormat(&text,
                        "  frames per second: %.1f (%d frames fed in %.3f s)\n",
                        fps, s.frames_sent, s.feeding_seconds);
  // The latencies arrive in the order of the callbacks, while Percentile and the maximum taken
  // with back() need ascending order. The copy leaves the summary untouched.
  std::vector<int64_t> sorted = s.latencies_us;
  std::sort(sorted.begin(), sorted.end());
  if (sorted.empty()) {
    absl::StrAppend(&text, "  latency: no outputs\n");
  } else {
    absl::StrAppendFormat(
        &text,
        "  latency (intake to callback): p50 %.2f ms, p90 %.2f ms, p99 %.2f "
        "ms, max %.2f ms\n",
        Percentile(sorted, 50) / 1000.0, Percentile(sorted, 90) / 1000.0,
        Percentile(sorted, 99) / 1000.0, sorted.back() / 1000.0);
  }
  // ResidentBytes returns 0 when it cannot read its file, so a zero here means no measurement and
  // the line is left out.
  if (s.resident_warm_bytes > 0 && s.resident_end_bytes > 0) {
    absl::StrAppendFormat(
        &text,
        "  resident memory: %.1f MiB after the first tenth, %.1f MiB at the "
        "end\n",
        s.resident_warm_bytes / 1048576.0, s.resident_end_bytes / 1048576.0);
  }
  return text;
}

// Gives 0 on failure, which callers take as "not known". The kernel counts pages, so 2560 resident
// pages of 4096 bytes are 10 MiB.
int64_t ResidentBytes() {
  // The second field of statm: resident pages.
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  return resident * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
}

// Asks twice: first with no buffer to learn the length, then with a buffer of exactly that size.
// If the second call fails or writes a different length, the fixed text is returned rather than a
// cut or padded message.
std::string ErrorMessage(const LibraryApi& api) {
  size_t length = 0;
  if (api.PrebuiltTavelcorRunner_GetErrorMessage(nullptr, 0, &length) != 0) {
    return "(error message not available)";
  }
  std::string message(length, '\0');
  size_t written = 0;
  if (length > 0 &&
      (api.PrebuiltTavelcorRunner_GetErrorMessage(&message[0], message.size(),
                                                  &written) != 0 ||
       written != length)) {
    return "(error message not available)";
  }
  return message;
}

// ---------------------------------------------------------------------------
// The run

namespace {

using Clock = std::chrono::steady_clock;

// Send times and arrival times are both measured from RunState::start on the steady clock, so
// their difference is a latency that changes to the system time cannot disturb.
int64_t MicrosSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() -
                                                               start)
      .count();
}

// Results on standard output, everything else on standard error with the
// program's name. When standard error is a terminal, progress is one status
// line there, cleared before any other line and drawn again after it. Lines
// are flushed at once: a reader at the other end of a pipe sees them live.
class Console {
 public:
  Console(std::ostream& out, std::ostream& err, bool status_line)
      : out_(out), err_(err), status_line_(status_line) {}

  // Clearing, writing and redrawing happen under one lock; otherwise a progress update from
  // another thread could land in the middle of a face line.
  void Result(absl::string_view line) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearStatus();
    // Stream writes need not set errno, so it is cleared first and NoteOutputFailure does not
    // report the reason of an older failure.
    errno = 0;
    out_ << line << '\n';
    out_.flush();
    NoteOutputFailure();
    DrawStatus();
  }
  // The summary, last.
  void Summary(const std::string& text) {
    // Does not touch the status line: Run calls EndProgress before this.
    std::lock_guard<std::mutex> lock(mutex_);
    errno = 0;
    out_ << text;
    out_.flush();
    NoteOutputFailure();
  }
  // Why results could not be written; empty when they could.
  std::string OutputFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_failure_;
  }
  void Note(absl::string_view line) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearStatus();
    err_ << "host_runner: " << line << '\n';
    err_.flush();
    DrawStatus();
  }
  void Progress(absl::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // On a terminal the new text replaces the old one and is remembered, so that other lines can
    // be printed above it. Otherwise each call adds a line of its own.
    if (status_line_) {
      ClearStatus();
      status_.assign(text.data(), text.size());
      DrawStatus();
    } else {
      err_ << "host_runner: " << text << '\n';
      err_.flush();
    }
  }
  void EndProgress() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Erased before it is forgotten, since ClearStatus does nothing once status_ is empty.
    ClearStatus();
    status_.clear();
  }

 private:
  void ClearStatus() {
    // Returns to the first column and erases to the end of the line. The caller holds mutex_, as
    // it does for DrawStatus and NoteOutputFailure.
    if (!status_.empty()) err_ << "\r\033[K";
  }
  void DrawStatus() {
    if (status_.empty()) return;
    err_ << "host_runner: " << status_;
    err_.flush();
  }

  void NoteOutputFailure() {
    // Keeps the first reason. The stream stays in its failed state afterwards, so errno after
    // later writes would not tell the cause.
    if (out_.good() || !output_failure_.empty()) return;
    output_failure_ = errno != 0 ? std::strerror(errno) : "write error";
  }

  // Guards both streams and the two strings. OnOutput, SettleWithoutFace and WritePictures print
  // while holding RunState::mutex, so the order is that mutex first, then this one. Console never
  // takes the other, and that must stay so to avoid a deadlock.
  std::mutex mutex_;
  std::string output_failure_;
  std::ostream& out_;
  std::ostream& err_;
  const bool status_line_;
  // The progress text now on the terminal; empty when there is none.
  std::string status_;
};

// The system's reason for the last failed call.
std::string Reason() { return std::strerror(errno); }

// Whether `path` can be opened for reading as a file.
absl::Status CheckReadableFile(const std::string& path) {
  // Opening is the real test of permission, but a directory can be opened for reading too, so the
  // type is looked at afterwards.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return absl::NotFoundError(Reason());
  struct stat info;
  const bool known = fstat(fd, &info) == 0;
  close(fd);
  if (known && S_ISDIR(info.st_mode)) {
    return absl::NotFoundError(std::strerror(EISDIR));
  }
  // Size 0 means empty for a regular file only; for pipes and devices the size says nothing about
  // the content. If fstat itself failed, the file is let through.
  if (known && S_ISREG(info.st_mode) && info.st_size == 0) {
    return absl::NotFoundError("empty file");
  }
  return absl::OkStatus();
}

// Frames to send: the files given, directories giving theirs in name order,
// or the synthetic sequence.
class FrameSource {
 public:
  // Lists all files up front, inputs in the order given. A directory gives its regular files,
  // while its subdirectories are not entered.
  static absl::StatusOr<FrameSource> Create(const RunnerOptions& options) {
    FrameSource source;
    source.options_ = options;
    for (const std::string& input : options.inputs) {
      struct stat info;
      if (stat(input.c_str(), &info) != 0) {
        return absl::NotFoundError(absl::StrCat(input, ": ", Reason()));
      }
      if (!S_ISDIR(info.st_mode)) {
        source.files_.push_back(input);
        continue;
      }
      std::error_code error;
      std::vector<std::string> files;
      for (std::filesystem::directory_iterator it(input, error), end;
           !error && it != end; it.increment(error)) {
        // Kept apart from the loop's error, so an entry whose type cannot be read is left out
        // without ending the listing.
        std::error_code type_error;
        if (it->is_regular_file(type_error)) files.push_back(it->path().string());
      }
      if (error) {
        return absl::NotFoundError(absl::StrCat(input, ": ", error.message()));
      }
      // Refusing an empty directory keeps a rule that synthetic() relies on: files_ is empty only
      // when no input was given. Without it, an empty directory would quietly start the synthetic
      // sequence.
      if (files.empty()) {
        return absl::NotFoundError(
            absl::StrCat(input, ": no files in the directory"));
      }
      // The file system's order is unspecified. Names are compared character by character, so
      // "10.pgm" comes before "9.pgm".
      std::sort(files.begin(), files.end());
      source.files_.insert(source.files_.end(), files.begin(), files.end());
    }
    // Pictures are named after their files, extension replaced; a name
    // met twice gets a number.
    std::set<std::string> used;
    for (const std::string& file : source.files_) {
      const std::string stem = std::filesystem::path(file).stem().string();
      std::string name = stem + ".png";
      // insert reports false for a name already taken, and the loop tries the next number:
      // a/x.pgm, b/x.png and c/x.jpg become x.png, x-2.png and x-3.png. This keeps pictures of
      // different inputs from overwriting each other.
      for (int n = 2; !used.insert(name).second; ++n) {
        name = absl::StrCat(stem, "-", n, ".png");
      }
      source.picture_names_.push_back(name);
    }
    return source;
  }

  bool synthetic() const { return files_.empty(); }
  int64_t size() const {
    return synthetic() ? options_.frames : static_cast<int64_t>(files_.size());
  }
  // The frame's name in face lines: its file as given, or the synthetic
  // frame's number.
  std::string Name(int64_t index) const {
    return synthetic() ? absl::StrFormat("frame_%06d", index) : files_[index];
  }
  std::string PictureName(int64_t index) const {
    return synthetic() ? Name(index) + ".png" : picture_names_[index];
  }

  // Frame `index`, or the reason it cannot be read.
  absl::StatusOr<SyntheticFrame> Get(int64_t index) const {
    if (synthetic()) {
      return MakeSyntheticFrame(static_cast<int>(index), options_.width,
                                options_.height);
    }
    // Files are read one at a time, when their turn comes, so a long list does not fill memory.
    // The error already names the file, and Run prints it after "skipping".
    absl::StatusOr<Image> image = ReadImageFile(files_[index]);
    if (!image.ok()) return image.status();
    SyntheticFrame frame;
    frame.image = std::move(*image);
    return frame;
  }

 private:
  RunnerOptions options_;
  std::vector<std::string> files_;
  std::vector<std::string> picture_names_;
};

// How a frame ended, which decides its picture: the box drawn on it, the yellow border, or the
// frame unchanged.
enum class Fate { kFace, kDropped, kNoFace };

// A frame sent and not yet settled.
struct FrameRecord {
  std::string name;
  int width = 0;
  int height = 0;
  // When the frame was handed over, in microseconds since RunState::start. Latency is measured
  // from here and not from the timestamp, which may follow the camera's schedule instead of the
  // clock.
  int64_t sent_us = 0;
  bool has_expected = false;
  // In the 640x480 space, like the boxes the library reports; it has meaning only when
  // has_expected is set.
  Box expected;
  // An earlier frame was answered after this one was sent: it was still in
  // the graph, so the flow limiter dropped this one.
  bool sent_while_busy = false;
  std::string picture_path;  // empty: no picture
  // Set only when pictures are written. It is shared with the feeding loop, so the pixels are not
  // copied and live on until the picture is done.
  std::shared_ptr<const Image> image;
};

// One job for the writing thread, independent of the FrameRecord it was made from. The box is used
// for kFace alone.
struct Picture {
  std::string path;
  std::shared_ptr<const Image> image;
  Fate fate = Fate::kNoFace;
  Box box;
};

// A frame unanswered this long after it was sent has no face coming: the
// detector answers within milliseconds.
constexpr int64_t kSettleAfterUs = 2000000;

// What the output callback shares with the feeding and writing threads.
struct RunState {
  // Guards everything below except what Run fills in before the graph starts and leaves unchanged
  // afterwards.
  std::mutex mutex;
  // One condition serves three waiters: the feeder waiting for room in the queue, the writer
  // waiting for work and the drain waiting for outputs. Signals therefore go to all, as waking a
  // single one could pick the wrong waiter.
  std::condition_variable changed;
  Console* console = nullptr;
  int verbosity = 1;
  bool faces_known = false;
  Clock::time_point start;
  Clock::time_point last_output;
  // Sent frames awaiting their answer, by timestamp; a bound keeps a run
  // without answers from holding every frame.
  std::map<int64_t, FrameRecord> open;
  size_t max_open = 100000;
  // Counts each output that parsed as a face, including those that match no open frame.
  int64_t faces_reported = 0;
  int64_t dropped = 0;
  int64_t without_face = 0;
  // The part of without_face in which a face had been drawn.
  int64_t faces_missed = 0;
  int64_t boxes_mismatched = 0;
  int64_t unexpected_outputs = 0;
  std::vector<int64_t> latencies_us;
  // Pictures for the writing thread, in timestamp order.
  std::deque<Picture> pictures;
  // Set by Run after the last frame is settled; the writer still empties the queue before it ends.
  bool pictures_done = false;
  bool picture_failed = false;

  // The methods below run with `mutex` held.
  void Queue(FrameRecord& record, Fate fate, const Box& box) {
    // The path and image are moved out of the record, so a frame is queued at most once and its
    // record is of no further use for pictures.
    if (record.picture_path.empty() || picture_failed) return;
    pictures.push_back(
        Picture{std::move(record.picture_path), std::move(record.image), fate, box});
    changed.notify_all();
  }
  // Counts a frame as dropped or as without a face, never as both. A frame dropped behind one that
  // gave no output falls in the second group, because only an answer sets sent_while_busy; that is
  // why the summary words those counts with "or dropped".
  void SettleWithoutFace(FrameRecord& record) {
    const bool was_dropped = record.sent_while_busy;
    if (was_dropped) {
      ++dropped;
    } else {
      ++without_face;
      if (record.has_expected) ++faces_missed;
    }
    if (verbosity >= 2) {
      console->Result(absl::StrCat(record.name, ": ",
                                   was_dropped ? "dropped by the flow limiter"
                                               : "no face reported"));
    }
    Queue(record, was_dropped ? Fate::kDropped : Fate::kNoFace, Box{});
  }
  // Outputs come in timestamp order: frames before `timestamp` still
  // unanswered never will be.
  void SettleBefore(int64_t timestamp) {
    // lower_bound finds the first key not below the timestamp, so the frame at the timestamp
    // itself stays open. With 0, 33333 and 66667 open, an output at 66667 settles the first two.
    const auto end = open.lower_bound(timestamp);
    for (auto it = open.begin(); it != end; ++it) SettleWithoutFace(it->second);
    open.erase(open.begin(), end);
  }
  void SettleStale(int64_t now_us) {
    // Looking at the front is enough: timestamps and send times rise together, so the first entry
    // is also the oldest. With a bound of 32, a 33rd open frame settles the first one even if it
    // was sent a moment ago.
    while (!open.empty() &&
           (open.size() > max_open ||
            now_us - open.begin()->second.sent_us >= kSettleAfterUs)) {
      SettleWithoutFace(open.begin()->second);
      open.erase(open.begin());
    }
  }
};

std::string FaceLine(const std::string& name, int64_t timestamp, const Box& box,
                     int width, int height, float first_angle,
                     float second_angle) {
  const Box own = BoxInImage(box, width, height);
  return absl::StrFormat(
      "%s: face at %d us, box (%d, %d, %d, %d) in 640x480, (%d, %d, %d, %d) "
      "in its %dx%d pixels, pose (%g, %g)",
      name, timestamp, box.left, box.top, box.width, box.height, own.left,
      own.top, own.width, own.height, width, height, first_angle,
      second_angle);
}

// The cookie is the RunState that Run passed to StartGraphExecution. One call handles one output:
// it parses the face, settles the frames before it, finds its own frame by timestamp, checks and
// prints the box, and marks the frames sent in the meantime.
void OnOutput(void* cookie, int32_t stream_index, int64_t timestamp,
              const uint8_t* data, size_t size) {
  RunState* state = static_cast<RunState*>(cookie);
  if (state == nullptr) return;
  // Taken before parsing and before the lock, so that neither counts as latency.
  const int64_t now_us = MicrosSince(state->start);
  graph_runner::face::FaceOutput face;
  // Protobuf takes the length as an int, so larger sizes are refused before the cast.
  const bool parsed =
      data != nullptr && size <= static_cast<size_t>(INT32_MAX) &&
      face.ParseFromArray(data, static_cast<int>(size));
  std::lock_guard<std::mutex> lock(state->mutex);
  // Noted for unreadable outputs too, since they also show that the graph is still working; the
  // drain counts its quiet time from here.
  state->last_output = Clock::now();
  state->changed.notify_all();
  if (!parsed) {
    ++state->unexpected_outputs;
    state->console->Note(absl::StrFormat(
        "output at %d us on stream %d: %d bytes that are not a FaceOutput",
        timestamp, stream_index, size));
    return;
  }
  const Box box{face.box().left(), face.box().top(), face.box().width(),
                face.box().height()};
  ++state->faces_reported;
  // Earlier frames are settled first, with the marks that previous answers left on them, and their
  // lines are printed before this face.
  state->SettleBefore(timestamp);
  const auto it = state->open.find(timestamp);
  // Also the path for a second face at the same timestamp, as the first one removed the record,
  // and for a frame already settled by SettleStale.
  if (it == state->open.end()) {
    ++state->unexpected_outputs;
    state->console->Note(absl::StrFormat(
        "face at %d us, box (%d, %d, %d, %d): no frame awaiting an answer "
        "was sent at that timestamp",
        timestamp, box.left, box.top, box.width, box.height));
    return;
  }
  FrameRecord& record = it->second;
  state->latencies_us.push_back(now_us - record.sent_us);
  std::string note;
  // Both a face in a frame drawn without one and a box with an edge more than 4 units off count as
  // mismatches, which decide the exit code of a synthetic run.
  if (state->faces_known) {
    if (!record.has_expected) {
      note = " (no face was drawn in this frame)";
      ++state->boxes_mismatched;
    } else if (!BoxesMatch(box, record.expected, 4)) {
      note = absl::StrFormat(" (drawn face at %d, %d, %d, %d)",
                             record.expected.left, record.expected.top,
                             record.expected.width, record.expected.height);
      ++state->boxes_mismatched;
    }
  }
  if (state->verbosity >= 1) {
    state->console->Result(FaceLine(record.name, timestamp, box, record.width,
                                    record.height, face.pose().first_angle(),
                                    face.pose().second_angle()) +
                           note);
  }
  // The frames sent since this one were sent while it was in the graph.
  for (auto later = std::next(it); later != state->open.end(); ++later) {
    later->second.sent_while_busy = true;
  }
  // The record lives inside the map, so its picture is queued before the erase destroys it.
  state->Queue(record, Fate::kFace, box);
  state->open.erase(it);
}

// The writing thread: draws and encodes each settled frame's picture, once.
// After the first failure it writes no more and says why once.
void WritePictures(RunState* state) {
  // The lock is held except while a picture is drawn, encoded and written.
  std::unique_lock<std::mutex> lock(state->mutex);
  while (true) {
    state->changed.wait(lock, [state] {
      return !state->pictures.empty() || state->pictures_done;
    });
    // The wait ends with an empty queue only when pictures_done is set, so queued pictures are
    // handled before the thread leaves.
    if (state->pictures.empty()) return;
    Picture picture = std::move(state->pictures.front());
    state->pictures.pop_front();
    state->changed.notify_all();
    // After a failure, further jobs are taken off the queue and discarded.
    if (state->picture_failed) continue;
    // Encoding and disk writes are slow; holding the mutex through them would hold up OnOutput and
    // the feeding loop.
    lock.unlock();
    const Image& image = *picture.image;
    const absl::Status status =
        picture.fate == Fate::kFace
            ? WritePngFile(DrawBox(image, picture.box), picture.path)
        : picture.fate == Fate::kDropped
            ? WritePngFile(MarkDropped(image), picture.path)
            : WritePngFile(image, picture.path);
    picture.image.reset();
    lock.lock();
    if (!status.ok() && !state->picture_failed) {
      state->picture_failed = true;
      state->pictures.clear();
      state->console->Note(
          absl::StrCat("cannot write ", status.message(),
                       "; no more pictures are written"));
    }
  }
}

// A refusal that means the graph can take no more frames: it recorded an
// error while running (a node that could not open, a frame it could not
// process), or the library gives no reason to tell it from a refusal of
// one frame.
bool GraphHasFailed(const std::string& message) {
  // The last test recognises the fallback text of ErrorMessage by its beginning, so the two have
  // to be changed together.
  return message.find("Graph has errors") != std::string::npos ||
         message == "No error" || message.rfind("(error message", 0) == 0;
}

// Names the model files when the library's message does not: the anchors
// file alone when the message is about anchors.
std::string ModelFilesHint(const std::string& message,
                           const std::string& model_path,
                           const std::string& anchors_path) {
  if (message.find(model_path) != std::string::npos ||
      message.find(anchors_path) != std::string::npos) {
    return "";
  }
  if (message.find("anchor") != std::string::npos) {
    return absl::StrCat(" (anchors file: ", anchors_path, ")");
  }
  return absl::StrCat(" (model files: ", model_path, " and ", anchors_path, ")");
}

// Adds a separator only when the directory lacks one: "out" and "out/" both give "out/x.png".
std::string JoinPath(const std::string& dir, const std::string& name) {
  return (std::filesystem::path(dir) / name).string();
}

}  // namespace

// Checks come first, in an order that reaches the library late: inputs, output directory, model
// files, then the graph's start. Every early return lies before the writing thread is started,
// because leaving with a running std::thread would terminate the program. Once it runs, failures
// break out of the loop instead and pass through the drain and the join.
int Run(const RunnerOptions& options, const LibraryApi& api, std::ostream& out,
        std::ostream& err, const std::atomic<bool>* interrupted) {
  Console console(out, err, options.status_line);
  const auto stop_requested = [interrupted] {
    return interrupted != nullptr && interrupted->load();
  };
  absl::StatusOr<FrameSource> source = FrameSource::Create(options);
  if (!source.ok()) {
    console.Note(source.status().message());
    return kExitUsage;
  }
  const bool pictures = !options.output_dir.empty();
  if (pictures) {
    std::error_code error;
    std::filesystem::create_directories(options.output_dir, error);
    if (error) {
      console.Note(absl::StrCat("cannot create output directory ",
                                options.output_dir, ": ", error.message()));
      return kExitUsage;
    }
    // create_directories succeeds for a directory that already exists, whatever its permissions.
    // Creating files in it needs both write and search permission.
    if (access(options.output_dir.c_str(), W_OK | X_OK) != 0) {
      console.Note(absl::StrCat("cannot write to output directory ",
                                options.output_dir, ": ", Reason()));
      return kExitUsage;
    }
  }

  // The library finds a missing model only once its graph runs; the files
  // are checked here so that the user hears of it before any frame, in one
  // line that names the file.
  const std::string base = options.base_dir.empty() ? kLibraryDefaultBaseDir
                                                    : options.base_dir;
  const std::string model_path = JoinPath(base, kModelFileName);
  const std::string anchors_path = JoinPath(base, kAnchorsFileName);
  for (const std::string& path : {model_path, anchors_path}) {
    const absl::Status readable = CheckReadableFile(path);
    if (!readable.ok()) {
      console.Note(absl::StrCat("cannot read model file ", path, ": ",
                                readable.message(),
                                " (--base_dir names the model directory)"));
      return kExitNotStarted;
    }
  }

  if (options.verbosity >= 2) {
    const char* version = api.PrebuiltTavelcorRunner_GetVersion();
    console.Note(absl::StrCat("library version ",
                              version != nullptr ? version : "(none)",
                              ", model directory ", base));
  }
  // Without --base_dir the library is left at its own default, the same directory whose files were
  // checked above.
  if (!options.base_dir.empty() &&
      api.PrebuiltTavelcorRunner_SetBaseDirectoryName(
          options.base_dir.data(), options.base_dir.size()) != 0) {
    console.Note(absl::StrCat("the library refused the model directory ",
                              options.base_dir, ": ", ErrorMessage(api)));
    return kExitNotStarted;
  }

  // Its address goes to the library as the callback's cookie, so it has to outlive every callback.
  RunState state;
  state.console = &console;
  state.verbosity = options.verbosity;
  state.faces_known = source->synthetic();
  state.start = Clock::now();
  state.last_output = state.start;
  // Frames held for their pictures are few: pictures can be large.
  if (pictures) state.max_open = 32;
  // Registered once the state is filled in and before the graph starts, since the first output may
  // arrive on another thread at any moment after that.
  api.PrebuiltTavelcorRunner_SetOutputStreamCallback(&OnOutput);
  const int started = api.PrebuiltTavelcorRunner_StartGraphExecution(&state);
  if (started != 0) {
    const std::string message = ErrorMessage(api);
    console.Note(absl::StrCat("the library did not start its graph (result ",
                              started, "): ", message,
                              ModelFilesHint(message, model_path, anchors_path)));
    api.PrebuiltTavelcorRunner_ResetGraph();
    return kExitNotStarted;
  }
  std::thread writer;
  if (pictures) writer = std::thread(WritePictures, &state);

  RunSummary summary;
  summary.faces_known = source->synthetic();
  summary.frames_total = source->size();
  bool graph_failed = false;
  // The lowest value puts no limit on the first frame, and adding 1 to it cannot overflow.
  int64_t last_timestamp = INT64_MIN;
  // Declared outside the loop so that its memory is reused from frame to frame.
  std::vector<uint8_t> rgba;
  Clock::time_point feed_start, feed_end;
  Clock::time_point last_status;
  // Pictures waiting for the writer; feeding waits beyond this many.
  constexpr size_t kMaxQueuedPictures = 16;
  for (int64_t index = 0; index < source->size(); ++index) {
    if (stop_requested()) break;
    const std::string name = source->Name(index);
    absl::StatusOr<SyntheticFrame> frame = source->Get(index);
    if (!frame.ok()) {
      console.Note(absl::StrCat("skipping ", frame.status().message()));
      ++summary.files_skipped;
      continue;
    }
    ++summary.frames_read;
    const auto image = std::make_shared<const Image>(std::move(frame->image));

    // Timestamps: the camera's schedule when paced, else the clock; always
    // increasing. The wait ends early on Ctrl-C.
    int64_t timestamp;
    if (options.fps > 0) {
      // Uses the count of frames sent rather than the index, so a skipped file leaves no gap in
      // the schedule.
      timestamp = PacedTimestampUs(0, summary.frames_sent, options.fps);
      const auto due = state.start + std::chrono::microseconds(timestamp);
      while (!stop_requested() && Clock::now() < due) {
        // Sleeps at most 50 ms at a time, so Ctrl-C is noticed soon even at a very low frame rate.
        std::this_thread::sleep_for(std::min<Clock::duration>(
            due - Clock::now(), std::chrono::milliseconds(50)));
      }
      if (stop_requested()) {
        --summary.frames_read;  // read, but never sent
        break;
      }
    } else {
      timestamp = MicrosSince(state.start);
    }
    // Two frames within one microsecond of the clock would share a timestamp: after 500, a second
    // 500 becomes 501. The open map needs distinct keys, and settling in order needs rising ones.
    timestamp = std::max(timestamp, last_timestamp + 1);
    last_timestamp = timestamp;

    const uint8_t* pixels = image->pixels.data();
    int32_t format = PREBUILT_RUNNER_PIXEL_FORMAT_GRAY8;
    int32_t step = image->width;
    // Grey pixels go out as they are, at one byte each. RGB is widened to four bytes with an
    // opaque alpha, so the row step becomes 4 x width.
    if (image->channels == 3) {
      const size_t n = static_cast<size_t>(image->width) * image->height;
      rgba.resize(4 * n);
      for (size_t i = 0; i < n; ++i) {
        std::copy_n(&image->pixels[3 * i], 3, &rgba[4 * i]);
        rgba[4 * i + 3] = 255;
      }
      pixels = rgba.data();
      format = PREBUILT_RUNNER_PIXEL_FORMAT_RGBA;
      step = 4 * image->width;
    }
    {
      std::unique_lock<std::mutex> lock(state.mutex);
      if (pictures) {
        // When the writer falls behind, feeding pauses here instead of piling up images, even if
        // that delays the camera's schedule. After a picture failure there is nothing left to wait
        // for.
        state.changed.wait(lock, [&state] {
          return state.pictures.size() < kMaxQueuedPictures ||
                 state.picture_failed;
        });
      }
      // Entered before the frame is handed over, because its answer may come before the call below
      // returns; OnOutput would then find no frame for it.
      FrameRecord& record = state.open[timestamp];
      record.name = name;
      record.width = image->width;
      record.height = image->height;
      record.sent_us = MicrosSince(state.start);
      record.has_expected = frame->has_face;
      record.expected = frame->expected;
      if (pictures && !state.picture_failed) {
        record.picture_path = JoinPath(options.output_dir, source->PictureName(index));
        record.image = image;
      }
    }
    // Feeding time runs from just before the first frame to the return of the latest call, so
    // loading the library and the first image are left out.
    if (summary.frames_sent == 0) feed_start = Clock::now();
    ++summary.frames_sent;
    // Called without state.mutex: OnOutput needs that mutex, and a callback made during this call
    // would otherwise block.
    const int result = api.PrebuiltTavelcorRunner_SetInputStreamPixelData(
        0, timestamp, pixels, image->width, image->height, step, format);
    feed_end = Clock::now();
    if (result == 0) {
      // Drawn faces count only for accepted frames, so refused ones do not enlarge the total that
      // missed faces are compared with.
      if (frame->has_face) ++summary.frames_with_face;
    } else {
      ++summary.frames_refused;
      {
        // A refused frame gets no answer; left in the map it would be counted later as a frame
        // without a face.
        std::lock_guard<std::mutex> lock(state.mutex);
        state.open.erase(timestamp);
      }
      const std::string message = ErrorMessage(api);
      // A refusal of one frame is noted and feeding goes on, while a failed graph would refuse the
      // rest as well, so the loop ends.
      if (GraphHasFailed(message)) {
        console.Note(absl::StrCat(
            "the graph failed; feeding stopped at ", name, ": ", message,
            message.find("Open()") != std::string::npos
                ? ModelFilesHint(message, model_path, anchors_path)
                : ""));
        graph_failed = true;
        break;
      }
      console.Note(absl::StrCat("frame ", name, " refused: ", message));
    }
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      state.SettleStale(MicrosSince(state.start));
    }
    // With 300 frames the reading is taken after the 30th, and with fewer than 20 after the first.
    // If so many files are skipped that the count is never reached, there is no reading and the
    // growth check is off.
    if (summary.frames_sent == std::max<int64_t>(1, source->size() / 10)) {
      summary.resident_warm_bytes = ResidentBytes();
    }
    if (options.verbosity >= 1) {
      const auto now = Clock::now();
      // A terminal is redrawn at most every 100 ms, plus once for the last frame. Otherwise the
      // count decides, and testing progress_every > 0 first avoids a division by zero.
      const bool due =
          options.status_line
              ? now - last_status >= std::chrono::milliseconds(100) ||
                    index + 1 == source->size()
              : options.progress_every > 0 &&
                    summary.frames_sent % options.progress_every == 0;
      if (due) {
        last_status = now;
        const double elapsed =
            std::chrono::duration<double>(now - feed_start).count();
        console.Progress(absl::StrFormat(
            "%d of %d frames sent (%d%%), %.1f frames per second, %.1f s",
            summary.frames_sent, source->size(),
            (index + 1) * 100 / source->size(),
            elapsed > 0 ? (summary.frames_sent - 1) / elapsed : 0.0,
            elapsed));
      }
    }
  }
  // Read once, so the summary and the exit code agree; a Ctrl-C during the drain no longer changes
  // them.
  summary.interrupted = stop_requested();
  if (summary.frames_sent > 0) {
    summary.feeding_seconds =
        std::chrono::duration<double>(feed_end - feed_start).count();
  }

  // Let the frames inside the graph come out: stop taking input, then wait
  // until the outputs have been quiet for a while, or the drain time ends.
  api.PrebuiltTavelcorRunner_StopGraphExecution(true);
  {
    // The quiet time counts from the stop at the earliest: a frame sent
    // long after the previous output still gets its time to come out. Once
    // every frame has its face the drain is over at once, so the quiet time
    // can be long enough for a last frame on a busy machine; only a last
    // frame without a face waits it out.
    const auto drain_start = Clock::now();
    // Two limits end the wait, the total drain time and a quiet period of at most one second. With
    // 2000 ms allowed and the last output 300 ms after the stop, the wait ends at 1300 ms. A drain
    // time of 0 skips the loop.
    const auto deadline =
        drain_start + std::chrono::milliseconds(options.drain_ms);
    const auto quiet =
        std::chrono::milliseconds(std::min(options.drain_ms, 1000));
    std::unique_lock<std::mutex> lock(state.mutex);
    while (Clock::now() < deadline && !state.open.empty()) {
      const auto until =
          std::min(deadline, std::max(state.last_output, drain_start) + quiet);
      if (Clock::now() >= until) break;
      // Wakes at each output, after which the loop works out the end of the quiet period anew.
      // Other wake-ups do no harm, as the conditions are tested again.
      state.changed.wait_until(lock, until);
    }
  }
  if (api.PrebuiltTavelcorRunner_ResetGraph() != 0) {
    console.Note(absl::StrCat("reset failed: ", ErrorMessage(api)));
  }
  console.EndProgress();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // Settles all frames still open, which may queue their pictures. pictures_done follows under
    // the same lock, so the writer cannot see the end before the last pictures.
    state.SettleBefore(INT64_MAX);
    state.pictures_done = true;
    state.changed.notify_all();
  }
  // Done without the lock, which the writer needs to finish. After this, picture_failed no longer
  // changes.
  if (writer.joinable()) writer.join();

  bool picture_failed;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    summary.faces_reported = state.faces_reported;
    summary.frames_dropped = state.dropped;
    summary.frames_without_face = state.without_face;
    summary.faces_missed = state.faces_missed;
    summary.boxes_mismatched = state.boxes_mismatched;
    summary.unexpected_outputs = state.unexpected_outputs;
    summary.latencies_us = state.latencies_us;
    picture_failed = state.picture_failed;
  }
  // Measured after the writer has ended, so images waiting to be written do not count as growth.
  summary.resident_end_bytes = ResidentBytes();
  console.Summary(FormatSummary(summary));
  // Asked after the summary, so it covers every result line of the run and the summary itself.
  const std::string output_failure = console.OutputFailure();
  if (!output_failure.empty()) {
    console.Note(absl::StrCat("cannot write standard output: ", output_failure));
    return kExitUsage;
  }
  // The first condition that holds gives the exit code: a run interrupted before any frame was
  // read reports the interruption, not the lack of frames.
  if (summary.interrupted) return kExitInterrupted;
  if (graph_failed) return kExitGraphFailed;
  if (summary.frames_read == 0) return kExitNoFrames;
  if (picture_failed) return kExitPictureNotWritten;
  // Needs the warm reading, where 0 stands for none. The limit is computed in 64 bits, as the
  // largest accepted value in MiB is far beyond an int when turned into bytes.
  if (options.max_growth_mb > 0 && summary.resident_warm_bytes > 0 &&
      summary.resident_end_bytes - summary.resident_warm_bytes >
          int64_t{options.max_growth_mb} * 1048576) {
    console.Note(absl::StrCat("resident memory grew by more than ",
                              options.max_growth_mb, " MiB"));
    return kExitMemoryGrowth;
  }
  // Misplaced boxes fail the run; missed or dropped faces appear in the summary alone, since they
  // can depend on timing.
  if (summary.faces_known && summary.boxes_mismatched > 0) {
    return kExitBoxMismatch;
  }
  return kExitOk;
}

}  // namespace host_runner
