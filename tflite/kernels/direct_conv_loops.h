// The loops of QuantizedDirectConv, shared by its instruction-set variants
// (direct_conv.cc, and the SSE2, AVX2 and AVX-512 VNNI files built from
// direct_conv_simd.inc): what one run needs, and the exact requantisation
// of its int32 sums.
#ifndef TFLITE_KERNELS_DIRECT_CONV_LOOPS_H_
#define TFLITE_KERNELS_DIRECT_CONV_LOOPS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "tflite/kernels/direct_conv.h"
#include "tflite/kernels/kernel_util.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tflite {
namespace ops {
namespace builtin {
namespace direct_conv_internal {

// Where a run's sums go, per channel: constants and requantisation, the
// output's zero point and clamp, and the channel's first output byte with
// the bytes between neighbouring positions (out_c for one output tensor;
// fused sibling convolutions write each channel into its own tensor).
struct Outputs {
  const int64_t* constant;
  const int32_t* multiplier;
  const int* shift;
  const int32_t* out_zp;
  const int32_t* act_min;
  const int32_t* act_max;
  uint8_t* const* out;
  const int* stride;
  const VectorQuant* vector_quant;
};

// Across output positions: the packed input rows and weights of one run.
struct Loop {
  const DirectConvShape* s;
  int groups, length;
  // The (row group, kx) steps with a nonzero weight for some channel, as
  // offsets (in packed words) from a block's first word, and their weight
  // words [step][channel]: what the filter leaves at zero (pattern filters
  // often do, around a disc or between a disc and a ring) is never loaded.
  int steps;
  const int64_t* step_offsets;
  const int32_t* step_weights;
  // The steps are ordered by their first channel with a nonzero weight:
  // those of first channel c are [starts[c], starts[c + 1]) and run
  // channels c on only.
  const int* starts;
  const uint32_t* packed;
  Outputs o;
};

// Along the filter's rows: output positions numbered row by row, read
// straight from the input.
struct RowLoop {
  const DirectConvShape* s;
  // AVX-512: 64-byte pieces of the filter's rows and their int8 weights
  // [piece][channel][64], zero outside the filter.
  int whole, split;
  const int8_t* weights;
  const RowPiece* pieces;
  // SSE2 and AVX2: chunks of 16 columns of the filter's rows at `offsets`
  // from a window's first byte (a row's last chunk ends at the row's end,
  // overlapping the one before, its weights zero there), those with a
  // nonzero weight, int16 weights [chunk][channel][16].
  int chunks;
  const int64_t* chunk_offsets;
  const int16_t* wide_weights;
  const int* chunk_starts;  // by first channel, as Loop::starts
  // The chunks this pass runs, [chunk_begin, chunk_end): a tile whose
  // weights stay in the first-level cache while every position block
  // takes them. Blocks of a pass that does not end the chunks leave their
  // accumulators in `partial` ([position][channel][lanes], aligned to the
  // vector), where the next pass takes them up.
  int chunk_begin, chunk_end;
  int32_t* partial;
  // Each position's window: its first byte's offset in the input.
  const int64_t* windows;
  const uint8_t* in;
  Outputs o;
};

using LoopFn = void (*)(const Loop&);
using RowBlockFn = void (*)(const RowLoop&, int first);

// The requantisation of the portable convolution loop, from a sum of
// products of the weights' and the input's codes.
__attribute__((always_inline)) inline uint8_t RequantizeSum(int32_t sum, int64_t constant,
                                                            const Requantizer& requantize,
                                                            int64_t out_zp, int64_t act_min,
                                                            int64_t act_max) {
  const int64_t total = std::max<int64_t>(
      std::numeric_limits<int32_t>::min(),
      std::min<int64_t>(std::numeric_limits<int32_t>::max(), sum + constant));
  const int64_t q = static_cast<int64_t>(requantize(static_cast<int32_t>(total))) + out_zp;
  return static_cast<uint8_t>(std::max(act_min, std::min(act_max, q)));
}

// Stores the first n of kLanes output codes of channel c, row oy, from
// position ox0 on.
template <int kLanes>
__attribute__((always_inline)) inline void StoreCodes(const Loop& l, int c, int oy, int ox0, int n,
                                                      const uint8_t* codes) {
  const size_t stride = static_cast<size_t>(l.o.stride[c]);
  uint8_t* o = l.o.out[c] + (static_cast<size_t>(oy) * l.s->out_w + ox0) * stride;
  if (stride == 1 && n == kLanes) {
    std::memcpy(o, codes, kLanes);
    return;
  }
  for (int j = 0; j < n; ++j) o[j * stride] = codes[j];
}

// Requantises the sums of kLanes lanes of channel c and stores the first
// n into the output, one lane at a time (for channels whose sums may
// leave int32; see VectorQuant).
template <int kLanes>
__attribute__((always_inline)) inline void Store(const Loop& l, int c, int oy, int ox0, int n,
                                                 const int32_t* sums) {
  const Outputs& d = l.o;
  const Requantizer requantize(d.multiplier[c], d.shift[c]);
  const int64_t out_zp = d.out_zp[c], act_min = d.act_min[c], act_max = d.act_max[c];
  uint8_t codes[kLanes];
  for (int j = 0; j < kLanes; ++j) {
    codes[j] = RequantizeSum(sums[j], d.constant[c], requantize, out_zp, act_min, act_max);
  }
  StoreCodes<kLanes>(l, c, oy, ox0, n, codes);
}

#if defined(__x86_64__)
// The vector form of RequantizeSum for a channel with q.vector set: the
// sum plus the constant is exact in int32, then Requantizer's steps
// (RequantizeAvx2). The result is clamped to +-2^30 before the output zero
// point is added, which changes nothing where that and the clamp lie
// within +-2^29. Each lane's code ends in its low byte.
__attribute__((target("avx2"), always_inline)) inline __m256i Requantize8(__m256i sums,
                                                                         const VectorQuant& q) {
  __m256i r = RequantizeAvx2(_mm256_add_epi32(sums, _mm256_set1_epi32(q.constant)), q.lanes);
  r = _mm256_min_epi32(_mm256_max_epi32(r, _mm256_set1_epi32(-(1 << 30))),
                       _mm256_set1_epi32(1 << 30));
  r = _mm256_add_epi32(r, _mm256_set1_epi32(q.out_zp));
  return _mm256_min_epi32(_mm256_max_epi32(r, _mm256_set1_epi32(q.act_min)),
                          _mm256_set1_epi32(q.act_max));
}

// The low bytes of eight lanes.
__attribute__((target("avx2"), always_inline)) inline void LowBytes8(__m256i v, uint8_t* out) {
  const __m256i bytes = _mm256_and_si256(v, _mm256_set1_epi32(0xFF));
  const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(bytes),
                                        _mm256_extracti128_si256(bytes, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}

// The same in SSE2, which lacks the signed 32-bit multiply, the 32-bit
// minimum and maximum, blends and shifts by lane (every lane here is one
// channel's): the unsigned multiply less the multiplier (never negative)
// times 2^32 where x is negative, and comparisons with masks.
inline __m128i Select4(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
inline __m128i Min4(__m128i a, __m128i b) { return Select4(_mm_cmpgt_epi32(a, b), b, a); }
inline __m128i Max4(__m128i a, __m128i b) { return Select4(_mm_cmpgt_epi32(a, b), a, b); }
// Products of the even lanes' x (signed) and m (in [0, 2^31)), 64 bits each.
inline __m128i MulEven4(__m128i x, __m128i m) {
  const __m128i correction = _mm_slli_epi64(_mm_and_si128(_mm_srai_epi32(x, 31), m), 32);
  return _mm_sub_epi64(_mm_mul_epu32(x, m), correction);
}
__attribute__((always_inline)) inline __m128i Requantize4(__m128i sums, const VectorQuant& q) {
  const RequantizerLanes& l = q.lanes;
  const __m128i x = _mm_add_epi32(sums, _mm_set1_epi32(q.constant));
  __m128i s = _mm_sll_epi32(x, _mm_cvtsi32_si128(l.left[0]));
  s = Select4(_mm_cmpgt_epi32(x, _mm_set1_epi32(l.over[0])),
              _mm_set1_epi32(std::numeric_limits<int32_t>::max()), s);
  s = Select4(_mm_cmpgt_epi32(_mm_set1_epi32(l.under[0]), x),
              _mm_set1_epi32(std::numeric_limits<int32_t>::min()), s);
  const __m128i m = _mm_set1_epi32(l.multiplier[0]);
  const __m128i nudge = _mm_set1_epi64x(int64_t{1} << 30);
  const __m128i even = _mm_srli_epi64(_mm_add_epi64(MulEven4(s, m), nudge), 31);
  const __m128i odd = _mm_slli_epi64(_mm_add_epi64(MulEven4(_mm_srli_epi64(s, 32), m), nudge), 1);
  const __m128i high = Select4(_mm_set_epi32(-1, 0, -1, 0), odd, even);
  const __m128i remainder = _mm_and_si128(high, _mm_set1_epi32(l.mask[0]));
  const __m128i threshold = _mm_add_epi32(_mm_set1_epi32(l.half[0]), _mm_srli_epi32(high, 31));
  __m128i r = _mm_sub_epi32(_mm_sra_epi32(high, _mm_cvtsi32_si128(l.right[0])),
                            _mm_cmpgt_epi32(remainder, threshold));
  r = Min4(Max4(r, _mm_set1_epi32(-(1 << 30))), _mm_set1_epi32(1 << 30));
  r = _mm_add_epi32(r, _mm_set1_epi32(q.out_zp));
  return Min4(Max4(r, _mm_set1_epi32(q.act_min)), _mm_set1_epi32(q.act_max));
}

// The low bytes of four lanes.
inline void LowBytes4(__m128i v, uint8_t* out) {
  const __m128i bytes = _mm_and_si128(v, _mm_set1_epi32(0xFF));
  const __m128i words = _mm_packs_epi32(bytes, bytes);
  const int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(out, &four, 4);
}
#endif

// Requantises one output's sum and stores it at `position` (numbered row
// by row).
inline void StoreOne(const RowLoop& l, int c, int position, int32_t sum) {
  const Outputs& d = l.o;
  d.out[c][static_cast<size_t>(position) * d.stride[c]] =
      RequantizeSum(sum, d.constant[c], Requantizer(d.multiplier[c], d.shift[c]), d.out_zp[c],
                    d.act_min[c], d.act_max[c]);
}

// The 16-bit variants read two input rows per packed word (the low and
// high halves hold one column of rows y and y + 1) and run one vector of
// positions per accumulator: 4 on SSE2, 8 on AVX2; VNNI reads four rows'
// bytes per word, 16 positions per vector. Rows per block for kOut
// channels, and positions per block along rows, so that the accumulators
// stay in the 16 vector registers (along rows, with three channels and
// more, GCC keeps some on the stack beyond two positions: each step then
// waits for a store to be read back).
constexpr int kPairRows = 2;
constexpr int kWideChunk = 16;
constexpr int PairBlockRows(int out_c) { return out_c <= 1 ? 6 : out_c <= 2 ? 4 : out_c <= 4 ? 2 : 1; }
constexpr int WideRowPositions(int out_c) { return out_c <= 1 ? 6 : out_c <= 2 ? 4 : 2; }

#if defined(__x86_64__)
namespace sse2 {
constexpr int kLanes = 4;
LoopFn PickLoop(int out_c, int out_h);
RowBlockFn PickRowBlock(int out_c, int positions);
}  // namespace sse2
namespace avx2 {
constexpr int kLanes = 8;
LoopFn PickLoop(int out_c, int out_h);
RowBlockFn PickRowBlock(int out_c, int positions);
}  // namespace avx2
namespace vnni {
constexpr int kLanes = 16;
LoopFn PickLoop(int out_c, int out_h);
RowBlockFn PickRowBlock(int out_c, int positions);
// Output positions per block along rows (32 vector registers).
constexpr int RowPositions(int out_c) { return out_c <= 2 ? 6 : 4; }
}  // namespace vnni
#endif

}  // namespace direct_conv_internal
}  // namespace builtin
}  // namespace ops
}  // namespace tflite

#endif  // TFLITE_KERNELS_DIRECT_CONV_LOOPS_H_
