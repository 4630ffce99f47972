/*
 * Picks the vector level as the smaller of what the CPU supports and a process-wide cap. Detection
 * runs once and is cached, while the cap is read on each query, so changing it takes effect at
 * once.
 */
#include "Kernel/common/src/Runtime/Simd.h"

#include <algorithm>
#include <atomic>

namespace {

ert_SimdLevel detectCpu() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return ert_SIMD_AVX2;
  return ert_SIMD_SSE2;
#else
  return ert_SIMD_PORTABLE;
#endif
}

// Starts at the highest level, which means no cap.
std::atomic<int>& limit() {
  static std::atomic<int> value{ert_SIMD_AVX2};
  return value;
}

}  // namespace

ert_SimdLevel ert_cpuSimdLevel() {
  static const ert_SimdLevel level = detectCpu();
  return level;
}

ert_SimdLevel ert_simdLevel() {
  return static_cast<ert_SimdLevel>(std::min<int>(
      ert_cpuSimdLevel(), limit().load(std::memory_order_relaxed)));
}

void ert_simdLimit(ert_SimdLevel limitA) {
  limit().store(limitA, std::memory_order_relaxed);
}

ert_ScopedSimdLevel::ert_ScopedSimdLevel(ert_SimdLevel limitA)
    : previousE(limit().load(std::memory_order_relaxed)) {
  ert_simdLimit(limitA);
}

ert_ScopedSimdLevel::~ert_ScopedSimdLevel() {
  ert_simdLimit(static_cast<ert_SimdLevel>(previousE));
}
