// Template comparison, the hot path of gallery search: two 8-bit compact
// templates of 1024 codes through evc_sim, beside the plain term-by-term
// correlation of the same codes for scale.
#include <random>
#include <vector>

#include "Kernel/common/src/VisualCue/CompactCue.h"
#include "Kernel/common/src/VisualCue/Functions.h"
#include "benchmark/benchmark.h"

namespace {

std::vector<uint32> templateOf(uint32 seedA, int32 bitsA) {
  std::mt19937 rng(seedA);
  std::normal_distribution<float> value(0.0f, 1.0f);
  evc_FloatCue source;
  source.vecE.size(1024, false);
  for (int32 i = 0; i < 1024; ++i) source.vecE.arrPtrE[i] = value(rng);
  source.vecE.normalize();
  evc_CompactCue cue;
  cue.create(source, bitsA);
  std::vector<uint32> words(static_cast<size_t>(cue.exportArrSize()));
  cue.exportArr(words.data(), static_cast<int32>(words.size()));
  return words;
}

void BM_EvcSim(benchmark::State& stateA) {
  evc_init();
  const int32 bits = static_cast<int32>(stateA.range(0));
  const std::vector<uint32> a = templateOf(1, bits);
  const std::vector<uint32> b = templateOf(2, bits);
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(evc_sim(a.data(), static_cast<int32>(a.size()),
                                     b.data(), static_cast<int32>(b.size())));
  }
}
BENCHMARK(BM_EvcSim)->Arg(8)->Arg(4)->Arg(16)->Arg(6)->Arg(12);

// The same correlation, one code at a time from int8 codes already
// unpacked: what a straightforward implementation costs.
void BM_PlainInt8Correlation(benchmark::State& stateA) {
  std::mt19937 rng(3);
  std::vector<int8> a(1024);
  std::vector<int8> b(1024);
  for (auto& x : a) x = static_cast<int8>(rng());
  for (auto& x : b) x = static_cast<int8>(rng());
  for (auto _ : stateA) {
    int32 sum = 0;
    for (int32 i = 0; i < 1024; ++i) {
      const int32 x1 = a[i] * 256;
      const int32 x2 = b[i] * 256;
      sum += (x1 * x2 + 2048) >> 12;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PlainInt8Correlation);

}  // namespace
