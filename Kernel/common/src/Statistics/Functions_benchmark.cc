// The singular value decomposition of a landmark-sized 68x3 matrix and a
// 200x50 one against LAPACK's dgesvd (double, full U and V^T, as the
// reference peer) on the same random data.
#include <random>
#include <vector>

#include "Kernel/common/src/Statistics/Functions.h"
#include "benchmark/benchmark.h"

// Fortran linkage, so each argument goes by pointer, sizes and flags included, and matrices are
// column-major.
extern "C" void dgesvd_(const char* jobu, const char* jobvt, const int* m,
                        const int* n, double* a, const int* lda, double* s,
                        double* u, const int* ldu, double* vt, const int* ldvt,
                        double* work, const int* lwork, int* info);

namespace {

ets_FloatMat randomMat(int mA, int nA) {
  // The engine restarts from the same seed on each call, so both benchmarks decompose identical
  // matrices for equal arguments.
  std::mt19937 gen(13);
  std::normal_distribution<float> g;
  // The constructor takes the width first: 68 rows of 3 are built as (3, 68).
  ets_FloatMat a(nA, mA);
  for (int i = 0; i < mA; ++i) {
    for (int j = 0; j < nA; ++j) a[i][j] = g(gen);
  }
  return a;
}

void BM_EstSvd(benchmark::State& stateA) {
  const ets_FloatMat a = randomMat(int(stateA.range(0)), int(stateA.range(1)));
  ets_FloatMat u, v;
  ebs_FloatArr s;
  for (auto _ : stateA) {
    est_svd(a, u, s, v);
    benchmark::DoNotOptimize(s.arrPtrE);
  }
}
BENCHMARK(BM_EstSvd)->Args({68, 3})->Args({200, 50});

void BM_LapackDgesvd(benchmark::State& stateA) {
  int m = int(stateA.range(0)), n = int(stateA.range(1));
  const ets_FloatMat a = randomMat(m, n);
  std::vector<double> col(m * n), work(1), s(n), u(m * m), vt(n * n), copy;
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < n; ++j) col[j * m + i] = a[i][j];
  }
  // An lwork of -1 is LAPACK's size query: the first dgesvd_ call computes no decomposition and
  // leaves the best workspace length in work[0].
  int lwork = -1, info = 0;
  copy = col;
  dgesvd_("S", "A", &m, &n, copy.data(), &m, s.data(), u.data(), &m, vt.data(),
          &n, work.data(), &lwork, &info);
  lwork = int(work[0]);
  work.resize(lwork);
  for (auto _ : stateA) {
    // dgesvd_ overwrites its input matrix, so each pass needs a fresh copy, and the time of that
    // copy counts in the measurement.
    copy = col;
    dgesvd_("S", "A", &m, &n, copy.data(), &m, s.data(), u.data(), &m,
            vt.data(), &n, work.data(), &lwork, &info);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_LapackDgesvd)->Args({68, 3})->Args({200, 50});

}  // namespace

