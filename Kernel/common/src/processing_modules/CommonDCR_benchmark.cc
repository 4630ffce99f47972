// A 640 x 480 NV21 camera frame put into a carrier (the per-frame input of
// every pipeline), and the memory-block round trip of the carrier it gives.
// Beside them the floor of each: copying the bytes the step must move. The
// OpenCV peers on the same frame are in CommonDCR_benchmark_opencv.cc when
// OpenCV is installed.
#include "Kernel/common/src/processing_modules/CommonDCR_benchmark.h"

#include <cstring>
#include <random>

#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "benchmark/benchmark.h"

namespace epi_carrier_benchmark {

std::vector<uint8_t> nv21Frame() {
  std::vector<uint8_t> frame(kWidth * kHeight * 3 / 2);
  std::mt19937 gen(11);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      frame[y * kWidth + x] = static_cast<uint8_t>((x / 3 + y / 5) % 200 +
                                                   gen() % 6);
    }
  }
  for (size_t i = kWidth * kHeight; i < frame.size(); ++i) {
    frame[i] = static_cast<uint8_t>(96 + gen() % 64);
  }
  return frame;
}

}  // namespace epi_carrier_benchmark

namespace {

using namespace epi_carrier_benchmark;

void putFrame(epi_CommonDCR& carrierA, const std::vector<uint8_t>& frameA) {
  const uint8_t* y = frameA.data();
  const uint8_t* vu = y + kWidth * kHeight;
  carrierA.putImage(kWidth, kHeight, y, kWidth * kHeight, 1, kWidth, vu + 1,
                    kWidth * kHeight / 2 - 1, 2, kWidth, vu,
                    kWidth * kHeight / 2, 2, kWidth, epi_YUV_420_888_NV21);
}

void BM_PutImageNv21(benchmark::State& stateA) {
  epi_init();
  const std::vector<uint8_t> frame = nv21Frame();
  epi_CommonDCR carrier;
  for (auto _ : stateA) {
    putFrame(carrier, frame);
    benchmark::DoNotOptimize(&carrier.object(epi_MAIN_UV_IMAGE));
  }
  stateA.SetBytesProcessed(stateA.iterations() * frame.size());
}
BENCHMARK(BM_PutImageNv21);

// The bytes putImage writes (luminance, full-size chroma pairs), copied.
void BM_CopyFloorOfPutImage(benchmark::State& stateA) {
  const std::vector<uint8_t> frame = nv21Frame();
  std::vector<uint8_t> y(kWidth * kHeight), uv(kWidth * kHeight * 2);
  for (auto _ : stateA) {
    std::memcpy(y.data(), frame.data(), y.size());
    std::memcpy(uv.data(), frame.data(), frame.size());
    std::memcpy(uv.data() + frame.size(), frame.data(),
                uv.size() - frame.size());
    benchmark::DoNotOptimize(uv.data());
  }
}
BENCHMARK(BM_CopyFloorOfPutImage);

void BM_MemoryBlockRoundTrip(benchmark::State& stateA) {
  epi_init();
  epi_CommonDCR carrier;
  putFrame(carrier, nv21Frame());
  carrier.ready(true);
  std::vector<uint8_t> block(carrier.writeToMemSize());
  epi_CommonDCR back;
  for (auto _ : stateA) {
    const int32 total =
        carrier.writeToMem(block.data(), static_cast<int32>(block.size()));
    back.readFromMem(block.data(), total);
    benchmark::DoNotOptimize(&back.object(epi_MAIN_BYTE_IMAGE));
  }
  stateA.counters["block_bytes"] = static_cast<double>(block.size());
}
BENCHMARK(BM_MemoryBlockRoundTrip);

// A block of the same size copied out and in again.
void BM_CopyFloorOfRoundTrip(benchmark::State& stateA) {
  epi_init();
  epi_CommonDCR carrier;
  putFrame(carrier, nv21Frame());
  std::vector<uint8_t> a(carrier.writeToMemSize()), b(a.size()), c(a.size());
  for (auto _ : stateA) {
    std::memcpy(b.data(), a.data(), a.size());
    std::memcpy(c.data(), b.data(), b.size());
    benchmark::DoNotOptimize(c.data());
  }
}
BENCHMARK(BM_CopyFloorOfRoundTrip);

}  // namespace
