#include "tools/host_runner/runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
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
  return "usage: host_runner [options]\n"
         "  --library=PATH     libmirrowin.so to load (default: next to the\n"
         "                     runner, then its place in the build tree)\n"
         "  --base_dir=DIR     model directory given to the library (default:\n"
         "                     the bundled model and anchors of the build)\n"
         "  --input=PATH       a PGM, PPM, PNG or JPEG file, or a directory of\n"
         "                     them read in name order (default: synthetic\n"
         "                     frames)\n"
         "  --frames=N         number of synthetic frames (default 300)\n"
         "  --width=W --height=H  synthetic frame size (default 640x480)\n"
         "  --fps=F            frames per second, as a camera would send them;\n"
         "                     0 sends them as fast as possible (default 30)\n"
         "  --output_dir=DIR   write every frame with its box as PNG\n"
         "  --drain_ms=MS      longest wait for outputs after the last frame\n"
         "                     (default 2000)\n"
         "  --progress_every=N progress line every N frames, 0 for none\n"
         "                     (default 100)\n"
         "  --quiet            no line per face\n"
         "  --max_growth_mb=N  fail (exit 6) when resident memory grows by\n"
         "                     more than N MiB after the first tenth of the\n"
         "                     frames; 0 for no check (default)\n";
}

absl::StatusOr<RunnerOptions> ParseArguments(
    const std::vector<std::string>& args) {
  RunnerOptions options;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      return absl::InvalidArgumentError(Usage());
    }
    if (arg == "--quiet") {
      options.quiet = true;
      continue;
    }
    const size_t eq = arg.find('=');
    if (arg.rfind("--", 0) != 0 || eq == std::string::npos) {
      return absl::InvalidArgumentError(
          absl::StrCat("unexpected argument \"", arg, "\"\n", Usage()));
    }
    const std::string name = arg.substr(2, eq - 2);
    const std::string value = arg.substr(eq + 1);
    const auto bad = [&](absl::string_view why) {
      return absl::InvalidArgumentError(
          absl::StrCat("--", name, ": ", why, " \"", value, "\""));
    };
    const auto int_in = [&](int* target, int low, int high) -> absl::Status {
      int v;
      if (!absl::SimpleAtoi(value, &v) || v < low || v > high) {
        return bad(absl::StrCat("needs a whole number from ", low, " to ",
                                high, ", not"));
      }
      *target = v;
      return absl::OkStatus();
    };
    absl::Status status;
    if (name == "library") {
      options.library = value;
    } else if (name == "base_dir") {
      options.base_dir = value;
    } else if (name == "input") {
      options.input = value;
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
    } else if (name == "fps") {
      double fps;
      if (!absl::SimpleAtod(value, &fps) || !(fps >= 0.0) || fps > 1e6) {
        status = bad("needs a rate from 0 to 1000000, not");
      } else {
        options.fps = fps;
      }
    } else {
      return absl::InvalidArgumentError(
          absl::StrCat("unknown option \"--", name, "\"\n", Usage()));
    }
    if (!status.ok()) return status;
  }
  if (static_cast<int64_t>(options.width) * options.height > kMaxImagePixels) {
    return absl::InvalidArgumentError("synthetic frame size is too large");
  }
  return options;
}

// ---------------------------------------------------------------------------
// Synthetic frames, boxes, statistics

SyntheticFrame MakeSyntheticFrame(int index, int width, int height) {
  SyntheticFrame frame;
  frame.image = MakeImage(width, height, 1, 0);
  // A dim diagonal gradient, at most 70: well below the face's grey.
  for (int y = 0; y < height; ++y) {
    uint8_t* row = frame.image.Row(y);
    for (int x = 0; x < width; ++x) {
      row[x] = static_cast<uint8_t>(
          30 + (static_cast<int64_t>(x) + y) * 40 / (width + height));
    }
  }
  frame.has_face = index % 8 != 7;
  if (!frame.has_face) return frame;
  const int d = kSyntheticFaceDiameter;
  const int r = d / 2;
  // Across the frame and back, and a little up and down, in whole pixels.
  const int span_x = std::max(1, width - d - 16);
  const int span_y = std::max(1, std::min(40, height - d - 16));
  const int step_x =
      static_cast<int>((static_cast<int64_t>(index) * 7) % (2 * span_x));
  const int step_y =
      static_cast<int>((static_cast<int64_t>(index) * 3) % (2 * span_y));
  const int cx = r + 8 + (step_x < span_x ? step_x : 2 * span_x - step_x);
  const int cy = (height - span_y) / 2 +
                 (step_y < span_y ? step_y : 2 * span_y - step_y);
  face_model::DrawSyntheticFace({static_cast<float>(cx), static_cast<float>(cy),
                                 static_cast<float>(d)},
                                frame.image.pixels.data(), width, height,
                                width);
  const double sx = 640.0 / width, sy = 480.0 / height;
  frame.expected.left = static_cast<int>(std::lround((cx - r) * sx));
  frame.expected.top = static_cast<int>(std::lround((cy - r) * sy));
  frame.expected.width = static_cast<int>(std::lround(d * sx));
  frame.expected.height = static_cast<int>(std::lround(d * sy));
  return frame;
}

bool BoxesMatch(const Box& reported, const Box& expected, int tolerance) {
  const auto near = [tolerance](int a, int b) {
    return std::abs(a - b) <= tolerance;
  };
  return near(reported.left, expected.left) && near(reported.top, expected.top) &&
         near(reported.left + reported.width,
              expected.left + expected.width) &&
         near(reported.top + reported.height, expected.top + expected.height);
}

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
  const int64_t x1 = std::llround((static_cast<int64_t>(box.left) + box.width) * sx) - 1;
  const int64_t y1 = std::llround((static_cast<int64_t>(box.top) + box.height) * sy) - 1;
  const auto plot = [&out](int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= out.width || y >= out.height) return;
    uint8_t* p = out.Row(static_cast<int>(y)) + 3 * x;
    p[0] = 255;
    p[1] = 0;
    p[2] = 0;
  };
  if (x1 < x0 || y1 < y0) return out;
  // Clip the loops to the image so a wild box costs no more than the frame.
  const int64_t cx0 = std::max<int64_t>(x0, -2), cx1 = std::min<int64_t>(x1, out.width + 1);
  const int64_t cy0 = std::max<int64_t>(y0, -2), cy1 = std::min<int64_t>(y1, out.height + 1);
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

int64_t Percentile(const std::vector<int64_t>& sorted_us, double percent) {
  if (sorted_us.empty()) return 0;
  const double rank = std::ceil(percent / 100.0 * sorted_us.size());
  const size_t index = static_cast<size_t>(
      std::min<double>(std::max(rank, 1.0), sorted_us.size())) - 1;
  return sorted_us[index];
}

int64_t PacedTimestampUs(int64_t start_us, int64_t index, double fps) {
  return start_us + static_cast<int64_t>(std::llround(index * 1e6 / fps));
}

std::string FormatSummary(const RunSummary& s) {
  std::string text = "summary:\n";
  absl::StrAppendFormat(&text, "  frames read:      %d", s.frames_read);
  if (s.files_skipped > 0) {
    absl::StrAppendFormat(&text, " (%d files skipped)", s.files_skipped);
  }
  absl::StrAppendFormat(&text, "\n  frames sent:      %d\n", s.frames_sent);
  absl::StrAppendFormat(&text, "  frames accepted:  %d\n", s.frames_accepted);
  absl::StrAppendFormat(&text, "  faces reported:   %d\n", s.faces_reported);
  if (s.faces_known) {
    absl::StrAppendFormat(
        &text, "  dropped by the flow limiter: %d (of %d frames with a face)\n",
        std::max<int64_t>(0, s.frames_with_face - s.faces_reported),
        s.frames_with_face);
    absl::StrAppendFormat(&text, "  boxes off the drawn face: %d\n",
                          s.boxes_mismatched);
  } else {
    absl::StrAppendFormat(
        &text,
        "  frames without output: %d (no face, or dropped by the flow "
        "limiter)\n",
        std::max<int64_t>(0, s.frames_accepted - s.faces_reported));
  }
  const double fps = s.seconds > 0 ? s.frames_sent / s.seconds : 0.0;
  absl::StrAppendFormat(&text, "  frames per second: %.1f (%.3f s)\n", fps,
                        s.seconds);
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
  if (s.resident_warm_bytes > 0 && s.resident_end_bytes > 0) {
    absl::StrAppendFormat(
        &text,
        "  resident memory: %.1f MiB after the first tenth, %.1f MiB at the "
        "end\n",
        s.resident_warm_bytes / 1048576.0, s.resident_end_bytes / 1048576.0);
  }
  return text;
}

int64_t ResidentBytes() {
  // The second field of statm: resident pages.
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  return resident * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
}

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

int64_t MicrosSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() -
                                                               start)
      .count();
}

// A frame whose picture waits for its answer before it is written.
struct PendingFrame {
  int64_t timestamp = 0;
  std::string name;
  Image image;
  bool answered = false;
  Box box;
};

// What the output callback shares with the feeding thread.
struct RunState {
  std::mutex mutex;
  std::condition_variable changed;
  std::ostream* out = nullptr;
  bool quiet = false;
  Clock::time_point start;
  // Per sent frame still awaiting an answer: its send time and, for
  // synthetic frames with a face, the box expected.
  struct Sent {
    int64_t sent_us = 0;
    bool has_expected = false;
    Box expected;
  };
  std::map<int64_t, Sent> sent;
  std::map<int64_t, Box> answers;  // for pictures, when an output dir is set
  bool keep_answers = false;
  int64_t faces_reported = 0;
  int64_t boxes_mismatched = 0;
  int64_t unexpected_outputs = 0;
  std::vector<int64_t> latencies_us;
  Clock::time_point last_output;
};

void OnOutput(void* cookie, int32_t stream_index, int64_t timestamp,
              const uint8_t* data, size_t size) {
  RunState* state = static_cast<RunState*>(cookie);
  if (state == nullptr) return;
  const int64_t now_us = MicrosSince(state->start);
  graph_runner::face::FaceOutput face;
  const bool parsed =
      data != nullptr && size <= static_cast<size_t>(INT32_MAX) &&
      face.ParseFromArray(data, static_cast<int>(size));
  std::lock_guard<std::mutex> lock(state->mutex);
  state->last_output = Clock::now();
  if (!parsed) {
    ++state->unexpected_outputs;
    *state->out << "output at " << timestamp << " us on stream "
                << stream_index << ": " << size
                << " bytes that are not a FaceOutput\n";
    state->changed.notify_all();
    return;
  }
  const Box box{face.box().left(), face.box().top(), face.box().width(),
                face.box().height()};
  ++state->faces_reported;
  std::string note;
  // Outputs come in timestamp order: frames sent before this one that are
  // still unanswered never will be.
  state->sent.erase(state->sent.begin(), state->sent.lower_bound(timestamp));
  auto it = state->sent.find(timestamp);
  if (it == state->sent.end()) {
    note = " (no frame was sent at this timestamp)";
    ++state->unexpected_outputs;
  } else {
    state->latencies_us.push_back(now_us - it->second.sent_us);
    if (!it->second.has_expected) {
      note = " (no face was drawn in this frame)";
      ++state->boxes_mismatched;
    } else if (!BoxesMatch(box, it->second.expected, 4)) {
      note = absl::StrFormat(" (drawn face at %d, %d, %d, %d)",
                             it->second.expected.left, it->second.expected.top,
                             it->second.expected.width,
                             it->second.expected.height);
      ++state->boxes_mismatched;
    }
    state->sent.erase(it);
  }
  if (state->keep_answers) state->answers[timestamp] = box;
  if (!state->quiet || !note.empty()) {
    *state->out << absl::StrFormat(
        "face at %d us: box (%d, %d, %d, %d), pose (%g, %g)%s\n", timestamp,
        box.left, box.top, box.width, box.height, face.pose().first_angle(),
        face.pose().second_angle(), note);
  }
  state->changed.notify_all();
}

// Frames to send: the files of a directory in name order, one file, or the
// synthetic sequence.
class FrameSource {
 public:
  static absl::StatusOr<FrameSource> Create(const RunnerOptions& options) {
    FrameSource source;
    source.options_ = options;
    if (options.input.empty()) return source;
    std::error_code error;
    const std::filesystem::path path(options.input);
    if (std::filesystem::is_directory(path, error)) {
      for (const auto& entry :
           std::filesystem::directory_iterator(path, error)) {
        if (entry.is_regular_file(error)) {
          source.files_.push_back(entry.path().string());
        }
      }
      if (error) {
        return absl::NotFoundError(
            absl::StrCat(options.input, ": ", error.message()));
      }
      std::sort(source.files_.begin(), source.files_.end());
      if (source.files_.empty()) {
        return absl::NotFoundError(
            absl::StrCat(options.input, ": no files in the directory"));
      }
    } else if (std::filesystem::exists(path, error)) {
      source.files_.push_back(options.input);
    } else {
      return absl::NotFoundError(absl::StrCat(options.input, ": not found"));
    }
    return source;
  }

  bool synthetic() const { return options_.input.empty(); }
  int64_t size() const {
    return synthetic() ? options_.frames : static_cast<int64_t>(files_.size());
  }

  // Frame `index`, or the reason it cannot be read.
  absl::StatusOr<SyntheticFrame> Get(int64_t index, std::string* name) const {
    if (synthetic()) {
      *name = absl::StrFormat("frame_%06d", index);
      return MakeSyntheticFrame(static_cast<int>(index), options_.width,
                                options_.height);
    }
    *name = std::filesystem::path(files_[index]).filename().string();
    absl::StatusOr<Image> image = ReadImageFile(files_[index]);
    if (!image.ok()) return image.status();
    SyntheticFrame frame;
    frame.image = std::move(*image);
    return frame;
  }

 private:
  RunnerOptions options_;
  std::vector<std::string> files_;
};

void WritePicture(const RunnerOptions& options, const PendingFrame& frame,
                  std::ostream& err) {
  const Image picture = frame.answered ? DrawBox(frame.image, frame.box)
                                       : DrawBox(frame.image, Box{});
  const std::string path =
      (std::filesystem::path(options.output_dir) / (frame.name + ".png"))
          .string();
  const absl::Status status = WritePngFile(picture, path);
  if (!status.ok()) err << "cannot write " << path << ": " << status.message() << "\n";
}

}  // namespace

int Run(const RunnerOptions& options, const LibraryApi& api, std::ostream& out,
        std::ostream& err) {
  absl::StatusOr<FrameSource> source = FrameSource::Create(options);
  if (!source.ok()) {
    err << "input: " << source.status().message() << "\n";
    return kExitUsage;
  }
  if (!options.output_dir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.output_dir, error);
    if (error) {
      err << "output directory " << options.output_dir << ": "
          << error.message() << "\n";
      return kExitUsage;
    }
  }

  const char* version = api.PrebuiltTavelcorRunner_GetVersion();
  out << "library version: " << (version != nullptr ? version : "(none)")
      << "\n";
  if (!options.base_dir.empty()) {
    if (api.PrebuiltTavelcorRunner_SetBaseDirectoryName(
            options.base_dir.data(), options.base_dir.size()) != 0) {
      err << "base directory " << options.base_dir
          << " refused: " << ErrorMessage(api) << "\n";
      return kExitNotStarted;
    }
    out << "base directory: " << options.base_dir << "\n";
  }

  RunState state;
  state.out = &out;
  state.quiet = options.quiet;
  state.keep_answers = !options.output_dir.empty();
  state.start = Clock::now();
  state.last_output = state.start;
  api.PrebuiltTavelcorRunner_SetOutputStreamCallback(&OnOutput);
  const int started = api.PrebuiltTavelcorRunner_StartGraphExecution(&state);
  if (started != 0) {
    err << "the library did not start its graph (result " << started
        << "): " << ErrorMessage(api) << "\n";
    api.PrebuiltTavelcorRunner_ResetGraph();
    return kExitNotStarted;
  }
  out << "graph started; sending " << source->size()
      << (source->synthetic() ? " synthetic frames" : " files")
      << (options.fps > 0 ? absl::StrFormat(" at %g frames per second",
                                            options.fps)
                          : std::string(" as fast as possible"))
      << "\n";

  RunSummary summary;
  summary.faces_known = source->synthetic();
  std::deque<PendingFrame> pending;
  // Pictures wait for their answers; outputs come in timestamp order, so a
  // frame is settled once a later one has been answered. A bound keeps a
  // long run without faces from holding every frame.
  constexpr size_t kMaxPending = 64;
  const auto settle = [&](bool all) {
    std::map<int64_t, Box> answers;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      answers.swap(state.answers);
    }
    int64_t newest_answer = INT64_MIN;
    for (const auto& answer : answers) {
      newest_answer = std::max(newest_answer, answer.first);
    }
    for (PendingFrame& frame : pending) {
      auto it = answers.find(frame.timestamp);
      if (it != answers.end()) {
        frame.answered = true;
        frame.box = it->second;
      }
    }
    while (!pending.empty() &&
           (all || pending.size() > kMaxPending || pending.front().answered ||
            pending.front().timestamp < newest_answer)) {
      WritePicture(options, pending.front(), err);
      pending.pop_front();
    }
  };

  const int64_t start_us = 0;
  int64_t last_timestamp = INT64_MIN;
  std::vector<uint8_t> rgba;
  for (int64_t index = 0; index < source->size(); ++index) {
    std::string name;
    absl::StatusOr<SyntheticFrame> frame = source->Get(index, &name);
    if (!frame.ok()) {
      err << "skipping " << frame.status().message() << "\n";
      ++summary.files_skipped;
      continue;
    }
    ++summary.frames_read;
    const Image& image = frame->image;

    // Timestamps: the camera's schedule when paced, else the clock; always
    // increasing.
    int64_t timestamp;
    if (options.fps > 0) {
      timestamp = PacedTimestampUs(start_us, summary.frames_sent, options.fps);
      std::this_thread::sleep_until(state.start +
                                    std::chrono::microseconds(timestamp));
    } else {
      timestamp = MicrosSince(state.start);
    }
    timestamp = std::max(timestamp, last_timestamp + 1);
    last_timestamp = timestamp;

    const uint8_t* pixels = image.pixels.data();
    int32_t format = PREBUILT_RUNNER_PIXEL_FORMAT_GRAY8;
    int32_t step = image.width;
    if (image.channels == 3) {
      const size_t n = static_cast<size_t>(image.width) * image.height;
      rgba.resize(4 * n);
      for (size_t i = 0; i < n; ++i) {
        std::copy_n(&image.pixels[3 * i], 3, &rgba[4 * i]);
        rgba[4 * i + 3] = 255;
      }
      pixels = rgba.data();
      format = PREBUILT_RUNNER_PIXEL_FORMAT_RGBA;
      step = 4 * image.width;
    }
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      // A run without answers (no faces) must not keep every frame.
      constexpr size_t kMaxUnanswered = 4096;
      if (state.sent.size() >= kMaxUnanswered) {
        state.sent.erase(state.sent.begin());
      }
      RunState::Sent& sent = state.sent[timestamp];
      sent.sent_us = MicrosSince(state.start);
      sent.has_expected = frame->has_face;
      sent.expected = frame->expected;
    }
    ++summary.frames_sent;
    const int result = api.PrebuiltTavelcorRunner_SetInputStreamPixelData(
        0, timestamp, pixels, image.width, image.height, step, format);
    if (result == 0) {
      ++summary.frames_accepted;
      if (frame->has_face) ++summary.frames_with_face;
    } else {
      err << "frame " << name << " at " << timestamp
          << " us refused: " << ErrorMessage(api) << "\n";
      std::lock_guard<std::mutex> lock(state.mutex);
      state.sent.erase(timestamp);
    }
    if (!options.output_dir.empty()) {
      pending.push_back(PendingFrame{timestamp, name, image, false, Box{}});
      settle(false);
    }
    if (summary.frames_sent == std::max<int64_t>(1, source->size() / 10)) {
      summary.resident_warm_bytes = ResidentBytes();
    }
    if (options.progress_every > 0 &&
        summary.frames_sent % options.progress_every == 0) {
      std::lock_guard<std::mutex> lock(state.mutex);
      out << absl::StrFormat(
          "progress: %d of %d frames sent, %d accepted, %d faces\n",
          summary.frames_sent, source->size(), summary.frames_accepted,
          state.faces_reported);
    }
  }

  // Let the frames inside the graph come out: stop taking input, then wait
  // until the outputs have been quiet for a while, or the drain time ends.
  api.PrebuiltTavelcorRunner_StopGraphExecution(true);
  {
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(options.drain_ms);
    const auto quiet = std::chrono::milliseconds(std::min(options.drain_ms, 200));
    std::unique_lock<std::mutex> lock(state.mutex);
    while (Clock::now() < deadline) {
      const auto until = std::min(deadline, state.last_output + quiet);
      if (Clock::now() >= until) break;
      state.changed.wait_until(lock, until);
    }
  }
  summary.seconds = MicrosSince(state.start) / 1e6;
  if (api.PrebuiltTavelcorRunner_ResetGraph() != 0) {
    err << "reset failed: " << ErrorMessage(api) << "\n";
  }
  if (!options.output_dir.empty()) settle(true);

  {
    std::lock_guard<std::mutex> lock(state.mutex);
    summary.faces_reported = state.faces_reported;
    summary.boxes_mismatched = state.boxes_mismatched;
    summary.latencies_us = state.latencies_us;
  }
  summary.resident_end_bytes = ResidentBytes();
  out << FormatSummary(summary);
  if (summary.frames_read == 0) return kExitNoFrames;
  if (options.max_growth_mb > 0 && summary.resident_warm_bytes > 0 &&
      summary.resident_end_bytes - summary.resident_warm_bytes >
          int64_t{options.max_growth_mb} * 1048576) {
    err << "resident memory grew by more than " << options.max_growth_mb
        << " MiB\n";
    return kExitMemoryGrowth;
  }
  if (summary.faces_known && summary.boxes_mismatched > 0) {
    return kExitBoxMismatch;
  }
  return kExitOk;
}

}  // namespace host_runner
