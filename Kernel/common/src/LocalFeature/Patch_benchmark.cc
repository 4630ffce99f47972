// The integral tables of a 640 x 480 frame and a window walked over every
// position of it with its inverse deviation, as the detectors scan.
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/LocalFeature/Functions.h"
#include "Kernel/common/src/LocalFeature/Patch.h"
#include "benchmark/benchmark.h"

namespace {

eim_ByteImage frame() {
  eim_ByteImage image;
  image.size(640, 480);
  for (int32 i = 0; i < 640 * 480; ++i) {
    // The unsigned product wraps modulo 2^32 and its top byte is kept, which scatters the pixel
    // values yet repeats them on each run; i = 1 gives 0x9E, or 158.
    image.arrPtrE[i] = static_cast<uint8>((i * 2654435761u) >> 24);
  }
  return image;
}

void BM_IntegralTables(benchmark::State& stateA) {
  const eim_ByteImage image = frame();
  std::vector<uint32> sum(641 * 481), sq(641 * 481);
  for (auto _ : stateA) {
    vlf_createIntegralPatch(image.arrPtrE, 640, 640, 480, sum.data(), sq.data());
    benchmark::DoNotOptimize(sum.back());
  }
}
BENCHMARK(BM_IntegralTables)->Unit(benchmark::kMicrosecond);

void BM_WindowWalkInvDev(benchmark::State& stateA) {
  const eim_ByteImage image = frame();
  ebs_IntArr sum, sq;
  vlf_Patch whole;
  whole.create(image, sum, sq);
  for (auto _ : stateA) {
    float total = 0;
    for (int32 y = 0; y + 24 <= 480; ++y) {
      // move counts from the current place and moveRight ends at the right edge, so each row
      // starts from a fresh copy at (0, 0). The do loop evaluates before it steps, which gives 640
      // - 24 + 1 = 617 windows a row.
      vlf_Patch p(whole);
      p.widthE = p.heightE = 24;
      p.move(0, y);
      do {
        total += p.explicitInvDev();
      } while (p.moveRight());
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_WindowWalkInvDev)->Unit(benchmark::kMicrosecond);

}  // namespace
