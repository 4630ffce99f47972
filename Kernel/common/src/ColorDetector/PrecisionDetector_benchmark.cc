// The colour detector's whole scan of a 640 x 480 luminance-and-chroma
// frame with a 20-stage rectangle cascade (two random atoms a stage, no
// trained cascade ships): every scale from 1 to the largest that fits, step
// 1.1, halving above 2. No peer detector runs without a trained cascade;
// the per-tile pixel work is compared with OpenCV in Image3C_benchmark.
#include <random>

#include "Kernel/common/src/ColorDetector/PrecisionDetector.h"
#include "Kernel/common/src/ColorDetector/testing/Cascades.h"
#include "benchmark/benchmark.h"

namespace {

// Textured ground with a few bright squares.
eim_SegmLCByteImage frame() {
  eim_SegmLCByteImage image = e15_squareImage(
      640, 480, {ets_IntRect(100, 100, 140, 140), ets_IntRect(400, 200, 480, 280)});
  std::mt19937 gen(5);
  unsigned char* y = image.yImagePtrE->pixels();
  for (int32 i = 0; i < 640 * 480; ++i) {
    y[i] = static_cast<unsigned char>(y[i] + gen() % 24);
  }
  return image;
}

void scan(benchmark::State& stateA, bool proposalsA) {
  vcf_init();
  vcf_PrecisionDetector detector =
      e15_squareDetector(e15_randomCascade(20, 2, 11));
  detector.setRange(8, 1000);
  if (proposalsA) {
    detector.preChannelsE.add(e15_randomCascade(2, 2, 12));
    detector.minVarianceE = 20;
  }
  const eim_SegmLCByteImage image = frame();
  vde_DetInfoArr found;
  for (auto _ : stateA) {
    detector.process(image, ets_IntRect(), found);
    benchmark::DoNotOptimize(found.arrPtrE);
  }
  stateA.counters["accepted"] = detector.collected().size();
  stateA.counters["detections"] = found.size();
}

void BM_PrecisionDetectorScan(benchmark::State& stateA) { scan(stateA, false); }
BENCHMARK(BM_PrecisionDetectorScan)->Unit(benchmark::kMillisecond);

// With a two-stage pre channel proposing on a grid of step 2.
void BM_PrecisionDetectorScanWithProposals(benchmark::State& stateA) {
  scan(stateA, true);
}
BENCHMARK(BM_PrecisionDetectorScanWithProposals)->Unit(benchmark::kMillisecond);

}  // namespace
