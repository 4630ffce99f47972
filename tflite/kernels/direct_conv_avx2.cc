// QuantizedDirectConv's loops at the AVX2 level: every function here is
// compiled for that target, and none runs unless the CPU reports AVX2.
#include "tflite/kernels/direct_conv_loops.h"

#if defined(__x86_64__)
#include <immintrin.h>
// Clang ignores the GCC pragma; it takes the target as an attribute.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#endif

namespace tflite::ops::builtin::direct_conv_internal {
namespace avx2 {
namespace {

using V = __m256i;
constexpr int kChunkVecs = 1;
inline V VZero() { return _mm256_setzero_si256(); }
inline V VLoad(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline V VLoadHalves(const void* a, const void* b) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(a))),
      _mm_loadu_si128(static_cast<const __m128i*>(b)), 1);
}
inline V VWeight(const int32_t* w, int c) { return _mm256_set1_epi32(w[c]); }
inline V VMadd(V a, V b) { return _mm256_madd_epi16(a, b); }
inline V VAdd(V a, V b) { return _mm256_add_epi32(a, b); }
inline V VDot(V acc, V x, V w) { return VAdd(acc, VMadd(x, w)); }
constexpr int MostRows(int out_c) { return PairBlockRows(out_c); }
constexpr int MostPositions(int out_c) { return WideRowPositions(out_c); }
inline void VStore(int32_t* p, V v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
inline int32_t VSum(V v) {
  __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4e));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xb1));
  return _mm_cvtsi128_si32(s);
}
inline void VCodes(V v, const VectorQuant& q, uint8_t* codes) { LowBytes8(Requantize8(v, q), codes); }
inline void VWiden(const uint8_t* p, V* x) {
  x[0] = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

}  // namespace
}  // namespace avx2

#define DIRECT_CONV_NAMESPACE avx2
#include "tflite/kernels/direct_conv_simd.inc"
}  // namespace tflite::ops::builtin::direct_conv_internal

#if defined(__clang__)
#pragma clang attribute pop
#endif
#endif
