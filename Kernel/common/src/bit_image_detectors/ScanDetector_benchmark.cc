// A full scan of a 640 x 480 frame with a three-stage cascade of 24 x 24
// dense 2x2 L04 features (random patterns and weights, thresholds that let
// a few windows through each stage). No peer scans bit images this way, so
// the figure stands alone.
#include <random>

#include "Kernel/common/src/bit_image_detectors/Cascade.h"
#include "Kernel/common/src/bit_image_detectors/L04Dns2x2Ftr.h"
#include "Kernel/common/src/bit_image_detectors/ScanDetector.h"
#include "benchmark/benchmark.h"

namespace {

void BM_FullScan(benchmark::State& stateA) {
  vbf_init();
  std::mt19937 rng(4);
  eim_ByteImage image;
  image.size(640, 480);
  for (int32 i = 0; i < image.size(); ++i) image.arrPtrE[i] = uint8(rng() & 255);
  vbf_Cascade cascade;
  for (int32 stage = 0; stage < 3; ++stage) {
    ebs_ByteArr ptn;
    ebs_FloatArr wgt;
    for (int32 i = 0; i < 23 * 23; ++i) {
      ptn.add(uint8(rng() & 15));
      wgt.add(float(rng() % 100));
    }
    vbf_L04Dns2x2Ftr feature;
    feature.create(24, 24, ptn, wgt);
    cascade.add(feature, 0.09f + 0.005f * stage);
  }
  vbf_ScanDetector detector;
  detector.featureE = cascade;
  detector.bitParamE = vbf_BitParam();
  ets_Float3DVecArr uls;
  ebs_FloatArr act;
  int64 found = 0;
  for (auto _ : stateA) found += detector.process(image, uls, act);
  stateA.counters["windows reported"] =
      benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond);

}  // namespace
