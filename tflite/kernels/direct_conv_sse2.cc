// QuantizedDirectConv's loops at the SSE2 level, which every x86-64 CPU
// runs.
#include "tflite/kernels/direct_conv_loops.h"

#if defined(__x86_64__)
#include <emmintrin.h>

namespace tflite::ops::builtin::direct_conv_internal {
namespace sse2 {
namespace {

using V = __m128i;
constexpr int kChunkVecs = 2;
inline V VZero() { return _mm_setzero_si128(); }
inline V VLoad(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline V VLoadHalves(const void* a, const void* b) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(static_cast<const __m128i*>(a)),
                            _mm_loadl_epi64(static_cast<const __m128i*>(b)));
}
// SSE2 has no broadcast from memory: one load of the four words from c's
// group of four, shared by their channels, and a shuffle each.
inline V VWeight(const int32_t* w, int c) {
  const V four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + (c & ~3)));
  switch (c & 3) {
    case 0: return _mm_shuffle_epi32(four, 0x00);
    case 1: return _mm_shuffle_epi32(four, 0x55);
    case 2: return _mm_shuffle_epi32(four, 0xAA);
    default: return _mm_shuffle_epi32(four, 0xFF);
  }
}
inline V VMadd(V a, V b) { return _mm_madd_epi16(a, b); }
inline V VAdd(V a, V b) { return _mm_add_epi32(a, b); }
inline V VDot(V acc, V x, V w) { return VAdd(acc, VMadd(x, w)); }
constexpr int MostRows(int out_c) { return PairBlockRows(out_c); }
constexpr int MostPositions(int out_c) { return WideRowPositions(out_c); }
inline void VStore(int32_t* p, V v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
inline int32_t VSum(V s) {
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4e));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xb1));
  return _mm_cvtsi128_si32(s);
}
inline void VCodes(V v, const VectorQuant& q, uint8_t* codes) { LowBytes4(Requantize4(v, q), codes); }
inline void VWiden(const uint8_t* p, V* x) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  x[0] = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
  x[1] = _mm_unpackhi_epi8(bytes, _mm_setzero_si128());
}

}  // namespace
}  // namespace sse2

#define DIRECT_CONV_NAMESPACE sse2
#include "tflite/kernels/direct_conv_simd.inc"
}  // namespace tflite::ops::builtin::direct_conv_internal
#endif
