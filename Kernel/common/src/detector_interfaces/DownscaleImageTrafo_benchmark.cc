// Down-scaling a 640x480 grey frame by 2 and by 3; the OpenCV peer is in
// DownscaleImageTrafo_benchmark_opencv.cc (its headers clash with the
// kernel's integer types).
#include <benchmark/benchmark.h>

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/DownscaleImageTrafo.h"

namespace {

eim_ByteImage frame() {
  eim_ByteImage image;
  image.size(640, 480);
  for (int32 i = 0; i < 640 * 480; ++i) {
    image.pixels()[i] = uint8((i * 7 + i / 640 * 13) & 0xff);
  }
  return image;
}

void BM_Downscale(benchmark::State& stateA) {
  vde_init();
  const eim_ByteImage in = frame();
  const egp_SpatialGraph graph;
  eim_ByteImage out;
  const vde_DownscaleImageTrafo trafo(static_cast<int32>(stateA.range(0)));
  for (auto _ : stateA) {
    trafo.process(in, graph, out);
    benchmark::DoNotOptimize(out.pixels());
  }
}
BENCHMARK(BM_Downscale)->Arg(2)->Arg(3);


}  // namespace
