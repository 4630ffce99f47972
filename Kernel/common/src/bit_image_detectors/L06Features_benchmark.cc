// activity of the 6-bit dense kinds on a 24-column patch (three layers for
// the layered kind).
#include <random>
#include <vector>

#include "Kernel/common/src/bit_image_detectors/L06Features.h"
#include "benchmark/benchmark.h"

namespace {

// Times activity alone: training data, feature and patch are made before the loop, from a fixed
// seed so that runs are comparable. windowA must be the window size of F, since the single-layer
// kinds refuse any other number of entries.
template <class F>
void score(benchmark::State& stateA, int32 windowA, int32 layersA) {
  vbf_init();
  std::mt19937 gen(12);
  const int32 width = 24;
  // One entry per layer, row offset and column: 30 x 22 = 660 for 3 x 3, 29 x 21 = 609 for 4 x 4
  // and 1827 with three layers.
  const int32 entries = layersA * (33 - windowA) * (width - windowA + 1);
  ebs_ShortArr patterns, thresholds;
  ebs_FloatArr weights;
  for (int32 k = 0; k < entries; ++k) {
    patterns.add(int16(gen() & 0xFFFF));
    thresholds.add(int16(gen() % 16));
    weights.add(float(gen() % 1000) / 1000.0f);
  }
  F feature;
  feature.create(width, 32, patterns, thresholds, weights, nullptr);
  std::vector<uint32> patch(width);
  for (uint32& w : patch) w = gen();
  for (auto _ : stateA) benchmark::DoNotOptimize(feature.activity(patch.data()));
}

void BM_L06Dns3x3Activity(benchmark::State& stateA) {
  score<vbf_L06Dns3x3Ftr>(stateA, 3, 1);
}
BENCHMARK(BM_L06Dns3x3Activity);

void BM_L06Dns4x4Activity(benchmark::State& stateA) {
  score<vbf_L06Dns4x4Ftr>(stateA, 4, 1);
}
BENCHMARK(BM_L06Dns4x4Activity);

void BM_L06DnsNx4x4Activity(benchmark::State& stateA) {
  score<vbf_L06DnsNx4x4Ftr>(stateA, 4, 3);
}
BENCHMARK(BM_L06DnsNx4x4Activity);

}  // namespace
