// Jets of a 128 x 128 face-sized image with a bank of 5 levels x 8
// directions: init (pyramid and kernels) and extractCues at 68 landmarks of
// the spatial jet image, and the whole-image homogeneous and pyramid
// transforms (FFT, reduced responses, up-sampling or phase correction).
// The OpenCV peer on the same input is in SpcCueImg_benchmark_opencv.cc.
#include <cstring>

#include "Kernel/common/src/GaborCue/APhHomCueArr.h"
#include "Kernel/common/src/GaborCue/APhSpcCueImg.h"
#include "Kernel/common/src/GaborCue/HomCueImg.h"
#include "Kernel/common/src/GaborCue/PyrCueImg.h"
#include "Kernel/common/src/GaborCue/SpcCueImg_benchmark_input.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "benchmark/benchmark.h"

namespace {

eim_ByteImage benchImage() {
  egc_init();
  const std::vector<uint8_t> pixels = egc_bench::image();
  eim_ByteImage image;
  image.size(egc_bench::kSide, egc_bench::kSide);
  std::memcpy(image.arrPtrE, pixels.data(), pixels.size());
  return image;
}

egc_GaborParam benchBank() {
  egc_GaborParam param;
  param.create(egc_bench::kLevels, egc_bench::kDirections, egc_bench::kPi / 2,
               1.0 / std::sqrt(2.0), 2 * egc_bench::kPi, 2);
  return param;
}

template <class Trafo, class Image>
void runTransform(benchmark::State& stateA) {
  const eim_ByteImage image = benchImage();
  Trafo trf;
  trf.gaborParam(benchBank());
  Image out;
  for (auto _ : stateA) {
    trf.transform(image, out);
    benchmark::DoNotOptimize(&out);
  }
}

void BM_APhHomTransform(benchmark::State& stateA) {
  runTransform<egc_APhHomTrf, egc_APhHomCueImg>(stateA);
}
BENCHMARK(BM_APhHomTransform);

void BM_APhPyrTransform(benchmark::State& stateA) {
  runTransform<egc_APhPyrTrf, egc_APhPyrCueImg>(stateA);
}
BENCHMARK(BM_APhPyrTransform);

void BM_SpcCueImgInitAndExtract(benchmark::State& stateA) {
  const eim_ByteImage image = benchImage();
  const egc_GaborParam param = benchBank();
  ege_Cluster2D points;
  for (int32 i = 0; i < egc_bench::kPoints; ++i) {
    points.add(ets_Float2DVec(egc_bench::pointX(i), egc_bench::pointY(i)));
  }
  egc_APhSpcCueImg img;
  egc_APhHomCueArr jets;
  for (auto _ : stateA) {
    img.init(image, param);
    img.extractCues(points, jets);
    benchmark::DoNotOptimize(jets.arrE.arrPtrE);
  }
}
BENCHMARK(BM_SpcCueImgInitAndExtract);

}  // namespace

BENCHMARK_MAIN();
