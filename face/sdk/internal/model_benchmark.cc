// Galleries as a 1:N identification uses them, on plug-in templates
// (128-byte bodies compared by the caller's callback): one probe searched
// over 10,000 templates through the toolkit's search engine, beside the
// kernel's exhaustive searcher called directly and a plain loop keeping the
// best ten; and one template compared with a 20-template model through the
// SDK's model manager, beside the kernel manager called directly.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Search/Exhaustive.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/SdkPlugins/SdkCueRelator.h"
#include "Kernel/common/src/Stream/OutMemStream.h"
#include "Kernel/common/src/Toolkit/Relator.h"
#include "Kernel/common/src/Toolkit/RelatorInputs.h"
#include "Kernel/common/src/Toolkit/SearchEngine.h"
#include "Kernel/common/src/WeightedModel/WgtModel.h"
#include "Kernel/common/src/WeightedModel/WgtModelManager.h"
#include "benchmark/benchmark.h"
#include "face/sdk/internal/model.h"
#include "face/sdk/internal/model_manager.h"
#include "face/sdk/internal/relator.h"
#include "face/sdk/internal/sdk.h"
#include "face/sdk/internal/template_gallery_benchmark.h"

namespace {

using gallery_benchmark::Gallery;
using gallery_benchmark::kGallery;
using gallery_benchmark::plugin;

// The size of the model in both manager benchmarks; their set-up checks that it was reached, since
// the item counts depend on it.
constexpr int kModel = 20;
constexpr int kBest = 10;

// The gallery, with the SDK set up too for the model manager.
const Gallery& templates() {
  // The static initializer runs once, at the first benchmark that asks, so InitSdk is called a
  // single time however many benchmarks follow.
  static const Gallery* g = [] {
    const Gallery* made = &gallery_benchmark::gallery();
    brambeth_vision_face_sdk::InitSdk();
    return made;
  }();
  return *g;
}

// Turns a kernel object into the binary bytes that the read and load calls below accept. The
// string copies them out before the stream is destroyed.
std::string stored(const ebs_Object& objectA) {
  esm_OutMemStream out(esm_IO_BINARY);
  objectA.write(out);
  return std::string(reinterpret_cast<const char*>(out.memPtr()),
                     static_cast<size_t>(out.size()));
}

void BM_SearchEngineSearch(benchmark::State& stateA) {
  const Gallery& g = templates();
  // Declared before the relator that is given its address, so it is destroyed after it.
  vcv_RelatorPluginRelator relatorPlugin = plugin();
  vtk_Relator relator;
  relator.setPlugin(&relatorPlugin);
  vtk_SearchEngine engine;
  // The engine gets its search method by reading a stored exhaustive searcher, so this benchmark
  // and the direct one below run the same kind of search and differ in the layer around it.
  const std::string searcher = stored(vcs_Exhaustive());
  engine.read(searcher.data(), static_cast<unsigned>(searcher.size()));
  engine.assign(g.pointersE.data(), kGallery, relator);
  int idx[kBest];
  float sim[kBest];
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(engine.search(g.probeE.data(), kBest, idx, sim));
    benchmark::ClobberMemory();
  }
  // One item is one template compared, so 50 iterations over 10,000 templates count as 500,000
  // items and the three searches can be set side by side.
  stateA.SetItemsProcessed(stateA.iterations() * kGallery);
}
BENCHMARK(BM_SearchEngineSearch);

void BM_KernelExhaustiveSearch(benchmark::State& stateA) {
  const Gallery& g = templates();
  const vcv_RelatorPluginRelator relatorPlugin = plugin();
  ebs_ObjectArr cues;
  // Wrapping the templates and assigning them happens before the timed loop, as in the toolkit
  // benchmark, so only searching is measured.
  vtk_relator::extCues(g.pointersE.data(), kGallery, cues);
  evc_ExtRelator ext;
  vtk_relator::extRelator(&relatorPlugin, nullptr, nullptr, ext);
  vcs_Exhaustive searcher;
  searcher.assign(cues, ext);
  evc_ExtCue probe;
  vtk_relator::pointAt(probe, g.probeE.data());
  for (auto _ : stateA) {
    // The result arrays are created in each iteration, so their set-up is part of the measured
    // time, unlike the fixed arrays of the toolkit search.
    ebs_IntArr idx;
    ebs_FloatArr sim;
    benchmark::DoNotOptimize(searcher.search(probe, kBest, idx, sim));
    benchmark::ClobberMemory();
  }
  stateA.SetItemsProcessed(stateA.iterations() * kGallery);
}
BENCHMARK(BM_KernelExhaustiveSearch);

// Every similarity into one array, then the best ten by a partial sort.
void BM_PlainLoopBestTen(benchmark::State& stateA) {
  const Gallery& g = templates();
  const vcv_RelatorPluginRelator relatorPlugin = plugin();
  std::vector<float> sims(kGallery);
  std::vector<int> order(kGallery);
  const uint32* probe = g.probeE.data();
  for (auto _ : stateA) {
    for (int i = 0; i < kGallery; ++i) {
      const uint32* t = static_cast<const uint32*>(g.pointersE[i]);
      // The first word of each template divided by 4 is passed as its length, turning bytes into
      // 32-bit words: a value of 136 would give 34.
      sims[i] = relatorPlugin.sim(probe, static_cast<int32>(probe[0] / 4), t,
                                  static_cast<int32>(t[0] / 4));
    }
    // The sort below leaves the indexes permuted, so they are reset to 0, 1, 2 and so on in every
    // iteration, inside the measured time.
    std::iota(order.begin(), order.end(), 0);
    std::partial_sort(order.begin(), order.begin() + kBest, order.end(),
                      [&](int a, int b) {
                        // Equal similarities are ordered by index, so if templates 3 and 7 tie, 3
                        // comes first. A partial sort is not stable, and without this rule the
                        // order of ties would be open.
                        return sims[a] > sims[b] || (sims[a] == sims[b] && a < b);
                      });
    benchmark::DoNotOptimize(order.data());
    benchmark::ClobberMemory();
  }
  stateA.SetItemsProcessed(stateA.iterations() * kGallery);
}
BENCHMARK(BM_PlainLoopBestTen);

void BM_ModelManagerCompare(benchmark::State& stateA) {
  using namespace brambeth_vision_face_sdk;
  const Gallery& g = templates();
  vcv_RelatorPluginRelator relatorPlugin = plugin();
  Relator relator;
  relator.SetPlugin(&relatorPlugin);
  ModelManager manager;
  // The manager's settings come from a stored, default-built kernel manager, which matches the one
  // constructed directly in the benchmark below.
  const std::string policy = stored(vmm_WgtModelManager());
  manager.Load(policy.data(), static_cast<unsigned>(policy.size()));
  manager.SetRelator(relator);
  Model model;
  for (int i = 0; i < kModel; ++i) {
    // The keys k0 to k19 are distinct, so each accepted template should add an entry; the first
    // one also creates the model in the empty handle.
    manager.Accept(("k" + std::to_string(i)).c_str(), g.pointersE[i], &model);
  }
  // A smaller model would make the item count below wrong, so the benchmark reports an error and
  // its timed loop does not run.
  if (model.Size() != kModel) stateA.SkipWithError("model not filled");
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(manager.Compare(g.probeE.data(), model));
  }
  stateA.SetItemsProcessed(stateA.iterations() * kModel);
}
BENCHMARK(BM_ModelManagerCompare);

void BM_KernelManagerCompare(benchmark::State& stateA) {
  const Gallery& g = templates();
  vmm_WgtModelManager manager;
  // The same plug-in does the comparing here, reached through a kernel relator instead of the
  // SDK's handle.
  manager.setRelator(vcv_SdkCueRelator(plugin()));
  vmm_WgtModel model;
  for (int i = 0; i < kModel; ++i) {
    manager.accept(ebs_String(("k" + std::to_string(i)).c_str()),
                   vcv_SdkCue(g.pointersE[i], false), model);
  }
  if (model.size() != kModel) stateA.SkipWithError("model not filled");
  // The probe is wrapped once outside the loop, whereas the SDK's manager is given the raw
  // template on each call; any cost of handling it there shows up in the difference.
  const vcv_SdkCue probe(g.probeE.data(), false);
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(manager.compare(probe, model));
  }
  // Items are again single template comparisons, 20 per iteration, which matches the count of the
  // SDK benchmark.
  stateA.SetItemsProcessed(stateA.iterations() * kModel);
}
BENCHMARK(BM_KernelManagerCompare);

}  // namespace
