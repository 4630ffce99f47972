// Quantised convolution of one uint8 input channel into a few outputs,
// without padding: the pattern filters of single-channel detectors, where
// XNNPACK's microkernels leave most lanes idle.
//
// Neighbouring output positions of one channel share a vector: sixteen
// with AVX-512 VNNI and in the portable loop, eight with AVX2, four with
// SSE2. Every level skips the filter's steps whose weights are all zero.
// Each input row is split into its stride's phases (element i of phase p is
// column i * stride + p), so that the inputs of one tap for a vector of
// positions are adjacent, and consecutive input rows are interleaved, so
// that one 32-bit lane holds the inputs of several vertical taps: four
// rows' bytes, for VNNI's four-way uint8 x int8 dot product, or two rows'
// bytes widened to 16 bits, for SSE2's and AVX2's pairwise int16 multiply-
// add (vpmaddwd; the byte form vpmaddubsw would saturate its int16 sums).
// The weights enter as int8 codes minus the weight zero point, so the
// filter must have all of those in [-128, 127].
//
// Sums are exact in int32 (at most kMaxTaps taps), and the result goes
// through the same requantisation as the portable convolution loop, so every
// output equals the reference to the bit, whichever instruction set runs.
#ifndef TFLITE_KERNELS_DIRECT_CONV_H_
#define TFLITE_KERNELS_DIRECT_CONV_H_

#include <cstdint>
#include <vector>

#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace direct_conv_internal {
struct Outputs;

// One output channel's requantisation in the form the vector loops take,
// where its sums can be handled in int32 lanes: the sum plus `constant`
// never leaves int32, and the output zero point and clamp lie within
// +-2^29. Elsewhere `vector` is false and the channel takes the scalar
// requantisation.
struct VectorQuant {
  int32_t constant = 0, out_zp = 0, act_min = 0, act_max = 0;
  bool vector = false;
#if defined(__x86_64__)
  RequantizerLanes lanes;
#endif
};
}  // namespace direct_conv_internal

// Instruction sets in increasing order.
enum class DirectConvIsa {
  kPortable = 0,    // plain loops (built for AVX2 and the baseline on x86-64)
  kSse2 = 1,        // 128-bit int16 multiply-adds
  kAvx2 = 2,        // 256-bit int16 multiply-adds
  kAvx512Vnni = 3,  // 512-bit four-way byte dot products
};

const char* DirectConvIsaName(DirectConvIsa isa);

// The best instruction set this CPU runs.
DirectConvIsa CpuDirectConvIsa();

// The instruction set convolutions prepared now take: the CPU's, lowered by
// a ScopedDirectConvIsaCap.
DirectConvIsa BestDirectConvIsa();

// Caps BestDirectConvIsa, process-wide, for its lifetime (for tests and
// benchmarks of the narrower paths on a wide CPU); restores the previous
// cap. A cap above the CPU's level leaves the CPU's.
class ScopedDirectConvIsaCap {
 public:
  explicit ScopedDirectConvIsaCap(DirectConvIsa cap);
  ~ScopedDirectConvIsaCap();
  ScopedDirectConvIsaCap(const ScopedDirectConvIsaCap&) = delete;
  ScopedDirectConvIsaCap& operator=(const ScopedDirectConvIsaCap&) = delete;

 private:
  DirectConvIsa previous_;
};

struct DirectConvShape {
  int batches = 1;
  int in_h = 0, in_w = 0;
  int out_h = 0, out_w = 0, out_c = 0;
  int k_h = 0, k_w = 0;
  int stride_h = 1, stride_w = 1;
};

// 64 input bytes of one output's window, relative to its first tap: the
// bytes at `low` under low_mask, and those at `high` (the window's columns
// of another row) in the upper 32 bytes under high_mask.
struct RowPiece {
  int64_t low = 0, high = 0;
  uint64_t low_mask = 0, high_mask = 0;
};

class QuantizedDirectConv {
 public:
  static constexpr int kMaxChannels = 8;
  // Every product is at most 255 x 128 in magnitude: this many of them
  // cannot overflow an int32 sum.
  static constexpr int kMaxTaps = 65536;
  // Bound on the packed copy of the input (32-bit words), far beyond any
  // camera frame.
  static constexpr int64_t kMaxPackedWords = int64_t{1} << 26;

  // Whether the kernel takes a VALID, undilated convolution of this shape
  // (output extents must follow from the input, filter and stride; strides
  // within the input; a packed copy within kMaxPackedWords) with
  // these uint8 weight codes [out_c, k_h, k_w] and zero point.
  static bool Fits(const DirectConvShape& shape, const uint8_t* filter,
                   int32_t filter_zp);
  // The same with a weight zero point per output channel.
  static bool Fits(const DirectConvShape& shape, const uint8_t* filter,
                   const int32_t* filter_zp);

  // Packs the filter and folds the zero points and `bias` (may be null) into
  // per-channel constants. `multiplier` and `shift` requantise each output
  // channel (QuantizeMultiplier's form); outputs are clamped to
  // [act_min, act_max] after adding `out_zp`. The shape must fit.
  void Prepare(const DirectConvShape& shape, const uint8_t* filter,
               int32_t filter_zp, const int32_t* bias, int32_t in_zp,
               int32_t out_zp, const int32_t* multiplier, const int* shift,
               int32_t act_min, int32_t act_max, DirectConvIsa isa);
  // The same with the weight zero point, the output zero point and the
  // clamp given per output channel (sibling convolutions of one input,
  // fused into one).
  void Prepare(const DirectConvShape& shape, const uint8_t* filter,
               const int32_t* filter_zp, const int32_t* bias, int32_t in_zp,
               const int32_t* out_zp, const int32_t* multiplier, const int* shift,
               const int32_t* act_min, const int32_t* act_max, DirectConvIsa isa);

  // in: [batches, in_h, in_w, 1]; out: [batches, out_h, out_w, out_c].
  //
  // `packer`, if given, is a convolution that packs its input the same way
  // (SharesPacking) and runs earlier on the same input in every pass of the
  // graph: its packed rows are taken instead of packing again, as long as it
  // packed `in` since this one last took them; otherwise this one packs.
  void Run(const uint8_t* in, uint8_t* out, const QuantizedDirectConv* packer = nullptr);

  // Where one output channel goes: its first byte (of the first batch) and
  // the bytes between neighbouring positions; batches follow each other.
  struct ChannelOutput {
    uint8_t* first;
    int stride;
  };
  // The same, channel c written through channels[c] (out_c of them).
  void Run(const uint8_t* in, const ChannelOutput* channels,
           const QuantizedDirectConv* packer = nullptr);

  // Whether `other` packs an input the way this one does (one batch).
  bool SharesPacking(const QuantizedDirectConv& other) const;

  // Whether `isa` has a loop along the filter's rows for this shape: a
  // vector level, at most kMaxRowChannels channels, filter rows of at least
  // RowLoopMinColumns(isa). Prepare runs along rows only where this holds
  // and the level's estimate favours it; the portable loop never does.
  static constexpr int kMaxRowChannels = 4;
  static int RowLoopMinColumns(DirectConvIsa isa);
  static bool HasRowLoop(DirectConvIsa isa, const DirectConvShape& shape);

  // Whether this one runs along the filter's rows (see row_weights_).
  bool runs_along_rows() const { return along_rows_; }

  DirectConvIsa isa() const { return isa_; }

 private:
  void Pack(const uint8_t* image);
  bool PrepareAlongRows(const DirectConvShape& s, const uint8_t* filter, const int32_t* filter_zp);
  bool PrepareWideRows(const DirectConvShape& s, const uint8_t* filter, const int32_t* filter_zp);
  void PrepareSteps();
  void PrepareVectorQuant(const uint8_t* filter, const int32_t* filter_zp);

  DirectConvShape s_;
  DirectConvIsa isa_ = DirectConvIsa::kPortable;
  int group_rows_ = 4;  // input rows per packed word: 4 bytes, or 2 int16
  int groups_ = 0;      // row groups of group_rows_ taps
  int lanes_ = 16;      // output positions per block
  int length_ = 0;  // lanes per phase row
  std::vector<int32_t> out_zp_, act_min_, act_max_;  // per channel
  std::vector<int32_t> weights_;   // [group][kx][channel], four int8 or two int16 each
  std::vector<int64_t> constant_;  // bias - in_zp * sum of weights
  std::vector<direct_conv_internal::VectorQuant> vector_quant_;
  std::vector<int32_t> multiplier_;
  std::vector<int> shift_;
  std::vector<int> offsets_;       // per kx: phase row start + shift
  std::vector<uint8_t> zero_row_;
  std::vector<uint32_t> words_;    // one row of four interleaved rows
  std::vector<uint32_t> packed_;   // [row][phase][i], four rows' bytes each
  // With few output positions and wide filters (the deep layers of a
  // detector: a handful of cells, each seeing a window of a hundred
  // columns), the lanes run along the filter's rows instead: one output's
  // 64 taps per 512-bit dot product (two 32-byte halves, of one row or of
  // two), read straight from the input, without packing; each output's
  // lanes are summed at the end.
  bool along_rows_ = false;
  int whole_pieces_ = 0, split_pieces_ = 0;
  std::vector<RowPiece> pieces_;     // whole ones, then split ones
  std::vector<int8_t> row_weights_;  // [piece][channel][64], zero outside the filter
  // Every level skips what the filter leaves at zero (pattern filters
  // often do, around a disc or between a disc and a ring): across
  // positions, each takes the (group, kx) steps with a nonzero weight word
  // for some channel, at offsets from a block's first packed words; along
  // rows, VNNI takes the pieces above with a nonzero weight, SSE2 and AVX2
  // the filter rows' chunks of 16 columns, widened to int16 (see RowLoop),
  // with a nonzero weight, at offsets from a window's first byte.
  std::vector<int64_t> step_offsets_;
  std::vector<int32_t> step_weights_;      // [step][channel]
  std::vector<int64_t> chunk_offsets_;
  std::vector<int16_t> wide_row_weights_;  // [chunk][channel][16]
  // Where the steps (chunks) whose first channel with a nonzero weight is
  // c start, for c = 0 to out_c (see GroupByFirstChannel).
  std::vector<int> step_starts_, chunk_starts_;
  // Chunks per pass along rows (0: all in one), and the accumulators kept
  // between passes.
  int chunks_per_tile_ = 0;
  std::vector<int32_t> partial_;
  std::vector<int64_t> windows_;  // each position's window in the input
  // What was last packed, and how many packs this one has made; for a
  // packer's taker, the packer's count when it last took its rows.
  const uint8_t* packed_from_ = nullptr;
  uint64_t packs_ = 0;
  uint64_t taken_ = 0;
};

}  // namespace builtin
}  // namespace ops
}  // namespace tflite

#endif  // TFLITE_KERNELS_DIRECT_CONV_H_
