// One landmark detection on a 640 x 480 frame: 20 scan nodes, 24 x 24
// windows, a 12-pixel search range and a 12-classifier rectangle feature per
// node (no trained data ships: the features are random), in the float and
// in the compact form. The detection's own table building is measured beside
// it on the crop it works on; LocalDetector_benchmark_opencv.cc runs
// OpenCV's integral image (sums and squared sums) on the same crop when
// OpenCV is installed.
#include "Kernel/common/src/integral_image_detectors/LocalDetector_benchmark.h"

#include <random>

#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/integral_image_detectors/LocalDetector.h"
#include "Kernel/common/src/integral_image_detectors/RectFeature.h"
#include "Kernel/common/src/integral_image_detectors/SatScanner.h"
#include "benchmark/benchmark.h"

namespace vpf_local_benchmark {

const std::vector<uint8>& frame() {
  static const std::vector<uint8> pixels = [] {
    std::mt19937 rng(1);
    std::vector<uint8> p(size_t(kWidth * kHeight));
    for (uint8& v : p) v = uint8(rng() & 255);
    return p;
  }();
  return pixels;
}

}  // namespace vpf_local_benchmark

namespace {

using vpf_local_benchmark::kHeight;
using vpf_local_benchmark::kWidth;

vpf_RectFeature randomFeature(uint32 seedA) {
  std::mt19937 rng(seedA);
  vpf_RectFeature f;
  f.init(24, 24, 16);
  for (int32 k = 0; k < 12; ++k) {
    ebs_ShortArr idx;
    ebs_FloatArr wgt, table;
    for (int32 m = 0; m < 2; ++m) {
      const int32 r1 = int32(rng() % 20), c1 = int32(rng() % 20);
      const int32 r2 = r1 + 1 + int32(rng() % 4), c2 = c1 + 1 + int32(rng() % 4);
      for (int32 corner : {r1 * 25 + c1, r1 * 25 + c2, r2 * 25 + c1, r2 * 25 + c2}) {
        idx.add(int16(corner));
      }
      wgt.add(m == 0 ? 0.02f : -0.02f);
    }
    for (int32 i = 0; i < 16; ++i) table.add(float(int32(rng() % 100)) - 40.0f);
    f.add(2, idx, wgt, 0.0f, table);
    f.rejArrE.add(k == 11 ? -1000.0f : float(vpf_RectFeature::kNoThreshold));
  }
  f.invalidate();
  return f;
}

void process(benchmark::State& stateA, bool compactA) {
  vpf_init();
  eim_ByteImage image;
  image.size(kWidth, kHeight);
  std::copy(vpf_local_benchmark::frame().begin(), vpf_local_benchmark::frame().end(),
            image.arrPtrE);
  vpf_LocalDetector detector;
  detector.patchWidthE = detector.patchHeightE = 24;
  detector.scanWidthE = detector.scanHeightE = 12;
  detector.compactFeaturesE = compactA;
  detector.minContrastE = 1.0f;
  egp_SpatialGraph ref, in;
  ebs_ObjectArr features;
  for (int32 i = 0; i < 20; ++i) {
    const ets_Float2DVec p(40 + 30 * float(i % 5), 40 + 35 * float(i / 5));
    egp_SpatialNode& node = static_cast<egp_SpatialNode&>(ref.addNode());
    node.idE = i;
    node.positionE = ets_Float3DVec(p.xE, p.yE, 0);
    // The face in the frame: 1.4 times the reference size, moved.
    egp_SpatialNode& face = static_cast<egp_SpatialNode&>(in.addNode());
    face.idE = i;
    face.positionE = ets_Float3DVec(200 + 1.4f * p.xE, 120 + 1.4f * p.yE, 0);
    detector.nodesE.nodesE.add(p);
    detector.nodesE.namesE.add("n");
    detector.nodesE.statusE.add("finished");
    detector.nodesE.remarksE.add("");
    features.add(randomFeature(uint32(i)));
  }
  detector.refGraphE = ref;
  detector.featureArrE = features;
  egp_SpatialGraph out;
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(detector.process(image, in, out));
  }
}

void BM_LocalDetectorProcess20Nodes(benchmark::State& stateA) {
  process(stateA, false);
}
BENCHMARK(BM_LocalDetectorProcess20Nodes)->Unit(benchmark::kMicrosecond);

void BM_LocalDetectorProcess20NodesCompact(benchmark::State& stateA) {
  process(stateA, true);
}
BENCHMARK(BM_LocalDetectorProcess20NodesCompact)->Unit(benchmark::kMicrosecond);

// The sums and squared sums of the crop a detection tabulates.
void BM_LocalDetectorCropTables(benchmark::State& stateA) {
  std::vector<uint32> sat, squares;
  for (auto _ : stateA) {
    vpf_createSatImages(vpf_local_benchmark::frame().data(), kWidth,
                        vpf_local_benchmark::kCropWidth,
                        vpf_local_benchmark::kCropHeight, sat, squares);
    benchmark::DoNotOptimize(sat.data());
    benchmark::DoNotOptimize(squares.data());
  }
}
BENCHMARK(BM_LocalDetectorCropTables)->Unit(benchmark::kMicrosecond);

}  // namespace
