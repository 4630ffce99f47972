// Crops of a 640 x 480 frame as the detectors cut them: eim_filterWarp to
// 128 x 128 with pre-scaling threshold 3.0 and interpolation, for a grey
// and a luminance-chrominance frame, and the luminance-chrominance frame
// made from a colour frame at half-resolution chroma. The peer, when OpenCV
// is installed, is the same crop done by pyrDown halvings and warpAffine
// (bilinear, edges replicated), in Warp_benchmark_opencv.cc: OpenCV's
// integer types clash with the kernel's, so the two share plain planes.
#include <cmath>
#include <random>

#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/Image/Warp_benchmark.h"
#include "benchmark/benchmark.h"

namespace {

const int32 kW = eim_warp_benchmark::kWidth, kH = eim_warp_benchmark::kHeight,
            kOut = eim_warp_benchmark::kOut;

eim_RGBByteImage colourFrame() {
  eim_init();
  eim_RGBByteImage image(kW, kH, false);
  std::mt19937 gen(7);
  // Smooth colour ramps with a little noise, as camera frames have.
  for (int32 y = 0; y < kH; ++y) {
    for (int32 x = 0; x < kW; ++x) {
      image.pixels()[y * kW + x] = ebs_RGBByte(
          uint8((x / 3 + y / 5) % 200 + gen() % 6), uint8((x + y) / 6 % 256),
          uint8((x / 4 + 2 * y / 3) % 220 + gen() % 8));
    }
  }
  return image;
}

// A face box of about 300 pixels, slightly turned, onto 128 x 128.
ets_Float2DAlt crop() {
  const float s = 128.0f / 300.0f, a = 0.1f;
  ets_Float2DMat m(s * std::cos(a), -s * std::sin(a), s * std::sin(a),
                   s * std::cos(a));
  ets_Float2DVec centre(320.0f, 240.0f);
  ets_Float2DVec t = ets_Float2DVec(64.0f, 64.0f) - m * centre;
  return ets_Float2DAlt(t, m);
}

void BM_FilterWarpGrey(benchmark::State& stateA) {
  eim_ByteImage src = eim_ByteImage(static_cast<const eim_Image&>(colourFrame()));
  eim_ByteImage dst;
  ebs_ByteArr buf;
  const ets_Float2DAlt a = crop();
  for (auto _ : stateA) {
    eim_filterWarp(dst, src, a, kOut, kOut, buf, 3.0f, true, false);
    benchmark::DoNotOptimize(dst.pixels());
  }
}
BENCHMARK(BM_FilterWarpGrey);

void BM_FilterWarpLc(benchmark::State& stateA) {
  eim_SegmLCByteImage src(static_cast<const eim_Image&>(colourFrame()));
  eim_SegmLCByteImage dst;
  ebs_ByteArr buf;
  const ets_Float2DAlt a = crop();
  for (auto _ : stateA) {
    eim_filterWarp(dst, src, a, kOut, kOut, buf, 3.0f, true, false);
    benchmark::DoNotOptimize(dst.yImagePtrE->pixels());
  }
}
BENCHMARK(BM_FilterWarpLc);

void BM_LcFromColourRatio1(benchmark::State& stateA) {
  eim_RGBByteImage src = colourFrame();
  eim_SegmLCByteImage dst;
  for (auto _ : stateA) {
    dst.size(0, 0, 1);
    dst.import(src, eim_UV_SAMPLE_FAST);
    benchmark::DoNotOptimize(dst.uvImagePtrE->pixels());
  }
}
BENCHMARK(BM_LcFromColourRatio1);


}  // namespace

namespace eim_warp_benchmark {

std::vector<uint8_t> greyFrame() {
  eim_ByteImage grey = eim_ByteImage(static_cast<const eim_Image&>(colourFrame()));
  return std::vector<uint8_t>(grey.pixels(), grey.pixels() + grey.size());
}

std::vector<uint8_t> chromaFrame() {
  eim_SegmLCByteImage lc(static_cast<const eim_Image&>(colourFrame()));
  const uint8_t* p = reinterpret_cast<const uint8_t*>(lc.uvImagePtrE->pixels());
  return std::vector<uint8_t>(p, p + 2 * size_t(lc.size()));
}

std::vector<uint8_t> colourBytes() {
  eim_RGBByteImage colour = colourFrame();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(colour.pixels());
  return std::vector<uint8_t>(p, p + 3 * size_t(colour.size()));
}

void cropMatrix(double mA[6]) {
  const ets_Float2DAlt a = crop();
  const double m[6] = {a.matE.m00E, a.matE.m01E, a.vecE.xE,
                       a.matE.m10E, a.matE.m11E, a.vecE.yE};
  for (int i = 0; i < 6; ++i) mA[i] = m[i];
}

}  // namespace eim_warp_benchmark
