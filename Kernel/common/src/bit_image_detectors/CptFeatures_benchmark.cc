// activity of the compact-cell kinds on a 32-column patch.
#include <random>
#include <vector>

#include "Kernel/common/src/bit_image_detectors/CptFeatures.h"
#include "benchmark/benchmark.h"

namespace {

template <class F>
void score(benchmark::State& stateA, int32 entriesA) {
  vbf_init();
  // A fixed seed gives the same feature and patch on each run.
  std::mt19937 gen(14);
  ebs_ByteArr patterns;
  ebs_FloatArr weights;
  for (int32 n = 0; n < entriesA; ++n) {
    patterns.add(uint8(gen() % 2));
    weights.add(float(gen() % 100));
  }
  // With x off 3 the last cell column wraps past column 31 in both kinds, so the wrap is part of
  // the measured work.
  const F feature(32, 32, 3, 2, patterns, weights);
  std::vector<uint32> patch(32);
  for (uint32& w : patch) w = gen();
  for (auto _ : stateA) benchmark::DoNotOptimize(feature.activity(patch.data()));
}

void BM_L04Cpt4x4Activity(benchmark::State& stateA) {
  // 64 entries fill both groups of a 32-column patch.
  score<vbf_L04Cpt4x4Ftr>(stateA, 64);
}
BENCHMARK(BM_L04Cpt4x4Activity);

void BM_L04Cpt6x6Activity(benchmark::State& stateA) {
  score<vbf_L04Cpt6x6Ftr>(stateA, 32);
}
BENCHMARK(BM_L04Cpt6x6Activity);

}  // namespace
