// Jets of a 128 x 128 face-sized image at 68 landmarks with a bank of 5
// levels x 8 directions: init (pyramid and kernels) and extractCues of the
// spatial jet image. The OpenCV peer on the same input is in
// SpcCueImg_benchmark_opencv.cc.
#include <cstring>

#include "Kernel/common/src/GaborCue/APhHomCueArr.h"
#include "Kernel/common/src/GaborCue/APhSpcCueImg.h"
#include "Kernel/common/src/GaborCue/SpcCueImg_benchmark_input.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "benchmark/benchmark.h"

namespace {

void BM_SpcCueImgInitAndExtract(benchmark::State& stateA) {
  egc_init();
  const std::vector<uint8_t> pixels = egc_bench::image();
  eim_ByteImage image;
  image.size(egc_bench::kSide, egc_bench::kSide);
  std::memcpy(image.arrPtrE, pixels.data(), pixels.size());
  egc_GaborParam param;
  param.create(egc_bench::kLevels, egc_bench::kDirections, egc_bench::kPi / 2,
               1.0 / std::sqrt(2.0), 2 * egc_bench::kPi, 2);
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
