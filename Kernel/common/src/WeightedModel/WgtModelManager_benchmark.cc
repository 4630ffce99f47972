// Scoring a probe against a person's model of 100 templates, as a gallery
// search does per model; the relator is a table look-up, so the figure is
// the manager's own cost per template.
#include "Kernel/common/src/Clustering/testing/MatrixRelator.h"
#include "Kernel/common/src/WeightedModel/WgtModelManager.h"
#include "Kernel/common/src/WeightedModel/testing/ScoredCue.h"
#include "benchmark/benchmark.h"

namespace {

void BM_CompareProbeWithModel(benchmark::State& stateA) {
  e23_init();
  const int32 n = static_cast<int32>(stateA.range(0));
  e24_MatrixRelator relator;
  relator.size(n + 1);
  vmm_WgtModel model;
  for (int32 i = 1; i <= n; ++i) {
    relator.set(0, i, 0.5f + 0.4f * i / n);
    char key[16];
    std::snprintf(key, sizeof key, "k%d", i);
    model.set(key, e23_ScoredCue(i, -1.0f), 1.0 + i % 3);
  }
  vmm_WgtModelManager manager;
  manager.setRelator(relator);
  const e23_ScoredCue probe(0, 0.9f);
  for (auto _ : stateA) benchmark::DoNotOptimize(manager.compare(probe, model));
}
BENCHMARK(BM_CompareProbeWithModel)->Arg(10)->Arg(100);

}  // namespace
