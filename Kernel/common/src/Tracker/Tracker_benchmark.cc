// Per-frame costs of the tracker's parts beside OpenCV on the same input:
// the Gabor flow's process on a 160x128 frame against phase correlation of
// the frame pair (OpenCV's frame-to-frame shift estimate), and a Kalman
// scalar update against cv::KalmanFilter's predict and correct.
#include <cmath>

#include "Kernel/common/src/Tracker/GaborFlow.h"
#include "Kernel/common/src/Tracker/OpenCvOracles.h"
#include "Kernel/common/src/Tracker/RigidFilter.h"
#include "Kernel/common/src/Tracker/ScalarFilter.h"
#include "Kernel/common/src/Tracker/testing/Frames.h"
#include "benchmark/benchmark.h"

namespace {

// Builds the configured flow that is measured. The reference graph has four nodes with ids 0 to 3,
// in the same order as those of faceAt, which supplies the starting graph.
vtr_GaborFlow flow() {
  const double pi = 3.14159265358979323846;
  vtr_GaborFlow f;
  f.gaborParamE.create(5, 8, pi / 2, 1.0 / std::sqrt(2.0), 2 * pi, 2);
  f.refGraphE = vtr_testing::graphOf(
      {{-10, -6, 0}, {10, -6, 0}, {0, 4, 0}, {0, 12, 0}});
  f.refDistanceE.init(0, 1, 24);
  f.workWidthE = 64;
  f.initClusterE.create(16, 16, 5, 5, 8, 8);
  f.dispIterationsE = 3;
  f.simThrE = 0.5f;
  return f;
}

void BM_GaborFlowProcess(benchmark::State& stateA) {
  vtr_init();
  const vtr_GaborFlow f = flow();
  const eim_ByteImage first = vtr_testing::texture(0, 0);
  const eim_ByteImage second = vtr_testing::texture(1.5f, -1);
  // Starts on the first frame with the face at its centre, outside the timed loop. The loop then
  // begins with the second frame and alternates, so successive frames always differ: the texture
  // moves by (1.5, -1) and back again, and the motion never adds up.
  f.init(first, vtr_testing::faceAt(80, 64));
  egp_SpatialGraph out;
  bool odd = false;
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(f.process(odd ? first : second, out));
    odd = !odd;
  }
}
BENCHMARK(BM_GaborFlowProcess)->Unit(benchmark::kMicrosecond);

void BM_OpenCvPhaseCorrelate(benchmark::State& stateA) {
  const eim_ByteImage first = vtr_testing::texture(0, 0);
  const eim_ByteImage second = vtr_testing::texture(1.5f, -1);
  double dx = 0, dy = 0;
  for (auto _ : stateA) {
    // Works on the same two textures as the flow, made before timing starts, but gets both frames
    // in every call instead of one new frame.
    vtr_oracle::phaseShift(first.arrPtrE, second.arrPtrE, first.widthE,
                           first.heightE, &dx, &dy);
    benchmark::DoNotOptimize(dx);
  }
}
BENCHMARK(BM_OpenCvPhaseCorrelate)->Unit(benchmark::kMicrosecond);

void BM_KalmanUpdate(benchmark::State& stateA) {
  vtr_KalmanScalarFilter f;
  f.pInitE = ets_Float3DVec(1, 1, 0);
  f.qE = ets_Float3DVec(0.01f, 0.01f, 0);
  f.rE = 0.5f;
  f.reset();
  double t = 0;
  for (auto _ : stateA) {
    // The measured value equals the time, so the filter follows a straight ramp of slope 1, in
    // steps of 0.04.
    t += 0.04;
    benchmark::DoNotOptimize(f.update(t, static_cast<float>(t), 1.0f));
  }
}
BENCHMARK(BM_KalmanUpdate);

void BM_OpenCvKalmanUpdate(benchmark::State& stateA) {
  vtr_oracle::Kalman kf(0, 1, 1, 0, 0.01, 0.01, 0);
  double t = 0;
  for (auto _ : stateA) {
    t += 0.04;
    // Takes the step length where vtr_KalmanScalarFilter takes the absolute time; the ramp and the
    // 0.5 are the same as there.
    kf.update(0.04, t, 0.5);
    benchmark::DoNotOptimize(kf.value());
  }
}
BENCHMARK(BM_OpenCvKalmanUpdate);

// The pose filter of one track and frame: fit, six Kalman channels, output.
void BM_RigidFilterProcess(benchmark::State& stateA) {
  vtr_init();
  vtr_KalmanScalarFilter k;
  k.pInitE = ets_Float3DVec(1, 1, 0);
  k.rE = 1;
  vtr_RigidFilter f;
  f.refGraphE = vtr_testing::faceAt(0, 0);
  for (ebs_ObjectRef& ref : f.filterE) ref = k;
  // The input is the reference face moved by (80, 64) with its size and angle unchanged, and it
  // stays the same in every iteration; only the time advances.
  const egp_SpatialGraph in = vtr_testing::faceAt(80, 64);
  egp_SpatialGraph out;
  double t = 0;
  for (auto _ : stateA) {
    t += 0.04;
    benchmark::DoNotOptimize(f.process(1, t, in, out));
  }
}
BENCHMARK(BM_RigidFilterProcess);

}  // namespace
