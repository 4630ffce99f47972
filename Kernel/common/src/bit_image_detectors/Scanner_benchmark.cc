// Every bit scale of a 640 x 480 frame (scales 1 to the largest, step 1.1,
// 24 x 24 windows), walking every window of every scale and reading its bit
// patch, as the face scan detector does. There is no peer that builds the
// same bit images, so the figure stands alone.
#include <random>

#include "Kernel/common/src/bit_image_detectors/Scanner.h"
#include "benchmark/benchmark.h"

namespace {

eim_ByteImage randomFrame() {
  vbf_init();
  eim_ByteImage image;
  image.size(640, 480);
  std::mt19937 rng(1);
  for (int32 i = 0; i < image.size(); ++i) image.arrPtrE[i] = uint8(rng() & 255);
  return image;
}

void BM_AllScalesAllWindows(benchmark::State& stateA) {
  const eim_ByteImage image = randomFrame();
  vbf_Scanner scanner;
  scanner.maxScaleE = -1;
  int64 windows = 0;
  for (auto _ : stateA) {
    scanner.assign(image, vbf_BitParam());
    uint32 sink = 0;
    do {
      do {
        sink ^= scanner.patch()[0];
        ++windows;
      } while (scanner.next(1));
    } while (scanner.nextScale());
    benchmark::DoNotOptimize(sink);
  }
  stateA.counters["windows"] =
      benchmark::Counter(double(windows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AllScalesAllWindows)->Unit(benchmark::kMillisecond);

void BM_BitImageAtScale(benchmark::State& stateA) {
  const eim_ByteImage image = randomFrame();
  vbf_Scanner scanner;
  scanner.minScaleE = 1.0f;
  for (auto _ : stateA) {
    scanner.assign(image, vbf_BitParam());
    benchmark::DoNotOptimize(scanner.patch());
  }
}
BENCHMARK(BM_BitImageAtScale)->Unit(benchmark::kMicrosecond);

}  // namespace
