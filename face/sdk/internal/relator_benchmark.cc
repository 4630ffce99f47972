// A probe against a gallery of 10,000 plug-in templates (128-byte bodies
// compared by the caller's callback), as a 1:N identification does per
// probe: through the toolkit handle's gallery, and as the kernel loop the
// handle stands on (the plug-in relator called template by template).
#include <cstdint>
#include <random>
#include <vector>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/SdkPlugins/RelatorPluginRelator.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/Relator.h"
#include "benchmark/benchmark.h"

namespace {

constexpr int kGallery = 10000;
constexpr int kBody = 128;

// The share of equal bytes of the two bodies.
float sameBytes(void*, int32, const uint8* body1A, int32 size1A,
                const uint8* body2A, int32 size2A) {
  const int32 n = size1A < size2A ? size1A : size2A;
  int32 same = 0;
  for (int32 i = 0; i < n; ++i) same += body1A[i] == body2A[i];
  return n > 0 ? static_cast<float>(same) / n : 0.0f;
}

bool threadSafe(void*) { return true; }

// The plug-in relator calls back only once it has a host.
int host = 0;

struct Gallery {
  std::vector<std::vector<uint32>> templatesE;
  std::vector<const void*> pointersE;
  std::vector<uint32> probeE;

  Gallery() {
    std::mt19937 gen(5);
    auto make = [&] {
      ebs_ByteArr body;
      body.size(kBody, false);
      for (int32 i = 0; i < kBody; ++i) body[i] = static_cast<uint8>(gen() & 3);
      const ebs_IntArr words = vcv_sdkTemplate(3, body, false, "benchmark");
      return std::vector<uint32>(words.arrPtrE, words.arrPtrE + words.size());
    };
    templatesE.reserve(kGallery);
    for (int i = 0; i < kGallery; ++i) templatesE.push_back(make());
    for (const auto& t : templatesE) pointersE.push_back(t.data());
    probeE = make();
  }
};

const Gallery& gallery() {
  static const Gallery* g = [] {
    vtk_init();
    return new Gallery();
  }();
  return *g;
}

void BM_HandleCompareToGallery(benchmark::State& stateA) {
  const Gallery& g = gallery();
  vcv_RelatorPluginRelator plugin;
  plugin.init(&host, sameBytes, threadSafe);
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
  vcv_RelatorPluginRelator plugin;
  plugin.init(&host, sameBytes, threadSafe);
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
