// The per-face descriptor (a 64 x 64 patch of a VGA frame, band 0.2 to 2.0)
// and the per-frame image stamp of a VGA frame at 400 samples. No peer
// computes either; the descriptor's figure is mostly its Fourier transform.
#include <random>

#include "Kernel/common/src/FaceRecognition/Functions.h"
#include "benchmark/benchmark.h"

namespace {

eim_ByteImage vgaFrame() {
  eim_ByteImage image;
  image.size(640, 480);
  std::mt19937 rng(11);
  for (int32 i = 0; i < 640 * 480; ++i) image.arrPtrE[i] = rng() & 0xff;
  return image;
}

void BM_CreateCue64(benchmark::State& stateA) {
  const eim_ByteImage frame = vgaFrame();
  ets_FloatVec cue;
  for (auto _ : stateA) {
    vfr_createCue(frame, 320, 240, 64, 64, cue, 0.2f, 2.0f);
    benchmark::DoNotOptimize(cue[0]);
  }
}
BENCHMARK(BM_CreateCue64);

void BM_ImageStampVga(benchmark::State& stateA) {
  const eim_ByteImage frame = vgaFrame();
  for (auto _ : stateA) benchmark::DoNotOptimize(vfr_imageStamp(frame, 400));
}
BENCHMARK(BM_ImageStampVga);

}  // namespace
