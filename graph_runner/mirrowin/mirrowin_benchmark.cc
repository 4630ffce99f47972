// The library's per-frame latency, from frame intake to the output callback,
// on 640x480 grey frames with one synthetic face, through the built
// libmirrowin.so as a runner loads it. Compare with BM_Detect of
// faceauth_compute_benchmark (the detector's own Detect on the same frame
// size): the graph should add at most a fifth to it.
//
// This program holds none of the library's code (the library's flags would
// clash with a second copy), so the detector is timed in the other program.

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "benchmark/benchmark.h"
#include "graph_runner/mirrowin/prebuilt_runner.h"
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

}  // namespace
}  // namespace mirrowin
