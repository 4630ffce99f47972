// activity of the weighted-vote features on a 32-column patch: the cover
// and full kinds with 16 whole-patch comparisons, the loose kinds with 64
// positions.
#include <random>
#include <vector>

#include "Kernel/common/src/bit_image_detectors/Functions.h"
#include "Kernel/common/src/bit_image_detectors/VoteFeatures.h"
#include "benchmark/benchmark.h"

namespace {

// One uint32 word holds one column of 32 rows, so this is also the number of words in a patch.
const int32 kWidth = 32;

std::vector<uint32> patch() {
  // The fixed seed gives each benchmark the same patch, so different pixels do not shift their
  // times.
  std::mt19937 gen(9);
  std::vector<uint32> words(kWidth);
  for (uint32& w : words) w = gen();
  return words;
}

ebs_FloatArr weights(int32 countA, std::mt19937& genA) {
  ebs_FloatArr w;
  std::uniform_real_distribution<float> u(-1, 1);
  for (int32 i = 0; i < countA; ++i) w.add(u(genA));
  return w;
}

template <class F>
void scoreLoose(benchmark::State& stateA) {
  vbf_init();
  std::mt19937 gen(4);
  ets_Int2DVecArr positions;
  ebs_ByteArr patterns, thresholds;
  for (int32 j = 0; j < 64; ++j) {
    ets_Int2DVec p;
    // Stopping at column 30 leaves room for the second column of the 2 x 4 windows; the 1 x 8 kind
    // gets the same positions.
    p.xE = int32(gen() % (kWidth - 1));
    p.yE = int32(gen() % 32);
    vbf_add(positions, p);
    vbf_add(patterns, uint8(gen()));
    // Thresholds stop at 7, so a window whose 8 pixels all differ still misses.
    vbf_add(thresholds, uint8(gen() % 8));
  }
  F feature;
  feature.create(kWidth, 32, positions, patterns, thresholds, weights(64, gen));
  const std::vector<uint32> words = patch();
  // Only the scoring sits in the timed loop; DoNotOptimize keeps the otherwise unused result from
  // being dropped.
  for (auto _ : stateA) benchmark::DoNotOptimize(feature.activity(words.data()));
}

void BM_Loose1x8Activity(benchmark::State& stateA) {
  scoreLoose<vbf_Loose1x8Feature>(stateA);
}
BENCHMARK(BM_Loose1x8Activity);

void BM_Loose2x4Activity(benchmark::State& stateA) {
  scoreLoose<vbf_Loose2x4Feature>(stateA);
}
BENCHMARK(BM_Loose2x4Activity);

void BM_CoverActivity(benchmark::State& stateA) {
  vbf_init();
  std::mt19937 gen(5);
  ebs_IntArr patterns;
  ebs_ShortArr thresholds;
  for (int32 i = 0; i < 16 * kWidth; ++i) patterns.add(int32(gen()));
  // A comparison covers 32 x 32 = 1024 pixels and random words differ in about 512 of them, so 500
  // lies near the middle.
  for (int32 i = 0; i < 16; ++i) thresholds.add(int16(500));
  vbf_CoverFeature feature;
  feature.create(kWidth, 32, patterns, thresholds, weights(16, gen));
  const std::vector<uint32> words = patch();
  for (auto _ : stateA) benchmark::DoNotOptimize(feature.activity(words.data()));
}
BENCHMARK(BM_CoverActivity);

void BM_FullActivity(benchmark::State& stateA) {
  vbf_init();
  std::mt19937 gen(6);
  vbf_FullFeature feature;
  feature.patchWidthE = kWidth;
  feature.patchHeightE = 32;
  // Each column of a comparison takes two words, a mask and a pattern: 2 x 16 x 32 = 1024 words.
  for (int32 i = 0; i < 2 * 16 * kWidth; ++i) feature.mpArrE.add(int32(gen()));
  // A random mask keeps about 512 of the 1024 pixels and about 256 of those differ, so 250 is near
  // the middle too.
  for (int32 i = 0; i < 16; ++i) feature.thrArrE.add(int16(250));
  feature.ffcArrE = weights(16, gen);
  const std::vector<uint32> words = patch();
  for (auto _ : stateA) benchmark::DoNotOptimize(feature.activity(words.data()));
}
BENCHMARK(BM_FullActivity);

}  // namespace
