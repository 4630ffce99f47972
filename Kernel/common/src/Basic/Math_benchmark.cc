/*
 * Times dot products over 4096 elements, in float and in int16, each through a library routine and
 * through a plain reference: a loop written here for float, ebs_dotProduct_stdc for int16. The
 * vectors are built before the timed loop, so only the arithmetic is measured.
 */
#include <vector>

#include "Kernel/common/src/Basic/Math.h"
#include "benchmark/benchmark.h"

namespace {

const int kCount = 4096;

void BM_FloatDotProductVector(benchmark::State& stateA) {
  std::vector<float> a(kCount, 0.5f), b(kCount, 1.5f);
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(ebs_dotProduct_uSSE(a.data(), b.data(), kCount));
  }
}
BENCHMARK(BM_FloatDotProductVector);

void BM_FloatDotProductPlainLoop(benchmark::State& stateA) {
  std::vector<float> a(kCount, 0.5f), b(kCount, 1.5f);
  for (auto _ : stateA) {
    float s = 0;
    for (int i = 0; i < kCount; ++i) s += a[i] * b[i];
    // Marks the sum as used; without this the compiler could drop the whole loop.
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_FloatDotProductPlainLoop);

void BM_Int16DotProductVector(benchmark::State& stateA) {
  std::vector<int16> a(kCount, 300), b(kCount, -7);
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(ebs_dotProduct_uSSE2(a.data(), b.data(), kCount));
  }
}
BENCHMARK(BM_Int16DotProductVector);

void BM_Int16DotProductPlainLoop(benchmark::State& stateA) {
  std::vector<int16> a(kCount, 300), b(kCount, -7);
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(ebs_dotProduct_stdc(a.data(), b.data(), kCount));
  }
}
BENCHMARK(BM_Int16DotProductPlainLoop);

}  // namespace
