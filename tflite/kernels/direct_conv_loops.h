// The loops of QuantizedDirectConv, shared by its instruction-set variants
// (direct_conv.cc, and the SSE2, AVX2 and AVX-512 VNNI files built from
// direct_conv_simd.inc): what one run needs, and the exact requantisation
// of its int32 sums.
#ifndef TFLITE_KERNELS_DIRECT_CONV_LOOPS_H_
#define TFLITE_KERNELS_DIRECT_CONV_LOOPS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "tflite/kernels/direct_conv.h"
#include "tflite/kernels/kernel_util.h"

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

// Requantises the sums of kLanes lanes of channel c and stores the first
// n into the output. Branch-free over whole vectors, so that the loop
// vectorises in each instruction set's variant.
template <int kLanes>
__attribute__((always_inline)) inline void Store(const Loop& l, int c, int oy, int ox0, int n,
                                                 const int32_t* sums) {
  const DirectConvShape& s = *l.s;
  const Outputs& d = l.o;
  const Requantizer requantize(d.multiplier[c], d.shift[c]);
  const int64_t out_zp = d.out_zp[c], act_min = d.act_min[c], act_max = d.act_max[c];
  uint8_t codes[kLanes];
  for (int j = 0; j < kLanes; ++j) {
    codes[j] = RequantizeSum(sums[j], d.constant[c], requantize, out_zp, act_min, act_max);
  }
  const size_t stride = static_cast<size_t>(d.stride[c]);
  uint8_t* o = d.out[c] + (static_cast<size_t>(oy) * s.out_w + ox0) * stride;
  for (int j = 0; j < n; ++j) o[j * stride] = codes[j];
}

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
// channels, so that the accumulators stay in the 16 vector registers.
constexpr int kPairRows = 2;
constexpr int kWideChunk = 16;
constexpr int PairBlockRows(int out_c) { return out_c <= 1 ? 6 : out_c <= 2 ? 4 : out_c <= 4 ? 2 : 1; }
constexpr int WideRowPositions(int out_c) { return out_c <= 2 ? 6 : out_c <= 3 ? 4 : 3; }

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
// Output positions per block along rows.
int RowPositions(int out_c);
}  // namespace vnni
#endif

}  // namespace direct_conv_internal
}  // namespace builtin
}  // namespace ops
}  // namespace tflite

#endif  // TFLITE_KERNELS_DIRECT_CONV_LOOPS_H_
