// QuantizedDirectConv's loops at the AVX-512 VNNI level: the loop across
// positions built from the same source as the SSE2 and AVX2 ones, and the
// loop along the filter's rows. Every function here is compiled for that
// target, and none runs unless the CPU reports AVX-512 VNNI.
#include "tflite/kernels/direct_conv_loops.h"

#if defined(__x86_64__)
#include <immintrin.h>
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl,avx512vnni"))), \
                             apply_to = function)
#else
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vnni")
#endif

namespace tflite::ops::builtin::direct_conv_internal {
namespace vnni {
namespace {

using V = __m512i;
inline V VZero() { return _mm512_setzero_si512(); }
inline V VLoad(const void* p) { return _mm512_loadu_si512(p); }
// Two masked loads (GCC's 256-bit insertions warn of an undefined
// operand): the upper half from 32 bytes before b, only its upper lanes
// enabled.
inline V VLoadHalves(const void* a, const void* b) {
  const V low = _mm512_maskz_loadu_epi32(0x00FF, a);
  return _mm512_mask_loadu_epi32(
      low, 0xFF00, reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(b) - 32));
}
inline V VWeight(const int32_t* w, int c) { return _mm512_set1_epi32(w[c]); }
// Four byte products (unsigned input, signed weight) per lane, exact in
// int32 (vpdpbusd does not saturate).
inline V VDot(V acc, V x, V w) { return _mm512_dpbusd_epi32(acc, x, w); }
inline void VStore(int32_t* p, V v) { _mm512_store_si512(p, v); }
inline int32_t VSum(V v) {
  alignas(64) int32_t lanes[16];
  _mm512_store_si512(lanes, v);
  int32_t sum = 0;
  for (int32_t x : lanes) sum += x;
  return sum;
}
// The AVX2 requantisation on each half (through memory: GCC's 512-bit
// extractions warn of an undefined operand).
inline void VCodes(V v, const VectorQuant& q, uint8_t* codes) {
  alignas(64) int32_t lanes[16];
  _mm512_store_si512(lanes, v);
  LowBytes8(Requantize8(_mm256_load_si256(reinterpret_cast<const __m256i*>(lanes)), q), codes);
  LowBytes8(Requantize8(_mm256_load_si256(reinterpret_cast<const __m256i*>(lanes + 8)), q),
            codes + 8);
}
constexpr int MostPositions(int out_c) { return RowPositions(out_c); }
// Rows per block: kRows x kOut accumulators, kRows inputs and a weight in
// the 32 vector registers.
constexpr int MostRows(int out_c) { return out_c <= 6 ? 4 : 3; }

// Along the filter's rows: kP output positions (numbered row by row from
// `first`) and kC channels, one accumulator each, summed at the end.
template <int kC, int kP>
void RowBlock(const RowLoop& l, int first) {
  const DirectConvShape& s = *l.s;
  const uint8_t* base[kP];
#pragma GCC unroll 8
  for (int p = 0; p < kP; ++p) {
    const int oy = (first + p) / s.out_w, ox = (first + p) % s.out_w;
    base[p] = l.in + static_cast<size_t>(oy) * s.stride_h * s.in_w +
              static_cast<size_t>(ox) * s.stride_w;
  }
  V acc[kP][kC];
#pragma GCC unroll 8
  for (int p = 0; p < kP; ++p) {
#pragma GCC unroll 4
    for (int c = 0; c < kC; ++c) acc[p][c] = VZero();
  }
  const int8_t* w = l.weights;
  const RowPiece* piece = l.pieces;
  // Pieces of one row: one load (masked: nothing past the filter's row is
  // read).
  for (int j = 0; j < l.whole; ++j, ++piece, w += 64 * kC) {
    const __mmask64 mask = piece->low_mask;
    const int64_t off = piece->low;
    V wv[kC];
#pragma GCC unroll 4
    for (int c = 0; c < kC; ++c) wv[c] = VLoad(w + 64 * c);
#pragma GCC unroll 8
    for (int p = 0; p < kP; ++p) {
      const V x = _mm512_maskz_loadu_epi8(mask, base[p] + off);
#pragma GCC unroll 4
      for (int c = 0; c < kC; ++c) acc[p][c] = VDot(acc[p][c], x, wv[c]);
    }
  }
  // Two halves from two rows: the high one is loaded from 32 bytes before
  // its columns, with only the upper 32 bytes enabled.
  for (int j = 0; j < l.split; ++j, ++piece, w += 64 * kC) {
    const __mmask64 low_mask = piece->low_mask, high_mask = piece->high_mask;
    const int64_t low = piece->low, high = piece->high;
    V wv[kC];
#pragma GCC unroll 4
    for (int c = 0; c < kC; ++c) wv[c] = VLoad(w + 64 * c);
#pragma GCC unroll 8
    for (int p = 0; p < kP; ++p) {
      V x = _mm512_maskz_loadu_epi8(low_mask, base[p] + low);
      x = _mm512_mask_loadu_epi8(
          x, high_mask,
          reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base[p] + high) - 32));
#pragma GCC unroll 4
      for (int c = 0; c < kC; ++c) acc[p][c] = VDot(acc[p][c], x, wv[c]);
    }
  }
  // Unrolled like the loops above, so that every accumulator index is a
  // constant and the accumulators live in registers, never on the stack.
#pragma GCC unroll 8
  for (int p = 0; p < kP; ++p) {
#pragma GCC unroll 4
    for (int c = 0; c < kC; ++c) StoreOne(l, c, first + p, VSum(acc[p][c]));
  }
}

}  // namespace

}  // namespace vnni

#define DIRECT_CONV_NAMESPACE vnni
#define DIRECT_CONV_OWN_ROW_BLOCK
#include "tflite/kernels/direct_conv_simd.inc"
#undef DIRECT_CONV_OWN_ROW_BLOCK
}  // namespace tflite::ops::builtin::direct_conv_internal

#if defined(__clang__)
#pragma clang attribute pop
#endif
#endif
