// One score of the Gabor gender feature (default layout: a 128 x 128 work
// image, 16 jets of 8 x 8 coefficients, a 32 x 32 patch) and of the
// log-loss feature (the same bank at 16 locations) on the textured test
// face, and one of the rectangle feature on its 28 x 28 window.
#include "Kernel/common/src/GenderClassifier/GaborGenderFeature.h"
#include "Kernel/common/src/GenderClassifier/LogLossGaborFeature.h"
#include "Kernel/common/src/GenderClassifier/RectGenderFeature.h"
#include "Kernel/common/src/GenderClassifier/testing/Face.h"
#include "Kernel/common/src/integral_image_detectors/testing/FakeFeature.h"
#include "benchmark/benchmark.h"

namespace {

using vgc_testing::face;
using vgc_testing::landmarks;

// No trained feature ships: the test feature that scores a window by its
// normalised corner pixel stands in.
e27_CornerFeature windowFeature(int32 sizeA) {
  e27_init();
  return e27_CornerFeature(sizeA, sizeA, 1.0f, 0.0f);
}

void BM_GaborGenderFeatureScore(benchmark::State& stateA) {
  vgc_init();
  vgc_GaborGenderFeature gabor;
  gabor.featureArrE.add(windowFeature(32));
  gabor.refGraphE = landmarks(0.35f, 0.0f, 16, 16);
  const eim_ByteImage image = face();
  const egp_SpatialGraph marks = landmarks(1.4f, 0.1f, 160, 120);
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(gabor.calculateGenderScore(image, marks));
  }
}
BENCHMARK(BM_GaborGenderFeatureScore);

void BM_LogLossGaborFeatureScore(benchmark::State& stateA) {
  vgc_init();
  vgc_LogLossGaborFeature logLoss;
  for (int32 i = 0; i < 16; ++i) {
    logLoss.gaborLocationsE.add(ets_Float2DVec(16.0f + 32.0f * (i % 4), 16.0f + 32.0f * (i / 4)));
  }
  logLoss.featureDimensionE = 8 * 8 * 16;
  logLoss.refGraphE = landmarks(1.4f, 0.0f, 64, 64);
  const eim_ByteImage image = face();
  const egp_SpatialGraph marks = landmarks(1.4f, 0.1f, 160, 120);
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(logLoss.calculateGenderScore(image, marks));
  }
}
BENCHMARK(BM_LogLossGaborFeatureScore);

void BM_RectGenderFeatureScore(benchmark::State& stateA) {
  vgc_init();
  vgc_RectGenderFeature rect;
  rect.featureArrE.add(windowFeature(28));
  rect.refGraphE = landmarks(0.3f, 0.0f, 14, 14);
  const eim_ByteImage image = face();
  const egp_SpatialGraph marks = landmarks(1.4f, 0.0f, 160, 120);
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(rect.calculateGenderScore(image, marks));
  }
}
BENCHMARK(BM_RectGenderFeatureScore);

}  // namespace
