// The library's per-frame latency, from frame intake to the output callback,
// on 640x480 grey frames with one synthetic face, through the built
// libmirrowin.so as a runner loads it. Compare with BM_Detect of
// faceauth_compute_benchmark (the detector's own Detect on the same frame
// size): the graph should add at most a fifth to it.
//
// BM_FramePeakMemory: what one frame at the edges of the accepted range
// costs, as the process's peak resident size over its size after 640x480
// frames (counter peak_over_steady_MiB); it must stay under 256 MiB. Run
// alone (--benchmark_filter=BM_FramePeakMemory): the detector keeps the
// largest model input it has seen allocated.
//
// This program holds none of the library's code (the library's flags would
// clash with a second copy), so the detector is timed in the other program.

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "benchmark/benchmark.h"
#include "graph_runner/mirrowin/prebuilt_runner.h"
#include "graph_runner/mirrowin/resident_testing.h"
#include "tools/host_runner/runner.h"

namespace mirrowin {
namespace {

using Clock = std::chrono::steady_clock;

struct Runner {
#define DECLARE_MEMBER(name) decltype(&::name) name = nullptr;
  PREBUILT_RUNNER_FUNCTIONS(DECLARE_MEMBER)
#undef DECLARE_MEMBER
};

absl::Mutex mutex;
std::map<int64_t, Clock::time_point> answered ABSL_GUARDED_BY(mutex);

void OnOutput(void*, int32_t, int64_t timestamp, const uint8_t*, size_t) {
  const Clock::time_point now = Clock::now();
  absl::MutexLock lock(&mutex);
  answered[timestamp] = now;
}

// Loads and starts the library once for the whole program.
const Runner* StartedRunner() {
  static const Runner* runner = []() -> const Runner* {
    void* handle = dlopen(MIRROWIN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    auto* r = new Runner;
#define RESOLVE(name)                                                       \
  r->name = reinterpret_cast<decltype(r->name)>(dlsym(handle, #name));      \
  if (r->name == nullptr) return nullptr;
    PREBUILT_RUNNER_FUNCTIONS(RESOLVE)
#undef RESOLVE
    const std::string models = MIRROWIN_MODELS_DIR;
    static int cookie = 0;
    r->PrebuiltTavelcorRunner_SetBaseDirectoryName(models.data(),
                                                   models.size());
    r->PrebuiltTavelcorRunner_SetOutputStreamCallback(&OnOutput);
    if (r->PrebuiltTavelcorRunner_StartGraphExecution(&cookie) != 0) {
      return nullptr;
    }
    return r;
  }();
  return runner;
}

void BM_IntakeToCallback(benchmark::State& state) {
  const Runner* runner = StartedRunner();
  if (runner == nullptr) return state.SkipWithError("library not started");
  const host_runner::SyntheticFrame frame =
      host_runner::MakeSyntheticFrame(0, 640, 480);
  const std::vector<uint8_t>& pixels = frame.image.pixels;
  static int64_t timestamp = 0;
  for (auto _ : state) {
    // A frame sent while the flow limiter still waits for the last answer
    // is dropped; send again until one is answered and time that one.
    std::map<int64_t, Clock::time_point> sent;
    while (true) {
      const int64_t t = ++timestamp;
      sent[t] = Clock::now();
      if (runner->PrebuiltTavelcorRunner_SetInputStreamPixelData(
              0, t, pixels.data(), 640, 480, 640, 2) != 0) {
        return state.SkipWithError("frame refused");
      }
      absl::MutexLock lock(&mutex);
      auto ready = [&]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex) {
        return !answered.empty() && answered.rbegin()->first >= t;
      };
      // Long enough for any detection; a dropped frame is sent again.
      mutex.AwaitWithTimeout(absl::Condition(&ready), absl::Seconds(1));
      if (!answered.empty() && sent.count(answered.rbegin()->first) != 0) {
        break;
      }
    }
    absl::MutexLock lock(&mutex);
    const auto& [t, at] = *answered.rbegin();
    state.SetIterationTime(
        std::chrono::duration<double>(at - sent[t]).count());
    answered.clear();
  }
}
BENCHMARK(BM_IntakeToCallback)->UseManualTime()->Unit(benchmark::kMillisecond);

// Sends `pixels` at the next timestamp, then 640x480 face frames until one
// of them is answered: the flow limiter admits it only once the frame
// before it has been through the detector. Answers the first frame's result.
int SendAndDrain(const Runner& runner, const uint8_t* pixels, int width,
                 int height, int format) {
  static int64_t timestamp = int64_t{1} << 40;
  static const host_runner::SyntheticFrame face =
      host_runner::MakeSyntheticFrame(0, 640, 480);
  const int answer = runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
      0, ++timestamp, pixels, width, height, 0, format);
  const int64_t first_face = timestamp + 1;
  while (true) {
    {
      absl::MutexLock lock(&mutex);
      if (!answered.empty() && answered.rbegin()->first >= first_face) break;
    }
    runner.PrebuiltTavelcorRunner_SetInputStreamPixelData(
        0, ++timestamp, face.image.pixels.data(), 640, 480, 640, 2);
    absl::MutexLock lock(&mutex);
    mutex.AwaitWithTimeout(absl::Condition(
                               +[](std::map<int64_t, Clock::time_point>* a) {
                                 return !a->empty();
                               },
                               &answered),
                           absl::Milliseconds(50));
  }
  absl::MutexLock lock(&mutex);
  answered.clear();
  return answer;
}

void BM_FramePeakMemory(benchmark::State& state) {
  const Runner* runner = StartedRunner();
  if (runner == nullptr) return state.SkipWithError("library not started");
  static const int64_t steady = [runner] {
    const host_runner::SyntheticFrame face =
        host_runner::MakeSyntheticFrame(0, 640, 480);
    for (int i = 0; i < 5; ++i) {
      SendAndDrain(*runner, face.image.pixels.data(), 640, 480, 2);
    }
    return ResidentBytes("VmRSS:");
  }();
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int format = static_cast<int>(state.range(2));
  const std::vector<uint8_t> pixels(
      static_cast<size_t>(width) * height * (format == 1 ? 4 : 1), 90);
  int answer = 1;
  int64_t peak = 0;
  for (auto _ : state) {
    // The peak counts from here; the caller's own frame is not the
    // library's cost.
    ResetResidentPeak();
    const auto start = Clock::now();
    answer = SendAndDrain(*runner, pixels.data(), width, height, format);
    state.SetIterationTime(
        std::chrono::duration<double>(Clock::now() - start).count());
    peak = std::max(peak, ResidentBytes("VmHWM:"));
  }
  state.counters["accepted"] = answer == 0;
  state.counters["peak_over_steady_MiB"] =
      static_cast<double>(peak - steady - static_cast<int64_t>(pixels.size())) /
      (1 << 20);
}
// From the cheapest to the dearest: the detector keeps its largest input.
BENCHMARK(BM_FramePeakMemory)
    ->Args({640, 480, 2})
    ->Args({8192, 1, 2})
    ->Args({1, 8192, 2})
    ->Args({1920, 1080, 1})
    ->Args({8192, 1024, 2})
    ->Args({4096, 2048, 2})
    ->Args({3840, 2160, 1})
    ->Args({7680, 4320, 2})
    ->Args({8192, 4096, 2})
    ->Args({1, 1000000, 2})
    ->Args({100000, 1, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirrowin
