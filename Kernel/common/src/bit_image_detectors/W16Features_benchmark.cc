// activity of the 16-bit weighted dense kinds on a 32-column patch.
#include <random>
#include <vector>

#include "Kernel/common/src/bit_image_detectors/W16Features.h"
#include "benchmark/benchmark.h"

namespace {

template <class F>
void score(benchmark::State& stateA, int32 windowA, int32 positionsA) {
  vbf_init();
  std::mt19937 gen(8);
  // windowA and positionsA must repeat the template arguments of F, or create refuses the array
  // sizes. The 3 x 3 kind gets 30 x 30 = 900 entries and the 4 x 4 kind 29 x 29 = 841.
  const int32 width = 32, entries = positionsA * (width - windowA + 1);
  ebs_ShortArr patterns;
  ebs_ByteArr thresholds;
  ebs_FloatArr weights;
  for (int32 k = 0; k < entries; ++k) {
    patterns.add(int16(gen() & 0xFFFF));
    // Thresholds cover 0 to 15, the whole range create accepts.
    thresholds.add(uint8(gen() % 16));
    // Weights run from -0.5 to 0.499, so both signs occur.
    weights.add(float(gen() % 1000) / 1000.0f - 0.5f);
  }
  F feature;
  feature.create(width, 32, patterns, thresholds, weights);
  std::vector<uint32> patch(width);
  for (uint32& w : patch) w = gen();
  for (auto _ : stateA) benchmark::DoNotOptimize(feature.activity(patch.data()));
}

void BM_W16Dns3x3Activity(benchmark::State& stateA) {
  score<vbf_W16Dns3x3Ftr>(stateA, 3, 30);
}
BENCHMARK(BM_W16Dns3x3Activity);

void BM_W16Dns4x4Activity(benchmark::State& stateA) {
  score<vbf_W16Dns4x4Ftr>(stateA, 4, 29);
}
BENCHMARK(BM_W16Dns4x4Activity);

}  // namespace
