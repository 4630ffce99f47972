// Compact-vector dot products on 1024 elements, beside the float dot product
// of the same vectors (the dense form the compact one replaces), and a
// 256 x 1024 compact matrix mapping a vector beside the float matrix.
#include <random>

#include "Kernel/common/src/Basic/Math.h"
#include "Kernel/common/src/Tensor/CompactMat.h"
#include "Kernel/common/src/Tensor/CompactVec.h"
#include "benchmark/benchmark.h"

namespace {

const int32 kCount = 1024;

ets_FloatVec randomVec(uint32 seedA) {
  std::mt19937 gen(seedA);
  ets_FloatVec v;
  v.size(kCount, false);
  for (int32 i = 0; i < kCount; ++i) {
    v[i] = static_cast<float>(static_cast<int32>(gen() % 20001) - 10000) / 10000.0f;
  }
  return v;
}

// The code dot product of two compact vectors of the given widths.
void BM_CodeDotProduct(benchmark::State& stateA) {
  ets_init();
  ets_CompactVec a(randomVec(1), static_cast<int32>(stateA.range(0)));
  ets_CompactVec b(randomVec(2), static_cast<int32>(stateA.range(1)));
  for (auto _ : stateA) benchmark::DoNotOptimize(a * b);
  stateA.SetItemsProcessed(stateA.iterations() * kCount);
}
BENCHMARK(BM_CodeDotProduct)->Args({8, 8})->Args({4, 4})->Args({16, 16})->Args({5, 8});

// A compact vector against a float array.
void BM_DotPrd(benchmark::State& stateA) {
  ets_init();
  ets_CompactVec a(randomVec(1), static_cast<int32>(stateA.range(0)));
  ets_FloatVec x = randomVec(3);
  for (auto _ : stateA) benchmark::DoNotOptimize(a.dotPrd(x.arrPtrE));
  stateA.SetItemsProcessed(stateA.iterations() * kCount);
}
BENCHMARK(BM_DotPrd)->Arg(8)->Arg(4)->Arg(16)->Arg(5);

// The dense float dot product of the kernel on the same data.
void BM_FloatDotProduct(benchmark::State& stateA) {
  ets_FloatVec a = randomVec(1);
  ets_FloatVec x = randomVec(3);
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(ebs_dotProduct_uSSE(a.arrPtrE, x.arrPtrE, kCount));
  }
  stateA.SetItemsProcessed(stateA.iterations() * kCount);
}
BENCHMARK(BM_FloatDotProduct);

ets_FloatMat randomMat(int32 heightA) {
  ets_FloatMat m;
  m.size(kCount, heightA);
  for (int32 i = 0; i < heightA; ++i) m.row(i, randomVec(100 + i));
  return m;
}

void BM_CompactMatMap(benchmark::State& stateA) {
  ets_init();
  ets_CompactMat m(randomMat(256), static_cast<int32>(stateA.range(0)));
  ets_FloatVec x = randomVec(3);
  ets_FloatVec y;
  for (auto _ : stateA) {
    m.map(x, y);
    benchmark::DoNotOptimize(y.arrPtrE);
  }
}
BENCHMARK(BM_CompactMatMap)->Arg(8)->Arg(4);

void BM_FloatMatMap(benchmark::State& stateA) {
  ets_init();
  ets_FloatMat m = randomMat(256);
  ets_FloatVec x = randomVec(3);
  ets_FloatVec y;
  for (auto _ : stateA) {
    m.map(x, y);
    benchmark::DoNotOptimize(y.arrPtrE);
  }
}
BENCHMARK(BM_FloatMatMap);

}  // namespace
