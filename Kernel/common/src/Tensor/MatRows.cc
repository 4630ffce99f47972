/*
 * Supplies the row loops of the elimination for float and double at several vector widths and
 * picks one set at run time. MatRows.inc is included once per level, each time inside another
 * namespace and with its own target attribute. The small operation structs here give it the
 * register type, the lane count and the primitive operations. ets_matRowKernels caps the wanted
 * level at what the CPU has and returns a reference to that level's table. All levels must agree
 * on how they treat not-a-number, so operand order matters in max and above.
 */
#include "Kernel/common/src/Tensor/MatRows.h"

#include <cmath>

#if defined(__x86_64__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace ets_mat_rows_portable {

// The one-lane form, built on every platform. Its operations show in plain C++ what the vector
// structs do per lane.
template <class T>
struct ScalarOps {
  typedef T S;
  typedef T R;
  static const int32 kLanes = 1;
  static R load(const S* pA) { return *pA; }
  static void store(S* pA, R xA) { *pA = xA; }
  static R set1(S xA) { return xA; }
  static R zero() { return 0; }
  static R mul(R aA, R bA) { return aA * bA; }
  static R sub(R aA, R bA) { return aA - bA; }
  static R abs(R xA) { return std::fabs(xA); }
  // A not-a-number xA compares false and leaves accA in place: max(NaN, 3) is 3. The running
  // maximum therefore has to be the second argument.
  static R max(R xA, R accA) { return xA > accA ? xA : accA; }
  static S hmax(R xA) { return xA; }
  static bool above(R xA, S sA) { return xA > sA; }
  // The count is ignored, since a single lane has no part to cut off.
  static R keep(R xA, int32) { return xA; }
};

}  // namespace ets_mat_rows_portable

#define ETS_MAT_ROWS_NS ets_mat_rows_portable
#define ETS_MAT_ROWS_TARGET
#include "Kernel/common/src/Tensor/MatRows.inc"
#undef ETS_MAT_ROWS_NS
#undef ETS_MAT_ROWS_TARGET

#if defined(__x86_64__)

namespace ets_mat_rows_sse2 {

// Lane masks: a register loaded from kMask32 + 8 - n (kMask64 + 4 - n)
// keeps the first n floats (doubles).
alignas(64) const int32 kMask32[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                       0,  0,  0,  0,  0,  0,  0,  0};
// With four lanes and n = 3 the load starts at index 1 and reads -1, -1, -1, 0. With two lanes and
// n = 1 it starts at index 3 and reads -1, 0.
alignas(64) const int64 kMask64[8] = {-1, -1, -1, -1, 0, 0, 0, 0};

struct FloatOps {
  typedef float S;
  typedef __m128 R;
  static const int32 kLanes = 4;
  // The unaligned forms accept any element address, so a row need not start on a register
  // boundary.
  static R load(const S* pA) { return _mm_loadu_ps(pA); }
  static void store(S* pA, R xA) { _mm_storeu_ps(pA, xA); }
  static R set1(S xA) { return _mm_set1_ps(xA); }
  static R zero() { return _mm_setzero_ps(); }
  static R mul(R aA, R bA) { return _mm_mul_ps(aA, bA); }
  static R sub(R aA, R bA) { return _mm_sub_ps(aA, bA); }
  // Clearing the sign bit gives the magnitude, turns -0 into 0 and leaves a not-a-number as it is.
  static R abs(R xA) { return _mm_and_ps(xA, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))); }
  // maxps gives its second operand when either is not a number.
  static R max(R xA, R accA) { return _mm_max_ps(xA, accA); }
  // Folds the upper pair onto the lower, then lane 1 onto lane 0. For {1, 7, 3, 5} the first step
  // leaves 3 and 7 in the low lanes, the second gives 7.
  static S hmax(R xA) {
    R m = _mm_max_ps(xA, _mm_movehl_ps(xA, xA));
    m = _mm_max_ps(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
  }
  // True if at least one lane exceeds sA; a not-a-number lane compares false.
  static bool above(R xA, S sA) { return _mm_movemask_ps(_mm_cmpgt_ps(xA, _mm_set1_ps(sA))) != 0; }
  // Lanes from nA on become +0. For this width nA may run from 0 to 4.
  static R keep(R xA, int32 nA) {
    return _mm_and_ps(xA, _mm_loadu_ps(reinterpret_cast<const float*>(kMask32 + 8 - nA)));
  }
};

struct DoubleOps {
  typedef double S;
  typedef __m128d R;
  static const int32 kLanes = 2;
  static R load(const S* pA) { return _mm_loadu_pd(pA); }
  static void store(S* pA, R xA) { _mm_storeu_pd(pA, xA); }
  static R set1(S xA) { return _mm_set1_pd(xA); }
  static R zero() { return _mm_setzero_pd(); }
  static R mul(R aA, R bA) { return _mm_mul_pd(aA, bA); }
  static R sub(R aA, R bA) { return _mm_sub_pd(aA, bA); }
  static R abs(R xA) {
    return _mm_and_pd(xA, _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL)));
  }
  // The operand order matters as in the float form: the accumulator comes second so that it
  // survives a not-a-number.
  static R max(R xA, R accA) { return _mm_max_pd(xA, accA); }
  static S hmax(R xA) { return _mm_cvtsd_f64(_mm_max_pd(xA, _mm_unpackhi_pd(xA, xA))); }
  static bool above(R xA, S sA) { return _mm_movemask_pd(_mm_cmpgt_pd(xA, _mm_set1_pd(sA))) != 0; }
  static R keep(R xA, int32 nA) {
    return _mm_and_pd(xA, _mm_loadu_pd(reinterpret_cast<const double*>(kMask64 + 4 - nA)));
  }
};

}  // namespace ets_mat_rows_sse2

// The target stays empty because SSE2 belongs to the x86-64 baseline.
#define ETS_MAT_ROWS_NS ets_mat_rows_sse2
#define ETS_MAT_ROWS_TARGET
#include "Kernel/common/src/Tensor/MatRows.inc"
#undef ETS_MAT_ROWS_NS
#undef ETS_MAT_ROWS_TARGET

#if ERT_HAS_AVX2_PATHS

namespace ets_mat_rows_avx2 {

struct FloatOps {
  typedef float S;
  typedef __m256 R;
  static const int32 kLanes = 8;
  // The eight-lane load covers mask entries 8 - nA to 15 - nA, so nA from 0 to 8 stays inside the
  // 16 entries.
  ERT_TARGET_AVX2 static R keep(R xA, int32 nA) {
    using ets_mat_rows_sse2::kMask32;
    return _mm256_and_ps(xA, _mm256_loadu_ps(reinterpret_cast<const float*>(kMask32 + 8 - nA)));
  }
  ERT_TARGET_AVX2 static bool above(R xA, S sA) {
    // The ordered comparison is false for a not-a-number, which matches the SSE2 and one-lane
    // forms.
    return _mm256_movemask_ps(_mm256_cmp_ps(xA, _mm256_set1_ps(sA), _CMP_GT_OQ)) != 0;
  }
  ERT_TARGET_AVX2 static R load(const S* pA) { return _mm256_loadu_ps(pA); }
  ERT_TARGET_AVX2 static void store(S* pA, R xA) { _mm256_storeu_ps(pA, xA); }
  ERT_TARGET_AVX2 static R set1(S xA) { return _mm256_set1_ps(xA); }
  ERT_TARGET_AVX2 static R zero() { return _mm256_setzero_ps(); }
  ERT_TARGET_AVX2 static R mul(R aA, R bA) { return _mm256_mul_ps(aA, bA); }
  ERT_TARGET_AVX2 static R sub(R aA, R bA) { return _mm256_sub_ps(aA, bA); }
  ERT_TARGET_AVX2 static R abs(R xA) {
    return _mm256_and_ps(xA, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
  }
  ERT_TARGET_AVX2 static R max(R xA, R accA) { return _mm256_max_ps(xA, accA); }
  // Folds the upper 128 bits onto the lower, then goes on as the four-lane version does.
  ERT_TARGET_AVX2 static S hmax(R xA) {
    __m128 m = _mm_max_ps(_mm256_castps256_ps128(xA), _mm256_extractf128_ps(xA, 1));
    m = _mm_max_ps(m, _mm_movehl_ps(m, m));
    m = _mm_max_ps(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
  }
};

struct DoubleOps {
  typedef double S;
  typedef __m256d R;
  static const int32 kLanes = 4;
  ERT_TARGET_AVX2 static R keep(R xA, int32 nA) {
    using ets_mat_rows_sse2::kMask64;
    return _mm256_and_pd(xA, _mm256_loadu_pd(reinterpret_cast<const double*>(kMask64 + 4 - nA)));
  }
  ERT_TARGET_AVX2 static bool above(R xA, S sA) {
    return _mm256_movemask_pd(_mm256_cmp_pd(xA, _mm256_set1_pd(sA), _CMP_GT_OQ)) != 0;
  }
  ERT_TARGET_AVX2 static R load(const S* pA) { return _mm256_loadu_pd(pA); }
  ERT_TARGET_AVX2 static void store(S* pA, R xA) { _mm256_storeu_pd(pA, xA); }
  ERT_TARGET_AVX2 static R set1(S xA) { return _mm256_set1_pd(xA); }
  ERT_TARGET_AVX2 static R zero() { return _mm256_setzero_pd(); }
  ERT_TARGET_AVX2 static R mul(R aA, R bA) { return _mm256_mul_pd(aA, bA); }
  ERT_TARGET_AVX2 static R sub(R aA, R bA) { return _mm256_sub_pd(aA, bA); }
  ERT_TARGET_AVX2 static R abs(R xA) {
    return _mm256_and_pd(
        xA, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL)));
  }
  ERT_TARGET_AVX2 static R max(R xA, R accA) { return _mm256_max_pd(xA, accA); }
  ERT_TARGET_AVX2 static S hmax(R xA) {
    __m128d m = _mm_max_pd(_mm256_castpd256_pd128(xA), _mm256_extractf128_pd(xA, 1));
    return _mm_cvtsd_f64(_mm_max_pd(m, _mm_unpackhi_pd(m, m)));
  }
};

}  // namespace ets_mat_rows_avx2

#define ETS_MAT_ROWS_NS ets_mat_rows_avx2
#define ETS_MAT_ROWS_TARGET ERT_TARGET_AVX2
#include "Kernel/common/src/Tensor/MatRows.inc"
#undef ETS_MAT_ROWS_NS
#undef ETS_MAT_ROWS_TARGET

#endif  // ERT_HAS_AVX2_PATHS
#endif  // __x86_64__

namespace {

// Declared without a body, so an element type other than float or double fails to compile on the
// vector paths.
template <class S>
struct LevelOps;
#if defined(__x86_64__)
template <>
struct LevelOps<float> {
  typedef ets_mat_rows_sse2::FloatOps Sse2;
#if ERT_HAS_AVX2_PATHS
  typedef ets_mat_rows_avx2::FloatOps Avx2;
#endif
};
template <>
struct LevelOps<double> {
  typedef ets_mat_rows_sse2::DoubleOps Sse2;
#if ERT_HAS_AVX2_PATHS
  typedef ets_mat_rows_avx2::DoubleOps Avx2;
#endif
};
#endif

}  // namespace

template <class S>
const ets_MatRowKernels<S>& ets_matRowKernels(ert_SimdLevel levelA) {
  // Without this cap a caller could get loops whose instructions the CPU cannot execute.
  const ert_SimdLevel level =
      levelA < ert_cpuSimdLevel() ? levelA : ert_cpuSimdLevel();
#if defined(__x86_64__)
#if ERT_HAS_AVX2_PATHS
  // The widest level is tested first. Where the AVX2 paths are not built, an AVX2 request falls
  // through to the SSE2 table.
  if (level >= ert_SIMD_AVX2) {
    return ets_mat_rows_avx2::kernels<typename LevelOps<S>::Avx2>();
  }
#endif
  if (level >= ert_SIMD_SSE2) {
    return ets_mat_rows_sse2::kernels<typename LevelOps<S>::Sse2>();
  }
#endif
  (void)level;
  return ets_mat_rows_portable::kernels<ets_mat_rows_portable::ScalarOps<S>>();
}

template <class S>
const ets_MatRowKernels<S>& ets_matRowKernels() {
  // The level is read at each call, while a reference obtained earlier stays with its own table.
  return ets_matRowKernels<S>(ert_simdLevel());
}

// The template bodies live in this source file, so other files can link just the element types
// instantiated here.
template const ets_MatRowKernels<float>& ets_matRowKernels<float>(ert_SimdLevel);
template const ets_MatRowKernels<double>& ets_matRowKernels<double>(ert_SimdLevel);
template const ets_MatRowKernels<float>& ets_matRowKernels<float>();
template const ets_MatRowKernels<double>& ets_matRowKernels<double>();
