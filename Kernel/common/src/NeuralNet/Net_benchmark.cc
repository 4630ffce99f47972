// The 8-bit convolution layer in each of its computations: a 3 x 3 kernel
// from 8 to 16 channels over a 64 x 64 map (62 x 62 outputs; node area 72,
// so not mode 1), and from 16 to 16 channels for all three modes.
#include <random>

#include "Kernel/common/src/NeuralNet/BundledConvInt8Layer.h"
#include "benchmark/benchmark.h"

namespace {

void BM_ConvInt8(benchmark::State& stateA) {
  vin_init();
  std::mt19937 gen(7);
  vin_BundledConvInt8Layer layer;
  layer.rExpE = -6;
  const int32 fBundle = static_cast<int32>(stateA.range(0));
  layer.fBundleE = fBundle;
  layer.rBundleE = 16;
  layer.kernelSizeE = vin_ImageSize(3, 3);
  layer.fAreaE = vin_ImageSize(64 * fBundle, 64);
  layer.rSizeE = vin_ImageSize(62, 62);
  layer.rAreaE = vin_ImageSize(62 * 16, 62);
  layer.weightImageArrE.size(16, false);
  for (int32 k = 0; k < 16; ++k) {
    layer.weightImageArrE[k].init(vin_ImageSize(3 * fBundle, 3), 0, -7 - k % 3);
    for (int32 j = 0; j < 9 * fBundle; ++j) *layer.weightImageArrE[k][j] = static_cast<signed char>(gen());
  }
  layer.init();
  layer.forceMode(static_cast<int32>(stateA.range(1)));
  vin_Int8Image in(layer.fAreaE, 0, -7);
  for (int32 i = 0; i < in.sizeE; ++i) *in[i] = static_cast<signed char>(gen());
  vin_Int8Image out(layer.rAreaE, 0, 0);
  ebs_ObjectStack stack;
  for (auto _ : stateA) {
    layer.fwdMap(in, out, stack);
    benchmark::DoNotOptimize(out.arrPtrE);
  }
}
BENCHMARK(BM_ConvInt8)
    ->Args({8, 0})
    ->Args({8, 2})
    ->Args({16, 0})
    ->Args({16, 1})
    ->Args({16, 2})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
