// Throughput of the image kernels on VGA frames.

#include <cstdint>
#include <vector>

#include "benchmark/benchmark.h"
#include "frame_buffer/gray_buffer.h"

namespace brambeth_vision::image {
namespace {

std::vector<uint8_t> Frame(size_t bytes) {
  std::vector<uint8_t> pixels(bytes);
  uint32_t state = 12345;
  for (uint8_t& p : pixels) {
    state = state * 1664525u + 1013904223u;
    p = static_cast<uint8_t>(state >> 24);
  }
  return pixels;
}

void BM_GrayResize(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint8_t> frame = Frame(640 * 480);
  GrayBuffer src(frame.data(), 640, 480);
  GrayBuffer dst(w, h);
  for (auto _ : state) {
    if (!src.Resize(&dst)) state.SkipWithError("resize failed");
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_GrayResize)->Args({320, 240})->Args({300, 225})->Args({128, 128});

void BM_GrayRotate(benchmark::State& state) {
  const int angle = static_cast<int>(state.range(0));
  std::vector<uint8_t> frame = Frame(640 * 480);
  GrayBuffer src(frame.data(), 640, 480);
  GrayBuffer dst = angle == 180 ? GrayBuffer(640, 480) : GrayBuffer(480, 640);
  for (auto _ : state) {
    if (!src.Rotate(angle, &dst)) state.SkipWithError("rotate failed");
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_GrayRotate)->Arg(90)->Arg(270)->Arg(180);

}  // namespace
}  // namespace brambeth_vision::image
