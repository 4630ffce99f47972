// A 640 x 480 frame into a carrier through both handle layers, as RGB and
// as planar NV21 (the per-frame input of every pipeline), and the carried
// colour frame copied out as RGB. The OpenCV peers on the same frames are in
// data_carrier_benchmark_opencv.cc when OpenCV is installed.
#include "face/sdk/internal/data_carrier_benchmark.h"

#include <random>

#include "Kernel/common/src/Toolkit/DCR.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "benchmark/benchmark.h"
#include "face/sdk/internal/data_carrier.h"

namespace carrier_benchmark {

// The generator has a fixed seed, so each call returns the same frame and runs can be compared.
std::vector<uint8_t> RgbFrame() {
  std::vector<uint8_t> frame(kWidth * kHeight * 3);
  std::mt19937 gen(7);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &frame[3 * (y * kWidth + x)];
      // Red reaches 319 + 159 = 478 in the last corner and wraps to 222, which puts edges inside
      // the smooth ramp.
      p[0] = static_cast<uint8_t>((x / 2 + y / 3) % 256);
      // Only green gets noise, 0 to 7 per pixel. At x = 9, y = 4 the base is 3 + 2 = 5, so the
      // byte lies between 5 and 12.
      p[1] = static_cast<uint8_t>((x / 3 + y / 2 + gen() % 8) % 256);
      p[2] = static_cast<uint8_t>((255 - x / 3) % 256);
    }
  }
  return frame;
}

std::vector<uint8_t> Nv21Frame() {
  // 307200 luminance bytes plus 153600 chroma bytes, 460800 in all: each 2 x 2 block adds one v, u
  // pair.
  std::vector<uint8_t> frame(kWidth * kHeight * 3 / 2);
  std::mt19937 gen(11);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The remainder is taken before the noise is added, so the sum is at most 199 + 5 = 204 and
      // fits a byte without wrapping.
      frame[y * kWidth + x] =
          static_cast<uint8_t>((x / 3 + y / 5) % 200 + gen() % 6);
    }
  }
  for (size_t i = kWidth * kHeight; i < frame.size(); ++i) {
    // Chroma stays between 96 and 159, close to the neutral 128, so colours are muted.
    frame[i] = static_cast<uint8_t>(96 + gen() % 64);
  }
  return frame;
}

}  // namespace carrier_benchmark

namespace {

using namespace carrier_benchmark;
using brambeth_vision_face_sdk::DataCarrier;

void BM_SdkPutRgb(benchmark::State& state) {
  vtk_init();
  const std::vector<uint8_t> frame = RgbFrame();
  // One carrier serves the whole loop, so its construction is not timed and each put after the
  // first replaces an earlier image.
  DataCarrier carrier;
  for (auto _ : state) {
    carrier.PutImage(frame.data(), kWidth, kHeight, 3);
    // Makes the compiler treat all memory as read here, so the put's stores can't be dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * frame.size());
}
BENCHMARK(BM_SdkPutRgb);

void BM_ToolkitPutRgb(benchmark::State& state) {
  const std::vector<uint8_t> frame = RgbFrame();
  vtk_DCR dcr;
  for (auto _ : state) {
    dcr.putImage(frame.data(), kWidth, kHeight, vtk_RGB_BYTE, 0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * frame.size());
}
BENCHMARK(BM_ToolkitPutRgb);

void BM_SdkPutNv21(benchmark::State& state) {
  vtk_init();
  const std::vector<uint8_t> frame = Nv21Frame();
  const uint8_t* y = frame.data();
  // NV21 stores v before u, so u starts one byte later. Both planes step 2 bytes per sample, and a
  // chroma row is 320 pairs, again kWidth bytes.
  const uint8_t* vu = y + kWidth * kHeight;
  DataCarrier carrier;
  for (auto _ : state) {
    carrier.PutImage(kWidth, kHeight, y, 1, kWidth, vu + 1, 2, kWidth, vu, 2,
                     kWidth, brambeth_vision_face_sdk::YUV_420_888_NV21);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * frame.size());
}
BENCHMARK(BM_SdkPutNv21);

void BM_ToolkitPutNv21(benchmark::State& state) {
  const std::vector<uint8_t> frame = Nv21Frame();
  const uint8_t* y = frame.data();
  const uint8_t* vu = y + kWidth * kHeight;
  vtk_DCR dcr;
  for (auto _ : state) {
    // 5 is the value YUV_420_888_NV21 has in the SDK's ImageType, so both layers are given the
    // same format.
    dcr.putImage(kWidth, kHeight, y, 1, kWidth, vu + 1, 2, kWidth, vu, 2,
                 kWidth, static_cast<vtk_ImageType>(5));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * frame.size());
}
BENCHMARK(BM_ToolkitPutNv21);

void BM_SdkGetImageRgb(benchmark::State& state) {
  vtk_init();
  const std::vector<uint8_t> frame = RgbFrame();
  DataCarrier carrier;
  // The put stays outside the loop; only the copy out is timed.
  carrier.PutImage(frame.data(), kWidth, kHeight, 3);
  std::vector<uint8_t> out(frame.size());
  for (auto _ : state) {
    carrier.GetImage(3, nullptr, nullptr, out.data(),
                     static_cast<int>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  // Counts the bytes written out, 921600 per iteration.
  state.SetBytesProcessed(state.iterations() * out.size());
}
BENCHMARK(BM_SdkGetImageRgb);

void BM_ToolkitGetImageRgb(benchmark::State& state) {
  const std::vector<uint8_t> frame = RgbFrame();
  vtk_DCR dcr;
  dcr.putImage(frame.data(), kWidth, kHeight, vtk_RGB_BYTE, 0);
  std::vector<uint8_t> out(frame.size());
  for (auto _ : state) {
    dcr.getImage(vtk_RGB_BYTE, nullptr, nullptr, out.data(),
                 static_cast<int>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * out.size());
}
BENCHMARK(BM_ToolkitGetImageRgb);

}  // namespace
