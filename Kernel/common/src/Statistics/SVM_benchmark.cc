// SMO training and machine evaluation against libsvm's C-SVC on the same
// data: two overlapping 16-dimensional Gaussian clusters of 400 vectors.
// Training uses the cached Gaussian kernel matrix on both sides (libsvm gets
// it precomputed, built inside the timed loop as ours is); evaluation
// compares the folded linear machine with libsvm's linear model.
#include <random>

#include "Kernel/common/src/Statistics/Kernels.h"
#include "Kernel/common/src/Statistics/SVM.h"
#include "Kernel/common/src/Statistics/testing/LibsvmPeer.h"
#include "benchmark/benchmark.h"

namespace {

// Both sides of each comparison use these values, so a change here keeps the two problems alike.
constexpr int kSvmBenchN = 400;
constexpr int kSvmBenchD = 16;
constexpr float kSvmBenchC = 10.0f;

struct SvmBenchData {
  ets_FloatVecArr x;
  ebs_IntArr y;
  SvmBenchData() {
    est_init();
    // A fixed seed gives every benchmark in a run the same vectors.
    std::mt19937 gen(5);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    x.size(kSvmBenchN, false);
    y.size(kSvmBenchN, false);
    for (int i = 0; i < kSvmBenchN; ++i) {
      y[i] = i % 2 == 0 ? 1 : -1;
      x[i].size(kSvmBenchD, false);
      for (int k = 0; k < kSvmBenchD; ++k) {
        // Only the first 4 of the 16 components depend on the label, with means of +0.8 and -0.8;
        // the others are pure noise.
        x[i][k] = noise(gen) + (k < 4 ? 0.8f * y[i] : 0.0f);
      }
    }
  }
};

// The data is built once, on the first call. Each benchmark calls this before its loop, so
// building is not timed.
const SvmBenchData& svmBenchData() {
  static const SvmBenchData data;
  return data;
}

void BM_SmoTrainGaussian(benchmark::State& stateA) {
  const SvmBenchData& d = svmBenchData();
  est_GaussianKernel kernel(4.0f);
  est_SVMTrainParam param;
  param.smbE = kSvmBenchC;
  param.cacheMatrixE = true;
  for (auto _ : stateA) {
    // A new machine per iteration makes each training start from zero multipliers.
    est_SVM machine;
    machine.create(d.x, d.y, kernel, param);
    benchmark::DoNotOptimize(machine.thrE);
  }
}
BENCHMARK(BM_SmoTrainGaussian)->Unit(benchmark::kMillisecond);

void BM_LibsvmTrainGaussian(benchmark::State& stateA) {
  const SvmBenchData& d = svmBenchData();
  est_GaussianKernel kernel(4.0f);
  for (auto _ : stateA) {
    statistics_testing::LibsvmPeer peer(d.x, d.y, kSvmBenchC, &kernel);
    svm_model* model = peer.train();
    benchmark::DoNotOptimize(model->rho[0]);
    // The model belongs to the caller and is freed in every iteration, so its release is part of
    // the measured time.
    svm_free_and_destroy_model(&model);
  }
}
BENCHMARK(BM_LibsvmTrainGaussian)->Unit(benchmark::kMillisecond);

void BM_LinearMachineActivity(benchmark::State& stateA) {
  const SvmBenchData& d = svmBenchData();
  est_SVMTrainParam param;
  param.smbE = kSvmBenchC;
  param.cacheMatrixE = true;
  est_SVM machine;
  // Training stays outside the loop, so only activity is timed.
  machine.create(d.x, d.y, est_IdentityKernel(), param);
  int i = 0;
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(machine.activity(d.x[i]));
    // Walks through all vectors and wraps from 399 to 0.
    i = (i + 1) % kSvmBenchN;
  }
}
BENCHMARK(BM_LinearMachineActivity);

void BM_LibsvmLinearPredict(benchmark::State& stateA) {
  const SvmBenchData& d = svmBenchData();
  statistics_testing::LibsvmPeer peer(d.x, d.y, kSvmBenchC, nullptr);
  svm_model* model = peer.train();
  // Reported because libsvm's prediction cost grows with the support vectors, while the folded
  // machine takes one scalar product.
  stateA.counters["support_vectors"] = model->l;
  int i = 0;
  for (auto _ : stateA) {
    double value = 0;
    svm_predict_values(model, peer.rows[i], &value);
    benchmark::DoNotOptimize(value);
    i = (i + 1) % kSvmBenchN;
  }
  svm_free_and_destroy_model(&model);
}
BENCHMARK(BM_LibsvmLinearPredict);

}  // namespace

BENCHMARK_MAIN();
