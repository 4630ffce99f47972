// Copies into and out of frames: one block for unpadded rows, row by row
// for padded ones.

#include <cstdint>
#include <vector>

#include "benchmark/benchmark.h"
#include "framework/formats/image_frame.h"

namespace plenthar {
namespace {

constexpr int kWidth = 642;  // Padded to 644 at alignment 4.
constexpr int kHeight = 480;

void BM_CopyPixelData(benchmark::State& state) {
  const int alignment = static_cast<int>(state.range(0));
  const std::vector<uint8_t> pixels(kWidth * kHeight, 7);
  ImageFrame frame;
  for (auto _ : state) {
    frame.CopyPixelData(ImageFormat::GRAY8, kWidth, kHeight, pixels.data(),
                        alignment);
    benchmark::DoNotOptimize(frame.PixelData());
  }
  state.SetBytesProcessed(state.iterations() * pixels.size());
}
BENCHMARK(BM_CopyPixelData)->Arg(1)->Arg(4);

void BM_CopyToBuffer(benchmark::State& state) {
  const int alignment = static_cast<int>(state.range(0));
  ImageFrame frame(ImageFormat::GRAY8, kWidth, kHeight, alignment);
  frame.SetToZero();
  std::vector<uint8_t> buffer(kWidth * kHeight);
  for (auto _ : state) {
    frame.CopyToBuffer(buffer.data(), static_cast<int>(buffer.size()));
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * buffer.size());
}
BENCHMARK(BM_CopyToBuffer)->Arg(1)->Arg(4);

}  // namespace
}  // namespace plenthar
