// A 20-stage cascade of random rectangle atoms (three atoms a stage, every
// pattern) over every 24 x 24 window of a 640 x 480 frame, thresholds that
// let every window through all stages (the worst case) and thresholds that
// reject most windows in the first stages (a scan's usual case).
#include <vector>

#include "Kernel/common/src/LocalFeature/testing/Cascades.h"
#include "benchmark/benchmark.h"

namespace {

void scan(benchmark::State& stateA, float rejectA) {
  vlf_init();
  const eim_ByteImage image = vlf_testing::noise(640, 480, 1);
  vlf_CompactRectFeature f = vlf_testing::randomCascade(
      24, 24, std::vector<int16>(20, 3), 7);
  for (int32 i = 0; i < 20; ++i) f.rejThrArrE[i] = rejectA * static_cast<float>(i);
  ebs_IntArr sum, sq;
  vlf_Patch whole;
  whole.create(image, sum, sq);
  int64 windows = 0;
  for (auto _ : stateA) {
    int32 accepted = 0;
    for (int32 y = 0; y + 24 <= 480; ++y) {
      vlf_Patch p(whole);
      p.widthE = p.heightE = 24;
      p.move(0, y);
      do {
        vlf_Opinion o;
        accepted += f.evaluate(p, o) == 0;
        ++windows;
      } while (p.moveRight());
    }
    benchmark::DoNotOptimize(accepted);
  }
  stateA.counters["windows/s"] =
      benchmark::Counter(static_cast<double>(windows), benchmark::Counter::kIsRate);
}

void BM_CascadeScanAllStages(benchmark::State& stateA) { scan(stateA, -1e9f); }
BENCHMARK(BM_CascadeScanAllStages)->Unit(benchmark::kMillisecond);

void BM_CascadeScanEarlyRejection(benchmark::State& stateA) { scan(stateA, 0.5f); }
BENCHMARK(BM_CascadeScanEarlyRejection)->Unit(benchmark::kMillisecond);

}  // namespace
