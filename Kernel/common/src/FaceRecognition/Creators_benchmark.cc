// One face of a VGA frame (eye distance about 60 pixels, 40 landmarks)
// through each feature-vector creator with its usual settings: direct
// pixels into 128 x 128, Gabor jets of 5 levels x 8 directions at 40 nodes,
// gradient phases of 3 x 4 kernels with 6 circle points and triangles at 20
// nodes, and high-resolution spectra of 20 patches of 32 pixels. The
// direct creator's peer (OpenCV's affine warp and normalisation of the same
// face) is in Creators_benchmark_opencv.cc when OpenCV is installed.
#include <cmath>

#include "Kernel/common/src/FaceRecognition/Creators_benchmark.h"
#include "Kernel/common/src/FaceRecognition/DirectFeatureVectorCreator.h"
#include "Kernel/common/src/FaceRecognition/GaborFeatureVectorCreator.h"
#include "Kernel/common/src/FaceRecognition/GradPhaseFeatureVectorCreator.h"
#include "Kernel/common/src/FaceRecognition/HighResFeatureVectorCreator.h"
#include "benchmark/benchmark.h"

namespace vfr_bench {

std::vector<unsigned char> framePixels() {
  std::vector<unsigned char> pixels(kFrameWidth * kFrameHeight);
  unsigned x = 7;
  for (int v = 0; v < kFrameHeight; ++v) {
    for (int u = 0; u < kFrameWidth; ++u) {
      x = x * 1103515245u + 12345u;
      const double s = 128 + 50 * std::sin(u * 0.21 + v * 0.05) +
                       30 * std::cos(v * 0.17 - u * 0.03) + double((x >> 16) % 31);
      pixels[v * kFrameWidth + u] =
          static_cast<unsigned char>(std::fmin(255.0, std::fmax(0.0, s)));
    }
  }
  return pixels;
}

}  // namespace vfr_bench

namespace {

eim_ByteImage frame() {
  const std::vector<unsigned char> pixels = vfr_bench::framePixels();
  eim_ByteImage image;
  image.size(vfr_bench::kFrameWidth, vfr_bench::kFrameHeight);
  for (size_t i = 0; i < pixels.size(); ++i) image.arrPtrE[i] = pixels[i];
  return image;
}

egp_SpatialGraph reference() {
  vfr_init();
  egp_SpatialGraph graph;
  graph.numberOfNodes(40);
  for (int32 i = 0; i < 40; ++i) {
    float x = i == 0 ? -25.0f : 25.0f, y = -20.0f;
    if (i >= 2) {
      x = -40.0f + 16.0f * float((i - 2) % 6);
      y = -8.0f + 10.0f * float((i - 2) / 6);
    }
    graph.spatialNode(i).idE = i;
    graph.spatialNode(i).positionE = ets_Float3DVec(x, y, 0.0f);
    graph.groupBF(i, ebs_BitField(i < 20 ? (1u << 3) | (1u << 12) : 0u));
  }
  return graph;
}

egp_SpatialGraph landmarks() {
  egp_SpatialGraph graph = reference();
  graph.scale(1.2f, ets_Float3DVec(0, 0, 0), ebs_BitField(0xFFFFFFFFu));
  graph.move(ets_Float3DVec(330, 250, 0), ebs_BitField(0xFFFFFFFFu));
  return graph;
}

void run(benchmark::State& stateA, const vcv_FeatureVectorCreator& creatorA) {
  const eim_ByteImage image = frame();
  const egp_SpatialGraph graph = landmarks();
  ets_FloatVec vec;
  for (auto _ : stateA) {
    creatorA.process(image, graph, vec);
    benchmark::DoNotOptimize(vec.arrPtrE[0]);
  }
}

void BM_DirectCreator(benchmark::State& stateA) {
  vfr_DirectFeatureVectorCreator creator;
  creator.refGraphE = reference();
  run(stateA, creator);
}
BENCHMARK(BM_DirectCreator);

void BM_GaborCreator(benchmark::State& stateA) {
  vfr_GaborFeatureVectorCreator creator;
  creator.refGraphE = reference();
  creator.eyeDistanceE = 50;
  creator.gaborParamE.create(5, 8, M_PI / 2, 1.0 / std::sqrt(2.0), 2 * M_PI, 2);
  run(stateA, creator);
}
BENCHMARK(BM_GaborCreator);

void BM_GradPhaseCreator(benchmark::State& stateA) {
  vfr_GradPhaseFeatureVectorCreator creator;
  creator.refGraphE = reference();
  creator.eyeDistanceE = 50;
  creator.filterBitE = 3;
  creator.gaborParamE.create(3, 4, M_PI / 2, 1.0 / std::sqrt(2.0), 2 * M_PI, 2);
  creator.displacementsE = 6;
  creator.radiusE = 0.25f;
  creator.trianglesE = true;
  run(stateA, creator);
}
BENCHMARK(BM_GradPhaseCreator);

void BM_HighResCreator(benchmark::State& stateA) {
  vfr_HighResFeatureVectorCreator creator;
  creator.refGraphE = reference();
  creator.eyeDistanceE = 50;
  creator.frqProfileVecE.size(8, false);
  creator.frqProfileVecE.init(1.0f);
  run(stateA, creator);
}
BENCHMARK(BM_HighResCreator);

}  // namespace
