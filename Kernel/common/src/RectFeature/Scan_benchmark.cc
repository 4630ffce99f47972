// The multi-scale scan of a 20-comparison set over a 320 x 240 frame (the
// per-frame work of a detector built on the module), and the integral image
// it runs on, beside OpenCV's integral (the peer, when installed) on the
// same frame.
#include <random>

#include "Kernel/common/src/RectFeature/Functions.h"
#include "Kernel/common/src/RectFeature/Scan_benchmark.h"
#include "Kernel/common/src/RectFeature/testing/Fixtures.h"
#include "benchmark/benchmark.h"

namespace erf_scan_benchmark {

std::vector<uint8_t> greyFrame() {
  std::mt19937 rng(9);
  std::vector<uint8_t> plane(size_t(kWidth) * kHeight);
  // Blobs over a gradient, so comparisons of neighbouring boxes differ.
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int v = (x + y) / 3 + int(rng() % 32);
      if (((x / 40) + (y / 30)) % 2 == 0) v += 60;
      plane[size_t(x) + size_t(y) * kWidth] = uint8_t(v > 255 ? 255 : v);
    }
  }
  return plane;
}

}  // namespace erf_scan_benchmark

namespace {

using erf_scan_benchmark::kHeight;
using erf_scan_benchmark::kWidth;

eim_ByteImage frame() {
  std::vector<uint8_t> plane = erf_scan_benchmark::greyFrame();
  eim_ByteImage image;
  image.size(kWidth, kHeight);
  std::copy(plane.begin(), plane.end(), image.pixels());
  return image;
}

// A 24 x 24 set of 20 comparisons with reference points 12 pixels apart;
// scales from 1 (windows of 24) by 1.25 up to windows of about 200.
void makeFeature(erf_testing::SetScanFeature& featureA) {
  std::mt19937 rng(4);
  erf_DbfSet& set = featureA.setE;
  set.patchWidthE = set.patchHeightE = 24;
  for (int i = 0; i < 20; ++i) {
    ebs_IntArr rect;
    for (int b = 0; b < 2; ++b) {
      int32 x0 = int32(rng() % 16), y0 = int32(rng() % 16);
      int32 x1 = x0 + 2 + int32(rng() % 6), y1 = y0 + 2 + int32(rng() % 6);
      for (int32 v : {x0, y0, x1, y1}) rect.add(v);
    }
    set.add(rect, float(1 + rng() % 4));
  }
  featureA.clusterE.size(2);
  featureA.clusterE[0] = ets_Float2DVec(6, 10);
  featureA.clusterE[1] = ets_Float2DVec(18, 10);
  featureA.preferredE = erf_ScanParam(0.1f, 12.0f, 200.0f, 1.25f);
  // Most windows are rejected, as in a real frame.
  featureA.offsetE = 0.5f;
}

void BM_MultiScan(benchmark::State& stateA) {
  erf_init();
  eim_IntImage ii;
  erf_integrate(frame(), ii);
  erf_testing::SetScanFeature feature;
  makeFeature(feature);
  erf_ScanParam param(0.1f, 12.0f, 100.0f, 1.25f);
  ets_Float3DVecArr uls;
  ebs_FloatArr act;
  int32 found = 0;
  for (auto _ : stateA) {
    found = erf_multiScan(ii, feature, param, uls, act, 0.3f);
    benchmark::DoNotOptimize(found);
  }
  feature.callsE = 0;
  erf_multiScan(ii, feature, param, uls, act, 0.3f);
  stateA.counters["windows"] = feature.callsE;
  stateA.counters["found"] = found;
}
BENCHMARK(BM_MultiScan)->Unit(benchmark::kMillisecond);

void BM_Integrate(benchmark::State& stateA) {
  eim_ByteImage image = frame();
  eim_IntImage ii;
  for (auto _ : stateA) {
    erf_integrate(image, ii);
    benchmark::DoNotOptimize(ii.pixels());
  }
}
BENCHMARK(BM_Integrate)->Unit(benchmark::kMicrosecond);

}  // namespace
