// The advanced creator's process on a face of a 640 x 480 frame (eye
// distance about 70 pixels) with 40 cues of 5 levels x 8 directions: 80
// jets of 40 responses each, with the frontal warp and equalisation. No
// library peer makes this feature vector.
#include <cmath>

#include "Kernel/common/src/FeatureVector/AdvancedFvc.h"
#include "benchmark/benchmark.h"

namespace {

void BM_AdvancedFvc40Cues(benchmark::State& stateA) {
  vfv_init();
  eim_ByteImage image;
  image.size(640, 480);
  for (int32 y = 0; y < 480; ++y) {
    for (int32 x = 0; x < 640; ++x) {
      image.arrPtrE[y * 640 + x] = static_cast<uint8>(
          128 + 60 * std::sin(0.23 * x) * std::cos(0.19 * y) + 30 * std::sin(0.07 * (x + y)));
    }
  }
  const float nodes[6][3] = {{-25, -20, 0}, {25, -20, 0}, {0, 5, -20},
                             {-18, 30, -5}, {18, 30, -5}, {0, 50, 0}};
  egp_SpatialGraph reference, landmarks;
  reference.numberOfNodes(6);
  landmarks.numberOfNodes(6);
  for (int32 i = 0; i < 6; ++i) {
    reference.spatialNode(i).idE = i;
    reference.position(i) = ets_Float3DVec(nodes[i][0], nodes[i][1], nodes[i][2]);
    landmarks.spatialNode(i).idE = i;
    landmarks.position(i) = ets_Float3DVec(320 + 1.4f * nodes[i][0], 240 + 1.4f * nodes[i][1], 0);
  }
  vfv_CueInfoList cues;
  for (int32 i = 0; i < 40; ++i) {
    vfv_CueInfo info;
    info.positionE = ets_Float3DVec(-30.0f + 10.0f * float(i % 7), -25.0f + 9.0f * float(i / 7), -5);
    info.surfaceE = ets_Float3DVec(0.05f * float(i % 7 - 3), 0, -1);
    info.kE = 1.2f;
    info.factorE = 0.7f;
    info.sigmaE = 6.2831853f;
    info.levelsE = 5;
    info.spinE = 8;
    cues.listE.add(info);
  }
  vfv_AdvancedFvc creator;
  creator.refGraphE = reference;
  creator.cueModelE = cues;
  ets_FloatVec vec;
  for (auto _ : stateA) {
    creator.process(image, landmarks, vec);
    benchmark::DoNotOptimize(vec.arrPtrE[0]);
  }
}
BENCHMARK(BM_AdvancedFvc40Cues)->Unit(benchmark::kMillisecond);

}  // namespace
