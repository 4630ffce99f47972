// One scan of a 640 x 480 image by the 8-bit tile-merge scan tracer: the
// tiling and every way point of its grid (a 16 x 16 max-pool tile network
// to 4 x 4, a full merge network over the 2 x 2 block), with the tiling
// precomputed once and with the four tiles computed per way point.
#include <random>
#include <vector>

#include "Kernel/common/src/NeuralNet/BundledMaxPoolLayer.h"
#include "Kernel/common/src/NeuralNet/TestNets.h"
#include "Kernel/common/src/NeuralNet/TileMergeScanTracer.h"
#include "benchmark/benchmark.h"

namespace {

vin_TileMergeScanInt8Tracer scanTracer(bool optimizedA) {
  vin_init();
  vin_BundledMaxPoolLayer pool;
  pool.fBundleE = 1;
  pool.fAreaE = vin_ImageSize(16, 16);
  pool.poolAreaE = vin_ImageSize(4, 4);
  pool.stepE = ets_Int2DVec(4, 4);
  pool.stepsE = vin_ImageSize(4, 4);
  pool.rAreaE = vin_ImageSize(4, 4);
  std::vector<float> mix(64);
  for (int32 i = 0; i < 64; ++i) mix[i] = 0.03f * float(i % 9 - 4);
  vin_TileMergeScanInt8Tracer tracer;
  tracer.tileNetE = pool.convertToInt8();
  tracer.mergeNetE =
      vin_testing::fullLayer(vin_ImageSize(8, 8), vin_ImageSize(1, 1), {mix}).convertToInt8();
  tracer.actIndexE = 0;
  tracer.rejThrE = -100.0f;
  tracer.optimizedTilingE = optimizedA;
  tracer.update();
  return tracer;
}

void BM_TileMergeScan(benchmark::State& stateA) {
  vin_TileMergeScanInt8Tracer tracer = scanTracer(stateA.range(0) != 0);
  std::mt19937 random(3);
  eim_ByteImage image;
  image.size(640, 480);
  for (int32 i = 0; i < image.sizeE; ++i) image.arrPtrE[i] = static_cast<uint8>(random());
  const int32 x0 = -8, y0 = -8, step = 16, xSteps = 640 / 16, ySteps = 480 / 16;
  vlf_WayPoint point;
  for (auto _ : stateA) {
    tracer.initTiling(image, x0, y0, step, step, xSteps, ySteps);
    for (int32 j = 0; j < ySteps; ++j) {
      for (int32 i = 0; i < xSteps; ++i) {
        point.reset(ets_Float2DVec(float(x0 + (i + 1) * step), float(y0 + (j + 1) * step)));
        benchmark::DoNotOptimize(tracer.evaluate(image, point));
      }
    }
  }
  stateA.SetItemsProcessed(stateA.iterations() * xSteps * ySteps);
}
// 1: precomputed tiling; 0: tiles per way point.
BENCHMARK(BM_TileMergeScan)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
