// Symmetric rigid similarity of two 256 x 256 bit-image cues on a 4 x 4
// grid (65 x 65 shifts of each 32 x 32 block, both directions). The peer,
// when OpenCV is installed, finds the same best shifts by matchTemplate
// (squared differences of the 0/1 planes are the bit errors) in
// BitImg_benchmark_opencv.cc: OpenCV's integer types clash with the
// kernel's, so the two share plain planes.
#include <cmath>
#include <random>

#include "Kernel/common/src/BinaryCue/BitImg_benchmark.h"
#include "Kernel/common/src/BinaryCue/BitImgRelator.h"
#include "benchmark/benchmark.h"

namespace vfh_bitimg_benchmark {
namespace {

// A textured face-like pattern, moved by (dxA, dyA), with a little noise
// of its own.
vfh_BitImgCue cue(int32 dxA, int32 dyA, uint32 seedA) {
  std::mt19937 random(seedA);
  eim_ByteImage im(kSide, kSide, false);
  for (int32 y = 0; y < kSide; ++y) {
    for (int32 x = 0; x < kSide; ++x) {
      const double u = x - dxA, v = y - dyA;
      im.pixels()[y * kSide + x] = static_cast<uint8>(
          128 + 50 * std::sin(u * 0.21 + std::cos(v * 0.05)) * std::cos(v * 0.17) +
          static_cast<int32>((static_cast<uint32>(u * 7919 + v * 104729) * 2654435761u) >> 27) +
          static_cast<int32>(random() % 4));
    }
  }
  vfh_BitImgCue c;
  c.create(im, 3);
  return c;
}

const vfh_BitImgCue& cues(int whichA) {
  static const vfh_BitImgCue a = (vfh_init(), cue(0, 0, 1)), b = cue(5, -3, 2);
  return whichA == 0 ? a : b;
}

}  // namespace

std::vector<uint8_t> plane(int whichA) {
  eim_ByteImage im;
  cues(whichA).exportIt(im);
  std::vector<uint8_t> out(im.pixels(), im.pixels() + im.size());
  for (uint8_t& p : out) p = p != 0 ? 1 : 0;
  return out;
}

float coherence(const int* dxA, const int* dyA, int rowsA, int colsA, int maxDevA) {
  std::vector<ets_Int2DVec> disp;
  for (int i = 0; i < rowsA * colsA; ++i) disp.emplace_back(dxA[i], dyA[i]);
  std::vector<int32> labels;
  return vfh_coherence(disp, rowsA, colsA, maxDevA, labels);
}

namespace {

void BM_RigidSymmetricSim(benchmark::State& stateA) {
  vfh_BitImgRigid32Relator rel;
  rel.xbE = kXb;
  rel.ybE = kYb;
  rel.colsE = kCols;
  rel.rowsE = kRows;
  rel.maxDevE = kMaxDev;
  rel.symmetricE = true;
  const vfh_BitImgCue &a = cues(0), &b = cues(1);
  float s = 0.0f;
  for (auto _ : stateA) {
    s = rel.sim(static_cast<const evc_Cue&>(a), b);
    benchmark::DoNotOptimize(s);
  }
  stateA.counters["sim"] = s;
}
BENCHMARK(BM_RigidSymmetricSim);

}  // namespace
}  // namespace vfh_bitimg_benchmark
