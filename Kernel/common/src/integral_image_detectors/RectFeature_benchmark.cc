// Every 24 x 24 window of a 320 x 240 summed-area table scored by a
// 40-classifier staged rectangle feature, in its float form and packed into
// the compact integer form, as a SAT scan runs them per frame. Features are
// random (no trained data ships); there is no outside peer for these
// formats, so the two forms are each other's reference.
//
// And one pose channel of the pose-channel pyramid detector over a 640 x
// 480 frame with that feature (24 x 24 window, minimum face distance 40
// between reference nodes 20 apart: scales from 2 up), as the multi-pose
// face finder runs it per frame and channel.
#include <random>
#include <vector>

#include "Kernel/common/src/integral_image_detectors/CompactRectFeature.h"
#include "Kernel/common/src/integral_image_detectors/Functions.h"
#include "Kernel/common/src/integral_image_detectors/PoseFeature.h"
#include "Kernel/common/src/integral_image_detectors/PyramidSatDetector.h"
#include "Kernel/common/src/integral_image_detectors/PyramidSatFeature.h"
#include "benchmark/benchmark.h"

namespace {

const int32 kWidth = 320, kHeight = 240, kSide = 24;

vpf_RectFeature randomFeature() {
  std::mt19937 rng(17);
  vpf_RectFeature f;
  f.init(kSide, kSide, 16);
  ebs_FloatArr rej;
  for (int32 k = 0; k < 40; ++k) {
    ebs_ShortArr idx;
    ebs_FloatArr wgt, table;
    for (int32 m = 0; m < 2; ++m) {
      const int32 r1 = int32(rng() % 20), c1 = int32(rng() % 20);
      const int32 r2 = r1 + 1 + int32(rng() % 4),
                  c2 = c1 + 1 + int32(rng() % 4);
      const int32 row = kSide + 1;
      idx.add(int16(r1 * row + c1));
      idx.add(int16(r1 * row + c2));
      idx.add(int16(r2 * row + c1));
      idx.add(int16(r2 * row + c2));
      wgt.add(m == 0 ? 0.02f : -0.02f);
    }
    for (int32 i = 0; i < 16; ++i)
      table.add(float(int32(rng() % 100)) / 100.0f - 0.4f);
    f.add(2, idx, wgt, 0.0f, table);
    rej.add(k % 5 == 4 ? float(k) * 0.02f - 1.0f : -1e20f);
  }
  f.rejArrE = rej;
  f.invalidate();
  return f;
}

struct Frame {
  std::vector<uint32> table;
  Frame() {
    std::mt19937 rng(3);
    std::vector<uint8> image(size_t(kWidth * kHeight));
    for (uint8& p : image) p = uint8(rng());
    table.resize(size_t((kWidth + 1) * (kHeight + 1)));
    vpf_createIntegralPatch(image.data(), kWidth, kWidth, kHeight,
                            table.data());
  }
};

template <class F>
void scan(benchmark::State& stateA, const F& featureA) {
  static const Frame frame;
  const int32 row = kWidth + 1;
  for (auto _ : stateA) {
    float sum = 0.0f;
    for (int32 y = 0; y + kSide <= kHeight; ++y) {
      for (int32 x = 0; x + kSide <= kWidth; ++x) {
        sum += featureA.activity(frame.table.data() + y * row + x, row, 0.05f);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  stateA.SetItemsProcessed(stateA.iterations() * (kWidth - kSide + 1) *
                           (kHeight - kSide + 1));
}

void BM_RectFeatureScan(benchmark::State& stateA) {
  vpf_init();
  static const vpf_RectFeature feature = randomFeature();
  scan(stateA, feature);
}
BENCHMARK(BM_RectFeatureScan);

void BM_CompactRectFeatureScan(benchmark::State& stateA) {
  vpf_init();
  static const vpf_CompactRectFeature feature(randomFeature());
  scan(stateA, feature);
}
BENCHMARK(BM_CompactRectFeatureScan);

void BM_PyramidProcessOneChannel(benchmark::State& stateA) {
  vpf_init();
  egp_SpatialGraph graph;
  for (int32 i = 0; i < 2; ++i) {
    graph.addNode();
    graph.id(i, i);
    graph.position(i, ets_Float3DVec(2.0f + 20.0f * float(i), 10, 0));
  }
  vpf_PyramidSatFeature channel;
  channel.mainFeatureRefE = randomFeature();
  channel.mainPoseListE.size(1, false);
  channel.mainPoseListE[0] = ets_Float3DVec(0, 0, 0);
  channel.mainGraphListE.add(graph);
  vpf_PoseFeature pose;
  pose.pyramidFeatureListE.add(channel);
  pose.refGraphE = graph;
  pose.hitLimitE = 1;
  vpf_PyramidSatDetector detector;
  detector.featureE = pose;
  detector.setChannelParameter(0, 40, 0);
  eim_ByteImage image;
  image.size(640, 480);
  std::mt19937 rng(5);
  for (int32 i = 0; i < image.size(); ++i) image.arrPtrE[i] = uint8(rng());
  vde_DetInfoArr out;
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(detector.pyramidProcess(0, image, ets_IntRect(), out));
  }
}
BENCHMARK(BM_PyramidProcessOneChannel)->Unit(benchmark::kMillisecond);

}  // namespace
