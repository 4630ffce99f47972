// The default crop (a face box of a 640 x 480 frame cut out, enlarged,
// squared and resampled to 128 x 128), run per detected face. The OpenCV
// peer resamples the same 200 x 200 section in CommonDCR_benchmark_opencv.cc.
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/processing_modules/CommonDCR_benchmark.h"
#include "Kernel/common/src/processing_modules/CrpRszCnv.h"
#include "benchmark/benchmark.h"

namespace {

using namespace epi_carrier_benchmark;

void BM_CropResizeDefault(benchmark::State& stateA) {
  epi_init();
  const std::vector<uint8_t> frame = nv21Frame();
  eim_ByteImage image(kWidth, kHeight, false);
  std::copy(frame.begin(), frame.begin() + kWidth * kHeight, image.pixels());
  eim_ImageInfo info;
  info.boundingBoxE = ets_FloatRect(200, 100, 300, 240);
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_BYTE_IMAGE, image);
  carrier.set(epi_MAIN_IMAGE_INFO, info);
  // Default settings, outputs beside the inputs so each run sees the frame.
  epi_CrpRszCnv module;
  module.outImageIdE = epi_TEMP_IMAGE;
  module.outImageInfoIdE = epi_TEMP_IMAGE_INFO;
  module.outGraphIdE = epi_UNUSED;
  for (auto _ : stateA) {
    module.in(carrier);
    benchmark::DoNotOptimize(&carrier.object(epi_TEMP_IMAGE));
  }
}
BENCHMARK(BM_CropResizeDefault);

}  // namespace
