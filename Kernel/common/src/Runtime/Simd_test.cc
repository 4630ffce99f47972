#include "Kernel/common/src/Runtime/Simd.h"

#include "gtest/gtest.h"

namespace {

// A cap lowers the level for its scope only, nests, and never raises it
// above what the CPU runs.
TEST(SimdTest, CapsNestAndRestore) {
  const ert_SimdLevel cpu = ert_cpuSimdLevel();
  EXPECT_EQ(ert_simdLevel(), cpu);
  {
    ert_ScopedSimdLevel portable(ert_SIMD_PORTABLE);
    EXPECT_EQ(ert_simdLevel(), ert_SIMD_PORTABLE);
    {
      ert_ScopedSimdLevel wide(ert_SIMD_AVX2);
      EXPECT_EQ(ert_simdLevel(), cpu);
    }
    EXPECT_EQ(ert_simdLevel(), ert_SIMD_PORTABLE);
  }
  EXPECT_EQ(ert_simdLevel(), cpu);
#if defined(__x86_64__)
  EXPECT_GE(cpu, ert_SIMD_SSE2);  // every x86-64 CPU has SSE2
#endif
}

}  // namespace
