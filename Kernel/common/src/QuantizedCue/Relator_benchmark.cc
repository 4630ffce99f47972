// Template comparison as a gallery search runs it: the array similarity of
// exported 1,024-code templates (4 bits, half the words weighted per code),
// with no stage thresholds and with three that stop dissimilar pairs early.
#include <vector>

#include "Kernel/common/src/QuantizedCue/AdvancedCue.h"
#include "Kernel/common/src/QuantizedCue/AdvancedRelator.h"
#include "Kernel/common/src/QuantizedCue/Relator.h"
#include "Kernel/common/src/QuantizedCue/testing/Models.h"
#include "benchmark/benchmark.h"

namespace {

const int32 kCodes = 1024;

template <class R>
R benchRelator(bool stagesA) {
  vqc_init();
  R relator;
  relator.dataE = vqc_testing::model(vqc_testing::rampWeights(kCodes), 4);
  relator.unbiasExpE = 1.0f;
  relator.groupFractionE = 0.5f;
  relator.simFactorE = 1.0f;
  if (stagesA) {
    // A pair of unrelated templates falls below 0 early on.
    for (int32 j = 0; j < 3; ++j) relator.trmThrArrE.add(0.0f);
  }
  relator.init();
  return relator;
}

void BM_CueArraySim(benchmark::State& stateA) {
  const vqc_Relator relator = benchRelator<vqc_Relator>(stateA.range(0) != 0);
  // Anti-correlated pairs: the second template's codes are the first's
  // complement, so the stages stop after the first one.
  const vqc_Cue a = vqc_testing::cue(relator, kCodes, 4, 1);
  vqc_Cue b = a;
  for (int32 i = 0; i < b.dataE.size(); ++i) b.words()[i] = ~b.words()[i];
  const std::vector<uint32> arrA = vqc_testing::words(a);
  const std::vector<uint32> arrB = vqc_testing::words(b);
  const int32 n = static_cast<int32>(arrA.size());
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(relator.sim(arrA.data(), n, arrB.data(), n));
  }
}
BENCHMARK(BM_CueArraySim)->Arg(0)->Arg(1);

void BM_AdvancedArraySim(benchmark::State& stateA) {
  const vqc_AdvancedRelator relator =
      benchRelator<vqc_AdvancedRelator>(stateA.range(0) != 0);
  const vqc_Relator plain = benchRelator<vqc_Relator>(false);
  vqc_Cue cue = vqc_testing::cue(plain, kCodes, 4, 1);
  vqc_AdvancedCue a;
  a = cue;
  for (int32 i = 0; i < cue.dataE.size(); ++i) cue.words()[i] = ~cue.words()[i];
  vqc_AdvancedCue b;
  b = cue;
  const int32 n = a.size();
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(relator.sim(a.words(), n, b.words(), n));
  }
}
BENCHMARK(BM_AdvancedArraySim)->Arg(0)->Arg(1);

}  // namespace
