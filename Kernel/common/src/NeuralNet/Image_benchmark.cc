// The network images' inner operations: the 8-bit bundle maxima (the SIMD
// 2x2 and 3x3 forms against the general window), an 8-bit and a float
// kernel dot product, and the float-to-8-bit conversion with its exponent
// choice.
#include <random>
#include <vector>

#include "Kernel/common/src/NeuralNet/ClassRegistry.h"
#include "Kernel/common/src/NeuralNet/Image.h"
#include "Kernel/common/src/NeuralNet/Int8Image.h"
#include "benchmark/benchmark.h"

namespace {

constexpr int32 kChannels = 32;

vin_Int8Image randomInt8(int32 wA, int32 hA) {
  vin_init();
  vin_Int8Image image(vin_ImageSize(wA, hA), 0, -7);
  std::mt19937 gen(7);
  for (int32 i = 0; i < image.sizeE; ++i) *image[i] = static_cast<signed char>(gen());
  return image;
}

vin_Image randomFloat(int32 wA, int32 hA) {
  vin_init();
  vin_Image image(wA, hA);
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> value(-1.5f, 1.5f);
  for (int32 i = 0; i < image.sizeE; ++i) image.arrPtrE[i] = value(gen);
  return image;
}

// Channel maxima over a bundle window at (kChannels, 1) of a random image.
template <class F>
void runBundleMaxima(benchmark::State& stateA, F maxA) {
  const vin_Int8Image image = randomInt8(4 * kChannels, 4);
  std::vector<signed char> out(kChannels);
  for (auto _ : stateA) {
    maxA(image, vin_Offset(kChannels, 1), out.data());
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_MaxBundle2x2(benchmark::State& stateA) {
  runBundleMaxima(stateA, [](const vin_Int8Image& imageA, const vin_Offset& offA,
                             signed char* outA) {
    imageA.maxBundle2x2(offA, kChannels, outA);
  });
}
BENCHMARK(BM_MaxBundle2x2);

void BM_MaxBundle3x3(benchmark::State& stateA) {
  runBundleMaxima(stateA, [](const vin_Int8Image& imageA, const vin_Offset& offA,
                             signed char* outA) {
    imageA.maxBundle3x3(offA, kChannels, outA);
  });
}
BENCHMARK(BM_MaxBundle3x3);

void BM_MaxBundleWindow3x3(benchmark::State& stateA) {
  runBundleMaxima(stateA, [](const vin_Int8Image& imageA, const vin_Offset& offA,
                             signed char* outA) {
    imageA.maxBundle(offA, kChannels, vin_ImageSize(3, 3), outA);
  });
}
BENCHMARK(BM_MaxBundleWindow3x3);

// A 3 x 3 kernel over 32 bundled channels (96 x 3 values).
void BM_Int8KernelDotPrd(benchmark::State& stateA) {
  const vin_Int8Image image = randomInt8(8 * kChannels, 8);
  const vin_Int8Image kernel = randomInt8(3 * kChannels, 3);
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(image.dotPrd(vin_Offset(kChannels, 2), kernel));
  }
}
BENCHMARK(BM_Int8KernelDotPrd);

void BM_FloatKernelDotPrd(benchmark::State& stateA) {
  const vin_Image image = randomFloat(8 * kChannels, 8);
  const vin_Image kernel = randomFloat(3 * kChannels, 3);
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(image.dotPrd(vin_Offset(kChannels, 2), kernel));
  }
}
BENCHMARK(BM_FloatKernelDotPrd);

// A 64 x 64 map of 8 channels converted with its own exponent.
void BM_CreateInt8(benchmark::State& stateA) {
  const vin_Image image = randomFloat(64 * 8, 64);
  vin_Int8Image out;
  for (auto _ : stateA) {
    out.create(image);
    benchmark::DoNotOptimize(out.arrPtrE);
  }
}
BENCHMARK(BM_CreateInt8);

}  // namespace
