// A probe against a gallery of 10,000 plug-in templates (128-byte bodies
// compared by the caller's callback), as a 1:N identification does per
// probe: through the toolkit handle's gallery, and as the kernel loop the
// handle stands on (the plug-in relator called template by template).
#include <vector>

#include "Kernel/common/src/Toolkit/Relator.h"
#include "benchmark/benchmark.h"
#include "face/sdk/internal/template_gallery_benchmark.h"

namespace {

using gallery_benchmark::Gallery;
using gallery_benchmark::gallery;
using gallery_benchmark::kGallery;

void BM_HandleCompareToGallery(benchmark::State& stateA) {
  const Gallery& g = gallery();
  vcv_RelatorPluginRelator plugin = gallery_benchmark::plugin();
  vtk_Relator relator;
  relator.setPlugin(&plugin);
  relator.assignGallery(g.pointersE.data(), kGallery);
  std::vector<float> scores(kGallery);
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(relator.compareToGallery(
        g.probeE.data(), scores.data(), 0, kGallery));
    benchmark::ClobberMemory();
  }
  stateA.SetItemsProcessed(stateA.iterations() * kGallery);
}
BENCHMARK(BM_HandleCompareToGallery);

void BM_KernelLoop(benchmark::State& stateA) {
  const Gallery& g = gallery();
  vcv_RelatorPluginRelator plugin = gallery_benchmark::plugin();
  std::vector<float> scores(kGallery);
  const uint32* probe = g.probeE.data();
  for (auto _ : stateA) {
    for (int i = 0; i < kGallery; ++i) {
      const uint32* t = static_cast<const uint32*>(g.pointersE[i]);
      scores[i] = plugin.sim(probe, static_cast<int32>(probe[0] / 4), t,
                             static_cast<int32>(t[0] / 4));
    }
    benchmark::ClobberMemory();
  }
  stateA.SetItemsProcessed(stateA.iterations() * kGallery);
}
BENCHMARK(BM_KernelLoop);

}  // namespace
