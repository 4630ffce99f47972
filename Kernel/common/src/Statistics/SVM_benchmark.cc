// SMO training and machine evaluation against libsvm's C-SVC on the same
// data: two overlapping 16-dimensional Gaussian clusters of 400 vectors.
// Training uses the cached Gaussian kernel matrix on both sides (libsvm gets
// it precomputed, built inside the timed loop as ours is); evaluation
// compares the folded linear machine with libsvm's linear model.
#include <libsvm/svm.h>

#include <cstring>
#include <random>
#include <vector>

#include "Kernel/common/src/Statistics/Kernels.h"
#include "Kernel/common/src/Statistics/SVM.h"
#include "benchmark/benchmark.h"

namespace {

constexpr int kSvmBenchN = 400;
constexpr int kSvmBenchD = 16;
constexpr float kSvmBenchC = 10.0f;

struct SvmBenchData {
  ets_FloatVecArr x;
  ebs_IntArr y;
  SvmBenchData() {
    est_init();
    std::mt19937 gen(5);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    x.size(kSvmBenchN, false);
    y.size(kSvmBenchN, false);
    for (int i = 0; i < kSvmBenchN; ++i) {
      y[i] = i % 2 == 0 ? 1 : -1;
      x[i].size(kSvmBenchD, false);
      for (int k = 0; k < kSvmBenchD; ++k) {
        x[i][k] = noise(gen) + (k < 4 ? 0.8f * y[i] : 0.0f);
      }
    }
  }
};

const SvmBenchData& svmBenchData() {
  static const SvmBenchData data;
  return data;
}

void svmBenchQuiet(const char*) {}

// libsvm's problem over the vectors, or over kernelA's precomputed matrix.
struct SvmBenchPeer {
  std::vector<std::vector<svm_node>> nodes;
  std::vector<svm_node*> rows;
  std::vector<double> labels;
  svm_problem problem;
  svm_parameter param;
  SvmBenchPeer(const SvmBenchData& dA, const ets_ScalarRelation* kernelA) {
    svm_set_print_string_function(svmBenchQuiet);
    nodes.resize(kSvmBenchN);
    for (int i = 0; i < kSvmBenchN; ++i) {
      std::vector<svm_node>& row = nodes[i];
      if (kernelA == nullptr) {
        for (int k = 0; k < kSvmBenchD; ++k) row.push_back({k + 1, dA.x[i][k]});
      } else {
        row.push_back({0, static_cast<double>(i + 1)});
        for (int j = 0; j < kSvmBenchN; ++j) {
          row.push_back({j + 1, kernelA->relation(dA.x[i], dA.x[j])});
        }
      }
      row.push_back({-1, 0.0});
      rows.push_back(row.data());
      labels.push_back(dA.y[i]);
    }
    problem.l = kSvmBenchN;
    problem.y = labels.data();
    problem.x = rows.data();
    std::memset(&param, 0, sizeof(param));
    param.svm_type = C_SVC;
    param.kernel_type = kernelA == nullptr ? LINEAR : PRECOMPUTED;
    param.C = kSvmBenchC;
    param.eps = 1e-3;
    param.cache_size = 64;
    param.shrinking = 1;
  }
};

void BM_SmoTrainGaussian(benchmark::State& stateA) {
  const SvmBenchData& d = svmBenchData();
  est_GaussianKernel kernel(4.0f);
  est_SVMTrainParam param;
  param.smbE = kSvmBenchC;
  param.cacheMatrixE = true;
  for (auto _ : stateA) {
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
    SvmBenchPeer peer(d, &kernel);
    svm_model* model = svm_train(&peer.problem, &peer.param);
    benchmark::DoNotOptimize(model->rho[0]);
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
  machine.create(d.x, d.y, est_IdentityKernel(), param);
  int i = 0;
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(machine.activity(d.x[i]));
    i = (i + 1) % kSvmBenchN;
  }
}
BENCHMARK(BM_LinearMachineActivity);

void BM_LibsvmLinearPredict(benchmark::State& stateA) {
  const SvmBenchData& d = svmBenchData();
  SvmBenchPeer peer(d, nullptr);
  svm_model* model = svm_train(&peer.problem, &peer.param);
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
