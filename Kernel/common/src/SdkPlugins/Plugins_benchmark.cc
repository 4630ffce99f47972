// The per-comparison cost of the plug-in relator (header checks and the
// host call) and of laying out a template, for gallery-sized loops.
#include <benchmark/benchmark.h>

#include <vector>

#include "Kernel/common/src/SdkPlugins/ClassRegistry.h"
#include "Kernel/common/src/SdkPlugins/ConverterPluginModule.h"
#include "Kernel/common/src/SdkPlugins/RelatorPluginRelator.h"

namespace {

// Compares a single byte, so that the time measured is almost entirely the relator's own work
// around the callback.
float firstBytes(void*, int32, const uint8* aA, int32, const uint8* bA, int32) {
  return aA[0] == bA[0] ? 1.0f : 0.0f;
}

std::vector<uint32> layout(int32 idA, int32 bytesA) {
  ebs_ByteArr body;
  body.size(bytesA, false);
  // The bytes count up and wrap after 255, so a body of 512 holds the sequence 0 to 255 twice.
  for (int32 i = 0; i < bytesA; ++i) body[i] = uint8(i);
  const ebs_IntArr words = vcv_sdkTemplate(idA, body, false, "");
  return std::vector<uint32>(reinterpret_cast<const uint32*>(words.arrPtrE),
                             reinterpret_cast<const uint32*>(words.arrPtrE) +
                                 words.size());
}

void BM_PluginRelatorSim(benchmark::State& stateA) {
  vcv_init();
  vcv_RelatorPluginRelator relator;
  int host = 0;
  relator.init(&host, firstBytes, nullptr);
  // Both templates are laid out once before the loop, which keeps the layout cost out of the
  // comparison time.
  const std::vector<uint32> a = layout(7, 512), b = layout(7, 512);
  for (auto _ : stateA) {
    // Consuming the result keeps the compiler from removing the call.
    benchmark::DoNotOptimize(relator.sim(a.data(), int32(a.size()), b.data(),
                                         int32(b.size())));
  }
}
BENCHMARK(BM_PluginRelatorSim);

void BM_TemplateLayout(benchmark::State& stateA) {
  vcv_init();
  ebs_ByteArr body;
  body.size(512, false);
  for (int32 i = 0; i < 512; ++i) body[i] = uint8(i);
  vcv_ConverterPluginModule module;
  for (auto _ : stateA) {
    // The template is created and destroyed in each pass, so its destruction is part of the time
    // measured.
    vcv_SdkCue cue = module.createCue(7, body);
    benchmark::DoNotOptimize(cue.dataPtr());
  }
}
BENCHMARK(BM_TemplateLayout);

}  // namespace
