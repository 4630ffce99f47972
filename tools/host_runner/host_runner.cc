// Drives libmirrowin.so from the command line the way the in-car pipeline
// runner does: load the library, resolve its functions, read its version and
// supported graph, register an output callback, start the graph, feed a few
// synthetic 640x480 grey frames, stop, reset, and report everything the
// library answered.
//
// Exits 0 when the library could be driven through the whole sequence (its
// answers, failures included, are reported as they are); 1 when it could not
// be loaded or does not look like a runner library.

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/parse.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "graph_runner/mirrowin/face_output.pb.h"
#include "graph_runner/mirrowin/graph_runner_options.pb.h"
#include "graph_runner/mirrowin/prebuilt_runner.h"

ABSL_FLAG(std::string, library, "",
          "Path of libmirrowin.so. By default the runner looks next to "
          "itself, then at the library's place in the build tree.");
ABSL_FLAG(std::string, base_dir, "",
          "Directory of the model files given to the library. Empty: not "
          "set, so the library uses its own default.");
ABSL_FLAG(int, frames, 5, "Number of synthetic frames to feed.");
ABSL_FLAG(int, drain_ms, 1000,
          "Longest wait, after the last frame, for outstanding outputs.");

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int64_t kFrameIntervalUs = 33333;

struct Runner {
#define DECLARE_MEMBER(name) decltype(&::name) name = nullptr;
  PREBUILT_RUNNER_FUNCTIONS(DECLARE_MEMBER)
#undef DECLARE_MEMBER
};

// What came back through the output callback. The callback runs on a worker
// thread of the library's graph.
struct Outputs {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::atomic<int> count{0};
  std::atomic<int> foreign_cookie{0};
};

void OnOutput(void* cookie, int32_t stream_index, int64_t timestamp,
              const uint8_t* data, size_t size) {
  Outputs* outputs = static_cast<Outputs*>(cookie);
  if (outputs == nullptr) return;
  std::string line = absl::StrCat("stream ", stream_index, " at ", timestamp,
                                  " us: ", size, " bytes");
  graph_runner::face::FaceOutput face;
  if (data != nullptr &&
      face.ParseFromArray(data, static_cast<int>(size))) {
    absl::StrAppend(&line, ", face box (", face.box().left(), ", ",
                    face.box().top(), ", ", face.box().width(), ", ",
                    face.box().height(), "), pose (", face.pose().first_angle(),
                    ", ", face.pose().second_angle(), ")");
  } else {
    absl::StrAppend(&line, ", not a FaceOutput");
  }
  std::lock_guard<std::mutex> lock(outputs->mutex);
  outputs->lines.push_back(std::move(line));
  outputs->count.fetch_add(1);
}

bool Exists(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

std::string ProgramDirectory() {
  std::string path(4096, '\0');
  ssize_t length = readlink("/proc/self/exe", &path[0], path.size() - 1);
  if (length <= 0) return ".";
  path.resize(static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string FindLibrary() {
  const std::string flag = absl::GetFlag(FLAGS_library);
  if (!flag.empty()) return flag;
  const std::string dir = ProgramDirectory();
  for (const std::string& candidate :
       {dir + "/libmirrowin.so",
        dir + "/" MIRROWIN_RELATIVE_DIR "/libmirrowin.so"}) {
    if (Exists(candidate)) return candidate;
  }
  return dir + "/" MIRROWIN_RELATIVE_DIR "/libmirrowin.so";
}

// A smooth background with a bright oval that drifts from frame to frame.
std::vector<uint8_t> MakeFrame(int index) {
  std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight);
  const int cx = kWidth / 2 + 8 * index;
  const int cy = kHeight / 2;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double dx = (x - cx) / 80.0;
      const double dy = (y - cy) / 100.0;
      const bool inside = dx * dx + dy * dy <= 1.0;
      frame[static_cast<size_t>(y) * kWidth + x] =
          inside ? 200 : static_cast<uint8_t>(40 + (x + y) * 60 /
                                                       (kWidth + kHeight));
    }
  }
  return frame;
}

std::string ErrorMessage(const Runner& runner) {
  size_t length = 0;
  if (runner.PrebuiltTavelcorRunner_GetErrorMessage(nullptr, 0, &length) != 0) {
    return "(error message not available)";
  }
  std::string message(length, '\0');
  size_t written = 0;
  if (runner.PrebuiltTavelcorRunner_GetErrorMessage(
          length == 0 ? nullptr : &message[0], message.size(), &written) != 0 ||
      written != length) {
    return "(error message not available)";
  }
  return message;
}

const char* ResultName(int result) {
  switch (result) {
    case PREBUILT_RUNNER_OK:
      return "ok";
    case PREBUILT_RUNNER_FAILED:
      return "failed";
    case PREBUILT_RUNNER_ALREADY_STARTED:
      return "already started";
    default:
      return "unexpected result";
  }
}

}  // namespace

int main(int argc, char** argv) {
  absl::ParseCommandLine(argc, argv);

  const std::string library = FindLibrary();
  std::printf("library: %s\n", library.c_str());
  // Kept loaded until exit: the library's state lives as long as the process.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), dlerror());
    return 1;
  }
  Runner runner;
  std::vector<std::string> missing;
#define RESOLVE(name)                                                          \
  runner.name = reinterpret_cast<decltype(runner.name)>(dlsym(handle, #name)); \
  if (runner.name == nullptr) missing.push_back(#name);
  PREBUILT_RUNNER_FUNCTIONS(RESOLVE)
#undef RESOLVE
  if (!missing.empty()) {
    std::fprintf(stderr, "missing functions: %s\n",
                 absl::StrJoin(missing, ", ").c_str());
    return 1;
  }
  std::printf("resolved all 17 runner functions\n");

  const std::string base_dir = absl::GetFlag(FLAGS_base_dir);
  if (!base_dir.empty()) {
    const int result = runner.PrebuiltTavelcorRunner_SetBaseDirectoryName(
        base_dir.data(), base_dir.size());
    std::printf("base directory: %s (%s)\n", base_dir.c_str(),
                ResultName(result));
  } else {
    std::printf("base directory: not set, the library's default applies\n");
  }

  const char* version = runner.PrebuiltTavelcorRunner_GetVersion();
  std::printf("version: %s\n", version != nullptr ? version : "(null)");

  const uint8_t* config_data = nullptr;
  size_t config_size = 0;
  const int config_result = runner.PrebuiltTavelcorRunner_GetSupportedGraphConfigs(
      &config_data, &config_size);
  graph_runner::Options options;
  if (config_result != 0 || config_data == nullptr ||
      !options.ParseFromArray(config_data, static_cast<int>(config_size))) {
    std::fprintf(stderr,
                 "supported graph: unreadable description (%s, %zu bytes)\n",
                 ResultName(config_result), config_size);
    return 1;
  }
  std::printf("supported graph: \"%s\" (%zu bytes)\n",
              options.graph_name().c_str(), config_size);
  for (const graph_runner::InputConfig& input : options.input_configs()) {
    for (const graph_runner::InputStreamConfig& stream :
         input.input_streams()) {
      std::printf("  input %d: %s camera \"%s\", %dx%d, stride %d, %s\n",
                  stream.stream_id(),
                  graph_runner::CameraConfig::CameraType_Name(
                      stream.cam_config().camera_type())
                      .c_str(),
                  stream.cam_config().cam_id().c_str(), stream.width(),
                  stream.height(), stream.stride(),
                  graph_runner::InputStreamConfig::FormatType_Name(
                      stream.format_type())
                      .c_str());
    }
  }
  for (const graph_runner::OutputConfig& output : options.output_configs()) {
    std::printf("  output %d: \"%s\", %s\n", output.stream_id(),
                output.stream_name().c_str(),
                graph_runner::PacketType_Name(output.packet_type()).c_str());
  }

  Outputs outputs;
  std::printf("output callback: %s\n",
              ResultName(runner.PrebuiltTavelcorRunner_SetOutputStreamCallback(
                  &OnOutput)));

  const int start = runner.PrebuiltTavelcorRunner_StartGraphExecution(&outputs);
  std::printf("start: %s\n", ResultName(start));

  const int frames = absl::GetFlag(FLAGS_frames);
  int accepted = 0;
  std::vector<std::string> results;
  for (int i = 0; i < frames; ++i) {
    const std::vector<uint8_t> frame = MakeFrame(i);
    const int result = runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
        0, (i + 1) * kFrameIntervalUs, frame.data(), kWidth, kHeight, kWidth,
        PREBUILT_RUNNER_PIXEL_FORMAT_GRAY8);
    if (result == 0) ++accepted;
    results.push_back(std::to_string(result));
  }
  std::printf("frames: %d of %d accepted (results: %s)\n", accepted, frames,
              absl::StrJoin(results, " ").c_str());

  std::printf("stop (flush): %s\n",
              ResultName(runner.PrebuiltTavelcorRunner_StopGraphExecution(true)));
  if (start == PREBUILT_RUNNER_OK && accepted > 0) {
    // Stop does not wait; give frames already inside the graph time to come
    // out before reset cancels them.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(absl::GetFlag(FLAGS_drain_ms));
    while (outputs.count.load() < accepted &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::printf("reset: %s\n",
              ResultName(runner.PrebuiltTavelcorRunner_ResetGraph()));

  {
    std::lock_guard<std::mutex> lock(outputs.mutex);
    std::printf("outputs: %zu\n", outputs.lines.size());
    for (const std::string& line : outputs.lines) {
      std::printf("  %s\n", line.c_str());
    }
  }
  const int error_code = runner.PrebuiltTavelcorRunner_GetErrorCode();
  std::printf("error code: %d\n", error_code);
  std::printf("error message: %s\n", ErrorMessage(runner).c_str());
  return 0;
}
