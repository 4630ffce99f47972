// Throughput of the image kernels on VGA frames.

#include <cstdint>
#include <vector>

#include "benchmark/benchmark.h"
#include "frame_buffer/gray_buffer.h"
#include "frame_buffer/rgb_buffer.h"
#include "frame_buffer/yuv_buffer.h"

namespace brambeth_vision::image {
namespace {

// The fixed seed gives the same bytes on each run, so timings compare like with like. The top byte
// of the state is used because the low bits of a generator that wraps at 2^32 repeat after short
// periods.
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
  // Items are destination pixels, so rates for different output sizes can be compared directly.
  state.SetItemsProcessed(state.iterations() * w * h);
}
// From 640 x 480 these are an exact halving, a fractional step of about 2.13 on both axes, and
// unequal steps of 5 and 3.75.
BENCHMARK(BM_GrayResize)->Args({320, 240})->Args({300, 225})->Args({128, 128});

void BM_GrayRotate(benchmark::State& state) {
  const int angle = static_cast<int>(state.range(0));
  std::vector<uint8_t> frame = Frame(640 * 480);
  GrayBuffer src(frame.data(), 640, 480);
  // A quarter turn swaps the sides, so only 180 keeps a 640 x 480 destination.
  GrayBuffer dst = angle == 180 ? GrayBuffer(640, 480) : GrayBuffer(480, 640);
  for (auto _ : state) {
    if (!src.Rotate(angle, &dst)) state.SkipWithError("rotate failed");
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_GrayRotate)->Arg(90)->Arg(270)->Arg(180);

// Args: chroma format (0 NV21, 1 YV12), alpha.
void BM_YuvToRgb(benchmark::State& state) {
  const auto format = state.range(0) == 0 ? YuvBuffer::kNV21 : YuvBuffer::kYV12;
  const bool alpha = state.range(1) != 0;
  // 4:2:0 needs 307200 luma bytes plus two chroma samples for each 2 x 2 block, 153600 more, which
  // makes 460800.
  std::vector<uint8_t> frame = Frame(640 * 480 * 3 / 2);
  YuvBuffer src(frame.data(), 640, 480, format);
  RgbBuffer dst(640, 480, alpha);
  for (auto _ : state) {
    if (!src.Convert(false, &dst)) state.SkipWithError("convert failed");
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_YuvToRgb)->Args({0, 0})->Args({1, 0})->Args({0, 1});

void BM_RgbToYuv(benchmark::State& state) {
  std::vector<uint8_t> frame = Frame(640 * 480 * 3);
  RgbBuffer src(frame.data(), 640, 480, false);
  YuvBuffer dst(640, 480, YuvBuffer::kNV21);
  for (auto _ : state) {
    if (!src.Convert(&dst)) state.SkipWithError("convert failed");
    // No destination pointer is handed to DoNotOptimize here, so this barrier is what makes the
    // compiler treat the written planes as observed.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_RgbToYuv);

}  // namespace
}  // namespace brambeth_vision::image
