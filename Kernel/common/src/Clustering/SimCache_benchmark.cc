// Filling the similarity cache of a 1000-template table under a relator that
// reads a matrix (so the figure is the cache's own cost), threshold 0.5 with
// about a tenth of the pairs above it, no budget. No peer builds this cache.
#include <random>
#include <vector>

#include "Kernel/common/src/Clustering/CueInfoBase.h"
#include "Kernel/common/src/Clustering/SimCache.h"
#include "Kernel/common/src/Clustering/testing/MatrixRelator.h"
#include "Kernel/common/src/VisualCue/CueInfoArr.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "benchmark/benchmark.h"

namespace {

void BM_CreateCache1000(benchmark::State& stateA) {
  e24_init();
  const int32 n = 1000;
  e24_MatrixRelator relator;
  relator.size(n);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> uniform(0.0f, 0.55f);
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = i + 1; j < n; ++j) relator.set(i, j, uniform(rng));
  }
  std::vector<evc_IdCue> cues(static_cast<size_t>(n));
  evc_CueInfoArr arr;
  arr.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    cues[size_t(i)].idE = i;
    arr[i].cuePtrE = &cues[size_t(i)];
  }
  vcr_CueInfoBase base;
  base.relatorPtrE = &relator;
  base.create(arr, vcr_ALL_IDS);
  vcr_SimCache cache;
  for (auto _ : stateA) {
    cache.createCache(0.5f, base);
    benchmark::DoNotOptimize(cache.cacheBytes());
  }
  stateA.counters["bytes"] = double(cache.cacheBytes());
}
BENCHMARK(BM_CreateCache1000)->Unit(benchmark::kMillisecond);

}  // namespace
