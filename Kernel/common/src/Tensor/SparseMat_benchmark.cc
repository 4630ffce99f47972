// Mapping a float vector through a 256 x 1024 sparse matrix (one run per
// row), against the same matrix as a dense ets_FloatMat and as a row-major
// Eigen sparse matrix. The argument is the run length of every row.
#include <Eigen/Sparse>
#include <vector>

#include "Kernel/common/src/Tensor/SparseMat.h"
#include "benchmark/benchmark.h"

namespace {

const int32 kHeight = 256;
const int32 kWidth = 1024;

// Row i holds runA non-zero values starting at a column that walks across
// the width.
ets_FloatMat banded(int32 runA) {
  ets_FloatMat m(kWidth, kHeight);
  m.init(0);
  for (int32 i = 0; i < kHeight; ++i) {
    int32 offset = (i * (kWidth - runA)) / (kHeight - 1);
    for (int32 j = 0; j < runA; ++j) {
      m[i][offset + j] = 0.5f + static_cast<float>((i * 31 + j * 7) % 13) * 0.1f;
    }
  }
  return m;
}

ets_FloatVec input() {
  ets_FloatVec v;
  v.size(kWidth, false);
  for (int32 j = 0; j < kWidth; ++j) v[j] = static_cast<float>(j % 17) * 0.25f - 2;
  return v;
}

void BM_SparseMatMap(benchmark::State& stateA) {
  ets_init();
  ets_SparseMat m;
  m.import(banded(static_cast<int32>(stateA.range(0))));
  ets_FloatVec in = input(), out;
  for (auto _ : stateA) {
    m.map(in, out);
    benchmark::DoNotOptimize(out.arrPtrE);
  }
  stateA.SetItemsProcessed(stateA.iterations() * kHeight * stateA.range(0));
}
BENCHMARK(BM_SparseMatMap)->Arg(64)->Arg(256)->Arg(1024);

void BM_DenseFloatMatMap(benchmark::State& stateA) {
  ets_init();
  ets_FloatMat m = banded(static_cast<int32>(stateA.range(0)));
  ets_FloatVec in = input(), out;
  for (auto _ : stateA) {
    m.map(in, out);
    benchmark::DoNotOptimize(out.arrPtrE);
  }
  stateA.SetItemsProcessed(stateA.iterations() * kHeight * stateA.range(0));
}
BENCHMARK(BM_DenseFloatMatMap)->Arg(64)->Arg(256)->Arg(1024);

void BM_EigenSparseRowMajorMap(benchmark::State& stateA) {
  ets_init();
  ets_FloatMat d = banded(static_cast<int32>(stateA.range(0)));
  std::vector<Eigen::Triplet<float>> entries;
  for (int32 i = 0; i < kHeight; ++i) {
    for (int32 j = 0; j < kWidth; ++j) {
      if (d[i][j] != 0) entries.emplace_back(i, j, d[i][j]);
    }
  }
  Eigen::SparseMatrix<float, Eigen::RowMajor> m(kHeight, kWidth);
  m.setFromTriplets(entries.begin(), entries.end());
  ets_FloatVec v = input();
  Eigen::VectorXf in = Eigen::Map<Eigen::VectorXf>(v.arrPtrE, kWidth);
  Eigen::VectorXf out(kHeight);
  for (auto _ : stateA) {
    out.noalias() = m * in;
    benchmark::DoNotOptimize(out.data());
  }
  stateA.SetItemsProcessed(stateA.iterations() * kHeight * stateA.range(0));
}
BENCHMARK(BM_EigenSparseRowMajorMap)->Arg(64)->Arg(256)->Arg(1024);

}  // namespace
