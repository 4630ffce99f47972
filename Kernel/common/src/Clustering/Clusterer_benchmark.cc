// Creating clusters among 2,000 templates under a relator that reads a
// matrix (so the figure is the clusterer's own cost): about 330 hidden
// groups of six similar templates among dissimilar ones, threshold 0.7,
// with the whole similarity cache and with a memory limit that caches half
// of the rows (the rest computed when needed). No peer clusters by these
// rules, so the two budgets are compared with each other.
#include <random>
#include <vector>

#include "Kernel/common/src/Clustering/Clusterer.h"
#include "Kernel/common/src/Clustering/testing/MatrixRelator.h"
#include "Kernel/common/src/VisualCue/CueInfoArr.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "benchmark/benchmark.h"

namespace {

const int32 kTemplates = 2000;
const float kThr = 0.7f;

struct Input {
  e24_MatrixRelator relator;
  std::vector<evc_IdCue> cues;
  evc_CueInfoArr arr;
  // The memory limit at which the cache holds rows 0 to n/2 - 1.
  int64 halfRowsLimit = 0;

  Input() : cues(size_t(kTemplates)) {
    e24_init();
    relator.size(kTemplates);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    // Entries above the threshold per row, for the budget.
    std::vector<int64> smaller(size_t(kTemplates), 0), larger(size_t(kTemplates), 0);
    for (int32 i = 0; i < kTemplates; ++i) {
      for (int32 j = i + 1; j < kTemplates; ++j) {
        const float s = i / 6 == j / 6 ? 0.6f + 0.4f * uniform(rng) : 0.72f * uniform(rng);
        relator.set(i, j, s);
        if (s > kThr) {
          ++larger[size_t(i)];
          ++smaller[size_t(j)];
        }
      }
    }
    arr.size(kTemplates, false);
    for (int32 i = 0; i < kTemplates; ++i) {
      cues[size_t(i)].idE = i;
      arr[i].cuePtrE = &cues[size_t(i)];
    }
    // Row r costs 8 bytes per entry, its own and those kept for smaller
    // rows; the row that crosses the limit is the last one cached.
    for (int32 r = 0; r < kTemplates / 2 - 1; ++r) {
      halfRowsLimit += 8 * (smaller[size_t(r)] + larger[size_t(r)]);
    }
  }
};

const Input& input() {
  static const Input* in = new Input();
  return *in;
}

void BM_CreateClusters2000(benchmark::State& stateA) {
  const Input& in = input();
  evc_CueInfoArr arr = in.arr;
  vcr_Clusterer clusterer;
  clusterer.setMemoryLimit(stateA.range(0) == 0 ? -1 : in.halfRowsLimit);
  int32 clusters = 0;
  for (auto _ : stateA) {
    clusters = clusterer.createClusters(in.relator, kThr, arr);
    benchmark::DoNotOptimize(clusters);
  }
  stateA.counters["clusters"] = clusters;
  stateA.counters["coverage"] = clusterer.getEfficiency();
  stateA.counters["cache_bytes"] = double(clusterer.getMemoryUsed());
}
// 0: no memory limit; 1: half of the rows cached.
BENCHMARK(BM_CreateClusters2000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
