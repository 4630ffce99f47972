// The colour detector's per-tile pixel work on a 640 x 480 luminance-and-
// chroma frame: resampling the whole frame into a tile (shrinking by 1.6,
// enlarging by 1.25) and building the tile's integral colour patch. Beside
// them OpenCV on the same bytes when it is installed, in
// Image3C_benchmark_opencv.cc: resize with area averaging and bilinear
// interpolation, and integral with squares.
#include "Kernel/common/src/ColorDetector/Image3C_benchmark.h"

#include <cstring>
#include <random>

#include "Kernel/common/src/ColorDetector/Image3C.h"
#include "Kernel/common/src/ColorDetector/Patch.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "benchmark/benchmark.h"


namespace {

const int32 kWidth = vcf_benchmark::kWidth, kHeight = vcf_benchmark::kHeight;

eim_SegmLCByteImage frame() {
  vcf_init();
  eim_SegmLCByteImage image(kWidth, kHeight, 0, false);
  std::mt19937 gen(3);
  for (int32 i = 0; i < kWidth * kHeight; ++i) {
    image.yImagePtrE->pixels()[i] = static_cast<uint8>((i % kWidth) / 3 + gen() % 8);
    image.uvImagePtrE->pixels()[i] =
        ebs_UVByte(static_cast<uint8>(110 + gen() % 20),
                   static_cast<uint8>(130 + gen() % 20));
  }
  return image;
}

void resample(benchmark::State& stateA, float scaleA) {
  const eim_SegmLCByteImage image = frame();
  vcf_Image3C tile;
  ebs_IntArr rows;
  const ets_IntRect all(0, 0, kWidth, kHeight);
  for (auto _ : stateA) {
    tile.create(image, 0, 0, 0, all, scaleA, vcf_YUV0, 0.5f, rows);
    benchmark::DoNotOptimize(tile.dataE.arrPtrE);
  }
  stateA.counters["tile_pixels"] = tile.widthE * tile.heightE;
}

void BM_Image3CShrink(benchmark::State& stateA) { resample(stateA, 1.6f); }
BENCHMARK(BM_Image3CShrink);

void BM_Image3CEnlarge(benchmark::State& stateA) { resample(stateA, 0.8f); }
BENCHMARK(BM_Image3CEnlarge);

void BM_Image3CIntegralPatch(benchmark::State& stateA) {
  vcf_Image3C tile;
  tile = static_cast<const ebs_Object&>(frame());
  vcf_Patch patch;
  vcf_PatchBuf buf;
  for (auto _ : stateA) {
    tile.getPatch(patch, buf);
    benchmark::DoNotOptimize(patch.linE);
  }
}
BENCHMARK(BM_Image3CIntegralPatch);


}  // namespace

std::vector<uint8_t> vcf_benchmark::interleavedFrame() {
  vcf_Image3C tile;
  tile = static_cast<const ebs_Object&>(frame());
  std::vector<uint8_t> bytes(tile.dataE.size());
  std::memcpy(bytes.data(), tile.dataE.arrPtrE, bytes.size());
  return bytes;
}
