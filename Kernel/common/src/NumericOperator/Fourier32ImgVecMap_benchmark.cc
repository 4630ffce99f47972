// The fixed-point Fourier image map on 32 x 32 face patches (the ring 0..pi:
// 381 values) against its floating-point peer, OpenCV's DFT with the same
// window and the same selection.
#include <cmath>
#include <random>
#include <vector>

#include "Kernel/common/src/NumericOperator/Fourier32ImgVecMap.h"
#include "Kernel/common/src/NumericOperator/testing/DftOracle.h"
#include "benchmark/benchmark.h"

namespace {

std::vector<eim_ByteImage> patches() {
  std::mt19937 rng(21);
  std::vector<eim_ByteImage> out(64);
  for (eim_ByteImage& p : out) {
    p.size(32, 32);
    for (int32 i = 0; i < 1024; ++i) p.arrPtrE[i] = uint8(rng());
  }
  return out;
}

void BM_Fourier32Map(benchmark::State& stateA) {
  vop_init();
  const std::vector<eim_ByteImage> faces = patches();
  vop_Fourier32ImgVecMap map;
  map.fMaxE = 3.1415927f;
  ets_FloatVec out;
  size_t i = 0;
  for (auto _ : stateA) {
    map.map(faces[i++ % faces.size()], out);
    benchmark::DoNotOptimize(out.arrPtrE);
  }
}
BENCHMARK(BM_Fourier32Map);

void BM_Fourier32OpenCvPeer(benchmark::State& stateA) {
  const std::vector<eim_ByteImage> faces = patches();
  std::vector<float> window(1024);
  for (int32 y = 0; y < 32; ++y) {
    for (int32 x = 0; x < 32; ++x) {
      const float rho = std::sqrt(float((16 - x) * (16 - x) + (16 - y) * (16 - y)));
      window[size_t(32 * y + x)] = 1.0f / (1.0f + std::exp((rho - 12) * 0.5f));
    }
  }
  // The same 381 frequencies (upper half disc of radius 16), row-major in
  // the uncentred spectrum.
  std::vector<int> index;
  std::vector<float> weight;
  for (int32 r = 0; r < 16; ++r) {
    for (int32 c = 0; c < 32; ++c) {
      const int32 e = (c - 16) * (c - 16) + (r - 16) * (r - 16);
      if (e >= 256) continue;
      index.push_back(((r + 16) % 32) * 32 + (c + 16) % 32);
      weight.push_back(std::sqrt(float(e)));
    }
  }
  std::vector<float> out;
  size_t i = 0;
  for (auto _ : stateA) {
    if (!vop_testing::fourierRing32(faces[i++ % faces.size()].arrPtrE, window, index,
                                    weight, out)) {
      stateA.SkipWithError("no OpenCV");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Fourier32OpenCvPeer);

}  // namespace
