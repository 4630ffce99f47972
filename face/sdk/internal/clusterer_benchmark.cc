// Clustering 2,000 templates (200 identities of ten, compared by the
// caller's plug-in relator) with the template clusterer: through the SDK's
// and the toolkit's clusterer handles over cluster records, and as the
// kernel's cue-info call the handles stand on, over inputs built once.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Clustering/Clusterer.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/SdkPlugins/RelatorPluginRelator.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/Stream/OutMemStream.h"
#include "Kernel/common/src/Toolkit/Clusterer.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/Relator.h"
#include "Kernel/common/src/VisualCue/CueInfoArr.h"
#include "Kernel/common/src/VisualCue/ExtCue.h"
#include "Kernel/common/src/VisualCue/ExtRelator.h"
#include "benchmark/benchmark.h"
#include "face/sdk/internal/clusterer.h"
#include "face/sdk/internal/relator.h"
#include "face/sdk/internal/sdk.h"

namespace {

// Also the item count reported per iteration, so items per second means records per second in all
// three benchmarks.
constexpr int kRecords = 2000;
constexpr float kThreshold = 0.4f;

// 1 / (1 + the distance of the two bodies' values).
float closeness(void*, int32, const uint8* body1, int32 size1,
                const uint8* body2, int32 size2) {
  if (size1 < 4 || size2 < 4) return 0.0f;
  // Copied with memcpy because a byte pointer carries no promise of int32 alignment.
  int32 v1 = 0, v2 = 0;
  std::memcpy(&v1, body1, 4);
  std::memcpy(&v2, body2, 4);
  // Values of one identity differ by 0, 1 or 2 and score 1, 0.5 or 0.33; neighbouring identities
  // lie at least 8 apart and score at most 0.11. kThreshold thus falls between a difference of 1
  // and one of 2.
  return 1.0f / (1.0f + std::fabs(static_cast<float>(v1 - v2)));
}

// closeness reads only its arguments and locals, so concurrent calls share no state.
bool threadSafe(void*) { return true; }

int host = 0;

struct Inputs {
  std::vector<std::vector<uint32>> templates;
  std::string clusterer;  // a template clusterer's binary stream

  Inputs() {
    // A fixed seed gives the same templates in each run, which keeps timings comparable.
    std::mt19937 gen(11);
    for (int i = 0; i < kRecords; ++i) {
      // Identity i % 200 gets values from ten times itself to two above: records 37, 237 and 437
      // all fall in 370 to 372. The ten records of an identity therefore lie 200 apart in the
      // array, not side by side.
      const int32 value = (i % 200) * 10 + static_cast<int32>(gen() % 3);
      ebs_ByteArr body;
      body.size(4, false);
      std::memcpy(body.arrPtrE, &value, 4);
      const ebs_IntArr words = vcv_sdkTemplate(3, body, false, "benchmark");
      templates.emplace_back(words.arrPtrE, words.arrPtrE + words.size());
    }
    esm_OutMemStream out(esm_IO_BINARY);
    vcr_Clusterer().write(out);
    clusterer.assign(reinterpret_cast<const char*>(out.memPtr()),
                     static_cast<size_t>(out.size()));
  }
};

// The first call starts the SDK and then builds the inputs; later calls return the same object. It
// is never deleted, so the template pointers held by records stay valid until the process ends.
const Inputs& inputs() {
  static const Inputs* in = [] {
    brambeth_vision_face_sdk::InitSdk();
    return new Inputs();
  }();
  return *in;
}

vcv_RelatorPluginRelator attached() {
  vcv_RelatorPluginRelator plugin;
  plugin.init(&host, closeness, threadSafe);
  return plugin;
}

void BM_SdkCreateClusters(benchmark::State& state) {
  namespace sdk = brambeth_vision_face_sdk;
  const Inputs& in = inputs();
  // Declared before the relator that is given its address, so it is destroyed after it.
  vcv_RelatorPluginRelator plugin = attached();
  sdk::Relator relator;
  relator.SetPlugin(&plugin);
  sdk::Clusterer clusterer;
  clusterer.Load(in.clusterer.data(),
                 static_cast<unsigned>(in.clusterer.size()));
  std::vector<sdk::ClusterInfo> infos(kRecords);
  for (int i = 0; i < kRecords; ++i)
    infos[i].template_ptr = in.templates[i].data();
  // Loading and record set-up stay outside the timed loop. Iterations reuse the records: their in
  // ids stay zero and the out fields are overwritten, so each starts from the same input.
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        clusterer.CreateClusters(relator, kThreshold, kRecords, infos.data()));
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SdkCreateClusters)->Unit(benchmark::kMillisecond);

void BM_ToolkitCreateClusters(benchmark::State& state) {
  const Inputs& in = inputs();
  vcv_RelatorPluginRelator plugin = attached();
  vtk_Relator relator;
  relator.setPlugin(&plugin);
  vtk_Clusterer clusterer;
  clusterer.read(in.clusterer.data(),
                 static_cast<unsigned>(in.clusterer.size()));
  std::vector<vtk_ClusterInfo> infos(kRecords);
  for (int i = 0; i < kRecords; ++i)
    infos[i].templatePtr = in.templates[i].data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        clusterer.createClusters(relator, kThreshold, kRecords, infos.data()));
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ToolkitCreateClusters)->Unit(benchmark::kMillisecond);

void BM_KernelCreateClusters(benchmark::State& state) {
  const Inputs& in = inputs();
  vcv_RelatorPluginRelator plugin = attached();
  const vcr_Clusterer clusterer;
  ert_TmplArr<evc_ExtCue> cues(kRecords);
  evc_CueInfoArr infos;
  infos.size(kRecords, false);
  for (int i = 0; i < kRecords; ++i) {
    cues[i].templatePtrE = in.templates[i].data();
    // The cue infos point into cues, which must keep its size and place until the loop ends.
    infos[i].cuePtrE = &cues[i];
  }
  evc_ExtRelator relator;
  relator.relatorE = &plugin;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        clusterer.createClusters(relator, kThreshold, infos));
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_KernelCreateClusters)->Unit(benchmark::kMillisecond);

}  // namespace
