// The float convolution-pooling and full layers beside Eigen computing the
// same on the same values: a 3 x 3 convolution from 8 to 16 channels over a
// 32 x 32 map with 2 x 2 max pooling (15 x 15 results), and a full layer
// from that result to 64 values.
#include <random>

#include <unsupported/Eigen/CXX11/Tensor>

#include "Kernel/common/src/NeuralNet/BundledConvPoolFwdLayer.h"
#include "Kernel/common/src/NeuralNet/FullLayer.h"
#include "benchmark/benchmark.h"

namespace {

// A 3 x 3 kernel has 30 x 30 valid positions on a 32 x 32 map, and 2 x 2 pooling halves that to
// the 15 of kPools. Changing kMap or kKernel means changing kPools too.
const int32 kF = 8, kR = 16, kMap = 32, kKernel = 3, kPools = 15, kFull = 64;

vin_Image randomImage(int32 wA, int32 hA, std::mt19937& genA) {
  std::uniform_real_distribution<float> value(-1, 1);
  vin_Image image(wA, hA);
  for (int32 i = 0; i < image.sizeE; ++i) image.arrPtrE[i] = value(genA);
  return image;
}

vin_BundledConvPoolFwdLayer convPoolLayer(std::mt19937& genA) {
  vin_init();
  vin_BundledConvPoolFwdLayer layer;
  layer.fBundleE = kF;
  layer.rBundleE = kR;
  layer.kernelSizeE = vin_ImageSize(kKernel, kKernel);
  // The channels of one map column lie side by side along x, so the 32 columns of 8 channels make
  // an area 256 values wide and 32 high.
  layer.fAreaE = vin_ImageSize(kMap * kF, kMap);
  // The x step counts values, not map columns: 8 values are one column.
  layer.convStepE = ets_Int2DVec(kF, 1);
  layer.poolSizeE = vin_ImageSize(2, 2);
  layer.poolStepsE = vin_ImageSize(kPools, kPools);
  layer.rAreaE = vin_ImageSize(kPools * kR, kPools);
  layer.weightImageArrE.size(kR, false);
  for (int32 r = 0; r < kR; ++r) {
    layer.weightImageArrE[r] = randomImage(kKernel * kF, kKernel, genA);
  }
  return layer;
}

void BM_ConvPoolFloat(benchmark::State& stateA) {
  std::mt19937 gen(5);
  const vin_BundledConvPoolFwdLayer layer = convPoolLayer(gen);
  const vin_Image in = randomImage(kMap * kF, kMap, gen);
  vin_Image out(layer.rAreaE, 0.0f);
  for (auto _ : stateA) {
    layer.fwdMap(in, out);
    benchmark::DoNotOptimize(out.arrPtrE);
  }
}
BENCHMARK(BM_ConvPoolFloat)->Unit(benchmark::kMicrosecond);

// Eigen: image patches, one contraction with the weights, then the maxima
// of each 2 x 2 block of nodes.
void BM_ConvPoolFloatEigen(benchmark::State& stateA) {
  // The same seed and the same order of draws as in BM_ConvPoolFloat, weights first and then the
  // input, give both benchmarks equal numbers.
  std::mt19937 gen(5);
  const vin_BundledConvPoolFwdLayer layer = convPoolLayer(gen);
  const vin_Image in = randomImage(kMap * kF, kMap, gen);
  Eigen::Tensor<float, 2> weights(kF * kKernel * kKernel, kR);
  for (int32 r = 0; r < kR; ++r) {
    const vin_Image& w = layer.weightImageArrE[r];
    for (int32 b = 0; b < kKernel; ++b) {
      for (int32 a = 0; a < kKernel * kF; ++a) {
        // Column r is weight image r laid out row by row, with the channel running fastest, then
        // x, then y. The extracted patches are flattened in that order too, so the contraction
        // pairs each weight with its own input value.
        weights(b * kKernel * kF + a, r) = w.arrPtrE[b * w.widthE + a];
      }
    }
  }
  // Maps the image's memory in place with the channel as the first, fastest index; in has to
  // outlive the map.
  Eigen::TensorMap<const Eigen::Tensor<float, 3>> input(in.arrPtrE, kF, kMap, kMap);
  const int32 nodes = 2 * kPools;
  // 72 values in each patch and 30 * 30 = 900 patches.
  const Eigen::array<Eigen::Index, 2> patchShape = {kF * kKernel * kKernel, (kMap - 2) * (kMap - 2)};
  const Eigen::array<Eigen::IndexPair<int>, 1> dims = {Eigen::IndexPair<int>(0, 0)};
  // Splits each node coordinate into its place within a block and the block's number: node x 5 is
  // place 1 of block 2. Taking the maximum over dimensions 0 and 2 removes the two places and
  // leaves 15 x 15 x 16.
  const Eigen::array<Eigen::Index, 5> blocks = {2, kPools, 2, kPools, kR};
  const Eigen::array<Eigen::Index, 2> poolDims = {0, 2};
  Eigen::Tensor<float, 3> out(kPools, kPools, kR);
  for (auto _ : stateA) {
    // Held in a real tensor, so the contraction is computed once here, before the pooling reads
    // it.
    const Eigen::Tensor<float, 2> conv =
        input.extract_image_patches(kKernel, kKernel, 1, 1, 1, 1, Eigen::PADDING_VALID)
            .reshape(patchShape)
            .contract(weights, dims);
    out = conv.slice(Eigen::array<Eigen::Index, 2>{0, 0},
                     Eigen::array<Eigen::Index, 2>{nodes * nodes, kR})
              .reshape(blocks)
              .maximum(poolDims);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ConvPoolFloatEigen)->Unit(benchmark::kMicrosecond);

void BM_FullFloat(benchmark::State& stateA) {
  std::mt19937 gen(6);
  vin_init();
  vin_FullLayer layer;
  layer.fAreaE = vin_ImageSize(kPools * kR, kPools);
  layer.rAreaE = vin_ImageSize(kFull, 1);
  layer.weightImageArrE.size(kFull, false);
  for (int32 k = 0; k < kFull; ++k) {
    // Each of the 64 outputs has a weight image as large as the whole input, 240 x 15 = 3600
    // values.
    layer.weightImageArrE[k] = randomImage(kPools * kR, kPools, gen);
  }
  const vin_Image in = randomImage(kPools * kR, kPools, gen);
  vin_Image out(layer.rAreaE, 0.0f);
  for (auto _ : stateA) {
    layer.fwdMap(in, out);
    benchmark::DoNotOptimize(out.arrPtrE);
  }
}
BENCHMARK(BM_FullFloat)->Unit(benchmark::kMicrosecond);

void BM_FullFloatEigen(benchmark::State& stateA) {
  std::mt19937 gen(6);
  const int32 n = kPools * kR * kPools;
  Eigen::Tensor<float, 2> weights(n, kFull);
  Eigen::Tensor<float, 1> in(n);
  weights.setRandom();
  in.setRandom();
  const Eigen::array<Eigen::IndexPair<int>, 1> dims = {Eigen::IndexPair<int>(0, 0)};
  Eigen::Tensor<float, 1> out(kFull);
  for (auto _ : stateA) {
    // Summing over the shared index of 3600 values leaves one result for each of the 64 weight
    // columns.
    out = in.contract(weights, dims);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FullFloatEigen)->Unit(benchmark::kMicrosecond);

}  // namespace
