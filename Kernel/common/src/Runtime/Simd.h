#ifndef KERNEL_COMMON_SRC_RUNTIME_SIMD_H_
#define KERNEL_COMMON_SRC_RUNTIME_SIMD_H_

// Run-time choice of the kernel's vector paths. The kernel is built for
// baseline x86-64; wider paths are compiled with per-function target
// attributes and taken only when the CPU reports the instructions, so the
// library runs on any x86-64 CPU. Every path gives the same bytes as the
// portable one.
enum ert_SimdLevel {
  ert_SIMD_PORTABLE = 0,
  ert_SIMD_SSE2 = 1,
  ert_SIMD_AVX2 = 2,  // with SSSE3 and SSE4.1, which every AVX2 CPU has
};

// The widest level this CPU runs (AVX2 needs the OS to save YMM state).
ert_SimdLevel ert_cpuSimdLevel();

// The level the kernel uses now: the CPU's, lowered by ert_simdLimit.
ert_SimdLevel ert_simdLevel();

// Caps the level process-wide (tests and benchmarks of the narrower paths
// on a wide CPU); a cap above the CPU's level leaves the CPU's.
void ert_simdLimit(ert_SimdLevel limitA);

// Sets a cap for its lifetime and restores the previous one.
class ert_ScopedSimdLevel {
 public:
  explicit ert_ScopedSimdLevel(ert_SimdLevel limitA);
  ~ert_ScopedSimdLevel();
  ert_ScopedSimdLevel(const ert_ScopedSimdLevel&) = delete;
  ert_ScopedSimdLevel& operator=(const ert_ScopedSimdLevel&) = delete;

 private:
  int previousE;
};

// Function attribute of the AVX2 paths (empty off x86-64, where none exist).
#if defined(__x86_64__) && defined(__GNUC__)
#define ERT_HAS_AVX2_PATHS 1
#define ERT_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define ERT_HAS_AVX2_PATHS 0
#define ERT_TARGET_AVX2
#endif

#endif  // KERNEL_COMMON_SRC_RUNTIME_SIMD_H_
