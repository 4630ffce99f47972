// The three Gabor responses of one kernel (wave number 0.6, sigma 2 pi,
// precision 100: a disc of about 1,100 pixels) at a point of a VGA frame,
// and one jet of 8 orientations x 5 levels (k 1.2, factor 0.7) sampled by
// a cue info. No library peer computes this windowed, mean-free response;
// the floating-point and reference versions are its own references.
#include <cmath>

#include "Kernel/common/src/FeatureVector/CueInfo.h"
#include "Kernel/common/src/FeatureVector/Gabor.h"
#include "benchmark/benchmark.h"

namespace {

eim_ByteImage frame() {
  eim_ByteImage image;
  image.size(640, 480);
  uint32 x = 3;
  for (int32 i = 0; i < 640 * 480; ++i) {
    x = x * 1103515245u + 12345u;
    image.arrPtrE[i] = static_cast<uint8>(x >> 24);
  }
  return image;
}

const ets_Float2DVec kPos(320.4f, 240.7f);
const ets_Float2DVec kWave(0.6f * 0.6f, 0.6f * 0.8f);
const float kSigma = 6.2831853f;

void BM_GaborResponseFixed(benchmark::State& stateA) {
  vfv_init();
  const eim_ByteImage image = frame();
  vfv_Gabor bank;
  bank.init();
  const float lp = std::log(100.0f);
  for (auto _ : stateA) benchmark::DoNotOptimize(bank.response(image, kPos, kWave, kSigma, lp));
}
BENCHMARK(BM_GaborResponseFixed);

void BM_GaborResponseFloat(benchmark::State& stateA) {
  const eim_ByteImage image = frame();
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(vfv_gaborResponse(image, kPos, kWave, kSigma, 100.0f));
  }
}
BENCHMARK(BM_GaborResponseFloat);

void BM_GaborResponseSlow(benchmark::State& stateA) {
  const eim_ByteImage image = frame();
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(vfv_gaborResponseSlow(image, kPos, kWave, kSigma, 100.0f));
  }
}
BENCHMARK(BM_GaborResponseSlow);

void BM_CueInfoJet40(benchmark::State& stateA) {
  vfv_init();
  const eim_ByteImage image = frame();
  vfv_CueInfo info;
  info.positionE = ets_Float3DVec(320, 240, 0);
  info.kE = 1.2f;
  info.factorE = 0.7f;
  info.sigmaE = kSigma;
  info.levelsE = 5;
  info.spinE = 8;
  ets_Float3DAlt alt;
  alt.setIdentity();
  ets_Float2DAlt map;
  map.setIdentity();
  vfv_Gabor bank;
  ets_FloatVec jet;
  for (auto _ : stateA) {
    info.getAbsGaborJet(image, alt, map, bank, jet);
    benchmark::DoNotOptimize(jet.arrPtrE[0]);
  }
}
BENCHMARK(BM_CueInfoJet40);

}  // namespace
