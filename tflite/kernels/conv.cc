// CONV_2D and DEPTHWISE_CONV_2D for float32 and uint8 / int8 quantised
// tensors. Constant weights run on XNNPACK (threaded through the graph's
// pool), except that one input channel into few outputs, unpadded, runs on
// direct loops (RunDirect for float32, QuantizedDirectConv for uint8;
// consecutive uint8 ones on one input run fused, one pass for all), and
// uint8 1x1 convolutions of up to four input channels run on RunPointwise
// with AVX2 (reading a concatenation that only they read in place); other
// combinations run on the portable loops below.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tflite/kernels/direct_conv.h"
#include "tflite/kernels/kernel_util.h"
#include "tflite/kernels/ops.h"
#include "tflite/kernels/xnnpack_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace conv {
namespace {

enum class Kind { kConv, kDepthwise };

// The most input channels of a 1x1 convolution on RunPointwise.
constexpr int kMaxPointwiseInputs = 4;

// Below this many multiply-adds a convolution runs on the calling thread:
// handing it to the pool costs more than it saves.
constexpr double kMinThreadedMacs = 1 << 20;

struct OpData {
  Kind kind;
  int batches = 0, in_h = 0, in_w = 0, in_c = 0;
  int out_h = 0, out_w = 0, out_c = 0;
  int k_h = 0, k_w = 0, stride_h = 1, stride_w = 1, dil_h = 1, dil_w = 1;
  int pad_top = 0, pad_left = 0, pad_bottom = 0, pad_right = 0;
  int depth_multiplier = 1;
  // Whether the work is large enough to be worth waking other threads.
  bool threaded = false;

  int32_t in_zp = 0, out_zp = 0;
  std::vector<int32_t> filter_zp;
  std::vector<int32_t> multiplier;
  std::vector<int> shift;
  int32_t act_min = 0, act_max = 0;
  float f_min = 0, f_max = 0;

  // Float convolutions of one input channel into at most kDirectChannels
  // outputs run on RunDirect, with the filter repacked tap by tap.
  bool direct = false;
  std::vector<float> direct_phases;
  std::vector<int> direct_offsets;  // per filter column: phase row start + shift

  // uint8 convolutions of one input channel into at most
  // QuantizedDirectConv::kMaxChannels outputs run on QuantizedDirectConv.
  bool quantized_direct = false;
  QuantizedDirectConv qdirect;
  // An earlier direct convolution in the plan that packs the same input the
  // same way (the pattern filters of one window share it).
  const OpData* packer = nullptr;

  // Sibling fusion: direct convolutions of one input that follow each other
  // in the plan run as one (`fused`: their channels in plan order), so that
  // every load of the input serves all of them. The first (the leader)
  // writes every member's output; the others find `fused_into` set and do
  // nothing. Nothing runs between them, so no other node can see a
  // member's output before its own turn or reuse its memory meanwhile.
  struct Member {
    const TfLiteNode* node;
    int output;  // tensor index
    int channels;
    std::vector<uint8_t> filter;
    std::vector<int32_t> filter_zp, bias, out_zp, multiplier, act_min, act_max;
    std::vector<int> shift;
  };
  std::vector<Member> members;  // the leader's: itself first
  QuantizedDirectConv fused;
  bool fused_active = false;
  OpData* fused_into = nullptr;

  // A uint8 1x1 convolution of one input channel maps every input code to
  // out_c output codes: the results for all 256 codes are computed once, at
  // Prepare, with the portable loop's arithmetic, and looked up per pixel.
  bool pointwise_table = false;
  std::vector<uint8_t> table;  // [code][channel]
  // Set by the only reader of a one-channel table's output, which applies
  // the table itself.
  bool absorbed = false;

  // uint8 1x1 convolutions of few input channels run on RunPointwise: with
  // eight live channels or more, each entry is a block of eight of them
  // (from channel `first`, a position a step); with fewer, each is one live
  // channel `first`, its eight lanes eight positions.
  struct PointwiseLanes {
    int first;
    int32_t bias[8];
    int32_t weights[kMaxPointwiseInputs][8];  // less the zero point
    // The same as int16 pairs (inputs 2k and 2k + 1) for multiply-adds.
    int32_t weight_pairs[kMaxPointwiseInputs / 2][8];
    RequantizerLanes requantize;
    int32_t lo[8], hi[8];  // the activation range less the output zero point
  };
  bool pointwise = false;
  bool pointwise_by_channel = false;
  std::vector<PointwiseLanes> pointwise_lanes;
  // When the input is a concatenation that only this node reads, the
  // sources of its channels, read in place (the concatenation does
  // nothing); empty: the input.
  std::vector<ConcatenatedChannel> pointwise_sources;
  // By channel: every position's input values (codes less the zero point),
  // gathered once for all blocks.
  std::vector<int32_t> pointwise_values;

  xnn_operator_t op = nullptr;
  int op_pads[4] = {-1, -1, -1, -1};
  // uint8 channels whose weights all sit at the zero point give one code
  // at every position (the bias, requantised as the portable loop does):
  // XNNPACK runs channels [live_begin, live_end) only, and Eval writes the
  // codes of the others (detector heads leave most of their channels so).
  int live_begin = 0, live_end = 0;
  std::vector<uint8_t> constant_codes;  // per channel; empty: none to write
  // constant_codes repeated for a whole number of positions.
  std::vector<uint8_t> constant_block;
  bool all_constant = false;
  const void* setup_in = nullptr;
  void* setup_out = nullptr;
  pthreadpool_t setup_pool = nullptr;
  int setup_dims[3] = {0, 0, 0};
  std::vector<uint8_t> scratch;

  ~OpData() { DeleteOp(); }
  void DeleteOp() {
    if (op != nullptr) xnn_delete_operator(op);
    op = nullptr;
    constant_codes.clear();
    constant_block.clear();
    all_constant = false;
    setup_in = nullptr;
    setup_out = nullptr;
  }
};

template <Kind kKind>
void* Init(TfLiteContext*, const char*, size_t) {
  auto* d = new OpData;
  d->kind = kKind;
  return d;
}

void Free(TfLiteContext*, void* buffer) { delete static_cast<OpData*>(buffer); }

bool AllEqual(const std::vector<float>& v) {
  return std::all_of(v.begin(), v.end(), [&](float x) { return x == v[0]; });
}
bool AllZero(const std::vector<int32_t>& v) {
  return std::all_of(v.begin(), v.end(), [](int32_t x) { return x == 0; });
}

// Finds the uint8 channels [live_begin, live_end) outside which every
// weight sits at the (per-tensor) zero point, and the codes of those
// outside: every tap adds (x - in_zp) * 0, so the sum is the bias.
void FindLiveChannels(OpData* d, const uint8_t* filter, const int32_t* bias) {
  const size_t taps = static_cast<size_t>(d->k_h) * d->k_w * d->in_c;
  auto constant = [&](int c) {
    const uint8_t* w = filter + c * taps;
    return std::all_of(w, w + taps, [&](uint8_t v) { return v == d->filter_zp[0]; });
  };
  int begin = 0, end = d->out_c;
  while (begin < end && constant(begin)) ++begin;
  while (end > begin && constant(end - 1)) --end;
  d->constant_codes.clear();
  d->constant_block.clear();
  if (end - begin < d->out_c) {
    d->constant_codes.resize(d->out_c);
    for (int c = 0; c < d->out_c; ++c) {
      const int32_t b = bias != nullptr ? bias[c] : 0;
      const int64_t q =
          static_cast<int64_t>(MultiplyByQuantizedMultiplier(b, d->multiplier[c], d->shift[c])) +
          d->out_zp;
      d->constant_codes[c] =
          static_cast<uint8_t>(std::max<int64_t>(d->act_min, std::min<int64_t>(d->act_max, q)));
    }
    const size_t positions = std::max<size_t>(1, 1024 / d->out_c);
    d->constant_block.resize(positions * d->out_c);
    for (size_t i = 0; i < d->constant_block.size(); ++i) {
      d->constant_block[i] = d->constant_codes[i % d->out_c];
    }
  }
  d->all_constant = begin == end;
  d->live_begin = d->all_constant ? 0 : begin;
  d->live_end = d->all_constant ? 0 : end;
}

void TryCreateXnnpack(OpData* d, const TfLiteTensor* input,
                      const TfLiteTensor* filter, const TfLiteTensor* bias,
                      const TfLiteTensor* output,
                      const std::vector<float>& filter_scales) {
  d->live_begin = 0;
  d->live_end = d->out_c;
  if (!XnnpackAvailable()) return;
  if (!IsConstant(filter) || (bias != nullptr && !IsConstant(bias))) return;
  const bool dw = d->kind == Kind::kDepthwise;
  const uint32_t groups = dw ? d->in_c : 1;
  const size_t group_in = dw ? 1 : d->in_c;
  const size_t group_out = dw ? d->depth_multiplier : d->out_c;
  const uint32_t flags = dw ? XNN_FLAG_DEPTHWISE_CONVOLUTION : 0;
  enum xnn_status status = xnn_status_unsupported_parameter;
  xnn_operator_t op = nullptr;
  std::vector<float> zero_f;
  std::vector<int32_t> zero_q;
  if (input->type == kTfLiteFloat32) {
    const float* b = bias ? bias->data.f : nullptr;
    if (b == nullptr) {
      zero_f.assign(d->out_c, 0.0f);
      b = zero_f.data();
    }
    status = xnn_create_convolution2d_nhwc_f32(
        d->pad_top, d->pad_right, d->pad_bottom, d->pad_left, d->k_h, d->k_w,
        d->stride_h, d->stride_w, d->dil_h, d->dil_w, groups, group_in,
        group_out, d->in_c, d->out_c, filter->data.f, b, d->f_min, d->f_max,
        flags, &op);
  } else {
    const int32_t* b = bias ? bias->data.i32 : nullptr;
    if (b == nullptr) {
      zero_q.assign(d->out_c, 0);
      b = zero_q.data();
    }
    const float in_scale = input->params.scale;
    const float out_scale = output->params.scale;
    // XNNPACK takes requantisation scales in [2^-32, 256) only (and asserts
    // on the lower bound); anything else stays on the portable path.
    for (float ks : filter_scales) {
      const double r = static_cast<double>(in_scale) * ks / out_scale;
      if (!(r >= 0x1.0p-30 && r < 255.0)) return;
    }
    if (input->type == kTfLiteUInt8) {
      bool per_tensor = AllEqual(filter_scales) &&
                        std::all_of(d->filter_zp.begin(), d->filter_zp.end(),
                                    [&](int32_t z) { return z == d->filter_zp[0]; });
      int begin = 0, end = d->out_c;
      if (per_tensor && !dw) {
        FindLiveChannels(d, filter->data.uint8, b);
        begin = d->live_begin;
        end = d->live_end;
        if (d->all_constant) return;
      }
      d->live_begin = begin;
      d->live_end = end;
      if (per_tensor) {
        status = xnn_create_convolution2d_nhwc_qu8(
            d->pad_top, d->pad_right, d->pad_bottom, d->pad_left, d->k_h,
            d->k_w, d->stride_h, d->stride_w, d->dil_h, d->dil_w, groups,
            group_in, dw ? group_out : end - begin, d->in_c, d->out_c,
            static_cast<uint8_t>(d->in_zp), in_scale,
            static_cast<uint8_t>(d->filter_zp[0]), filter_scales[0],
            filter->data.uint8 + static_cast<size_t>(begin) * d->k_h * d->k_w * d->in_c,
            b + begin, static_cast<uint8_t>(d->out_zp), out_scale,
            static_cast<uint8_t>(d->act_min), static_cast<uint8_t>(d->act_max),
            flags, &op);
      }
    } else if (input->type == kTfLiteInt8 && AllZero(d->filter_zp)) {
      status = xnn_create_convolution2d_nhwc_qc8(
          d->pad_top, d->pad_right, d->pad_bottom, d->pad_left, d->k_h, d->k_w,
          d->stride_h, d->stride_w, d->dil_h, d->dil_w, groups, group_in,
          group_out, d->in_c, d->out_c, static_cast<int8_t>(d->in_zp),
          in_scale, filter_scales.data(), filter->data.int8, b,
          static_cast<int8_t>(d->out_zp), out_scale,
          static_cast<int8_t>(d->act_min), static_cast<int8_t>(d->act_max),
          flags, &op);
    }
  }
  if (status == xnn_status_success) {
    d->op = op;
  } else {
    if (op != nullptr) xnn_delete_operator(op);
    d->constant_codes.clear();
    d->constant_block.clear();
  }
}

// Writes every channel's constant code at every position (the live
// channels are written over afterwards). Whole positions go as one pattern
// of many positions copied block by block: a copy per position and channel
// run costs far more than the bytes it moves, with positions a few bytes
// wide.
void FillConstantChannels(const OpData& d, uint8_t* out) {
  const size_t total = static_cast<size_t>(d.batches) * d.out_h * d.out_w * d.out_c;
  const size_t block = d.constant_block.size();
  size_t done = 0;
  for (; done + block <= total; done += block) memcpy(out + done, d.constant_block.data(), block);
  memcpy(out + done, d.constant_block.data(), total - done);
}

// XNNPACK's 8-bit microkernels pad a 1x1 convolution's input channels to
// eight and pay per tile of a few positions, which leaves the detector
// heads (three features into a few live channels) far from the arithmetic's
// cost. With AVX2 they run here instead, eight channels or eight positions
// a vector, every result the portable loop's to the bit: sums that cannot
// leave int32 (so the portable loop's saturation never binds) and the exact
// vector requantisation.
// Zero points within this bound keep the differences and clamp bounds
// inside int32.
constexpr int32_t kPointwiseMaxZeroPoint = 1024;

// Two int16 values in one int32 (a low, b high), as vpmaddwd reads them.
inline int32_t PackPair(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(a) & 0xFFFF));
}

bool PreparePointwise(TfLiteContext* context, OpData* d, const TfLiteTensor* input,
                      const TfLiteTensor* filter, const TfLiteTensor* bias) {
  d->pointwise_lanes.clear();
#if defined(__x86_64__)
  // Work large enough for the graph's threads stays on XNNPACK, which
  // spreads it over them (this loop runs on the calling thread).
  if (d->threaded && GetThreadpool(context) != nullptr && XnnpackAvailable()) return false;
  auto small = [](int32_t zp) {
    return zp >= -kPointwiseMaxZeroPoint && zp <= kPointwiseMaxZeroPoint;
  };
  if (BestDirectConvIsa() < DirectConvIsa::kAvx2 || input->type != kTfLiteUInt8 ||
      d->kind != Kind::kConv || d->k_h != 1 || d->k_w != 1 || d->stride_h != 1 ||
      d->stride_w != 1 || d->in_c > kMaxPointwiseInputs || !IsConstant(filter) ||
      (bias != nullptr && !IsConstant(bias)) || !small(d->in_zp) || !small(d->out_zp) ||
      !std::all_of(d->filter_zp.begin(), d->filter_zp.end(),
                   [&](int32_t z) { return z == d->filter_zp[0] && small(z); })) {
    return false;
  }
  const int32_t* b = bias != nullptr ? bias->data.i32 : nullptr;
  FindLiveChannels(d, filter->data.uint8, b);
  const int64_t x_max = std::max<int64_t>(std::abs(d->in_zp), std::abs(255 - d->in_zp));
  const int live = d->live_end - d->live_begin;
  d->pointwise_by_channel = live >= 8;
  // Blocks of eight channels, the last one moved back to end at the last
  // live channel (its first lanes then repeat the block before it).
  std::vector<int> firsts;
  if (d->pointwise_by_channel) {
    for (int c = d->live_begin; c < d->live_end; c += 8) firsts.push_back(std::min(c, d->live_end - 8));
  } else {
    for (int c = d->live_begin; c < d->live_end; ++c) firsts.push_back(c);
  }
  for (int first : firsts) {
    OpData::PointwiseLanes l;
    l.first = first;
    for (int j = 0; j < 8; ++j) {
      const int c = d->pointwise_by_channel ? first + j : first;
      l.bias[j] = b != nullptr ? b[c] : 0;
      int64_t bound = std::abs(static_cast<int64_t>(l.bias[j]));
      for (int i = 0; i < kMaxPointwiseInputs; ++i) {
        l.weights[i][j] =
            i < d->in_c ? filter->data.uint8[static_cast<size_t>(c) * d->in_c + i] - d->filter_zp[0]
                        : 0;
        bound += x_max * std::abs(l.weights[i][j]);
      }
      if (bound > std::numeric_limits<int32_t>::max()) {
        d->pointwise_lanes.clear();
        return false;
      }
      for (int k = 0; k < kMaxPointwiseInputs / 2; ++k) {
        l.weight_pairs[k][j] = PackPair(l.weights[2 * k][j], l.weights[2 * k + 1][j]);
      }
      l.requantize.Set(j, Requantizer(d->multiplier[c], d->shift[c]));
      l.lo[j] = d->act_min - d->out_zp;
      l.hi[j] = d->act_max - d->out_zp;
    }
    d->pointwise_lanes.push_back(l);
  }
  return true;
#else
  (void)context;
  (void)input;
  (void)filter;
  (void)bias;
  return false;
#endif
}

#if defined(__x86_64__)
// The sums of eight lanes requantised, clamped and offset by the output zero
// point, as bytes in the low eight.
template <bool kShiftLeft>
__attribute__((target("avx2"), always_inline)) inline __m128i PointwiseFinish(
    const OpData::PointwiseLanes& l, __m256i acc, __m256i out_zp) {
  const __m256i raw = RequantizeAvx2<kShiftLeft>(acc, l.requantize);
  const __m256i v = _mm256_add_epi32(
      _mm256_max_epi32(LoadLanes(l.lo), _mm256_min_epi32(LoadLanes(l.hi), raw)), out_zp);
  const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  return _mm_packus_epi16(words, words);
}

// One vector of results: bias + sum of x[i] * weights[i], requantised,
// clamped and offset by the output zero point, as bytes in the low eight.
template <bool kShiftLeft>
__attribute__((target("avx2"), always_inline)) inline __m128i PointwiseBytes(
    const OpData::PointwiseLanes& l, const __m256i* x, int in_c, __m256i out_zp) {
  __m256i acc = LoadLanes(l.bias);
  for (int i = 0; i < in_c; ++i) {
    acc = _mm256_add_epi32(acc, _mm256_mullo_epi32(x[i], LoadLanes(l.weights[i])));
  }
  return PointwiseFinish<kShiftLeft>(l, acc, out_zp);
}

// Where RunPointwise finds input channel i of position p: code[i][p *
// stride[i]], through table[i] when that is not null; `readable[i]` bytes
// may be read from code[i] on.
struct PointwiseInputs {
  const uint8_t* code[kMaxPointwiseInputs];
  int stride[kMaxPointwiseInputs];
  const uint8_t* table[kMaxPointwiseInputs];
  int64_t readable[kMaxPointwiseInputs];
};

// Writes the live channels. By channel: every position's input codes
// broadcast, each block's eight results stored together. By position
// (inputs without tables, at most four channels apart): eight positions'
// codes of each input channel picked from two 16-byte loads (four
// positions each), each channel's results spread back to its place in the
// eight positions; positions whose loads would pass an input go one at a
// time (all lanes of an entry are alike then).
template <int kInputs, bool kShiftLeft>
__attribute__((target("avx2"))) void RunPointwise(OpData& d, const PointwiseInputs& in,
                                                  uint8_t* out) {
  constexpr int in_c = kInputs;
  const int out_c = d.out_c;
  const int64_t positions = static_cast<int64_t>(d.batches) * d.out_h * d.out_w;
  const __m256i out_zp = _mm256_set1_epi32(d.out_zp);
  auto code = [&](int i, int64_t p) -> int32_t {
    const uint8_t c = in.code[i][p * in.stride[i]];
    return in.table[i] != nullptr ? in.table[i][c] : c;
  };
  __m256i x[kMaxPointwiseInputs];
  if (d.pointwise_by_channel) {
    // Input values (within int16, as the zero points are bounded) in pairs,
    // each pair's products summed by one multiply-add.
    constexpr int kPairs = (kInputs + 1) / 2;
    d.pointwise_values.resize(static_cast<size_t>(positions) * kPairs);
    int32_t* values = d.pointwise_values.data();
    for (int64_t p = 0; p < positions; ++p) {
      for (int k = 0; k < kPairs; ++k) {
        const int32_t second = 2 * k + 1 < in_c ? code(2 * k + 1, p) - d.in_zp : 0;
        values[p * kPairs + k] = PackPair(code(2 * k, p) - d.in_zp, second);
      }
    }
    // A block at a time over all positions: its lanes stay in registers
    // (a local copy, which the byte stores cannot alias).
    for (const OpData::PointwiseLanes& block : d.pointwise_lanes) {
      const OpData::PointwiseLanes l = block;
      uint8_t* o = out + l.first;
      const int32_t* v = values;
      for (int64_t p = 0; p < positions; ++p, o += out_c, v += kPairs) {
        __m256i acc = LoadLanes(l.bias);
        for (int k = 0; k < kPairs; ++k) {
          acc = _mm256_add_epi32(
              acc, _mm256_madd_epi16(_mm256_set1_epi32(v[k]), LoadLanes(l.weight_pairs[k])));
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), PointwiseFinish<kShiftLeft>(l, acc, out_zp));
      }
    }
    return;
  }
  // pick[i]: byte k * stride[i] of each 128-bit half into its dword k.
  __m256i pick[kMaxPointwiseInputs];
  // Positions p < vector_end have both loads of every input in bounds.
  int64_t vector_end = positions;
  for (int i = 0; i < in_c; ++i) {
    alignas(32) int8_t m[32];
    for (int k = 0; k < 32; ++k) {
      m[k] = k % 4 == 0 ? static_cast<int8_t>((k % 16) / 4 * in.stride[i]) : -1;
    }
    pick[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
    vector_end = std::min<int64_t>(
        vector_end, in.readable[i] < 16 ? 0 : (in.readable[i] - 16) / in.stride[i] - 3);
  }
  const __m256i in_zp = _mm256_set1_epi32(d.in_zp);
  int64_t p = 0;
  for (; p < vector_end; p += 8) {
    for (int i = 0; i < in_c; ++i) {
      const uint8_t* src = in.code[i] + p * in.stride[i];
      const __m256i codes = _mm256_set_m128i(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * in.stride[i])),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
      x[i] = _mm256_sub_epi32(_mm256_shuffle_epi8(codes, pick[i]), in_zp);
    }
    const int64_t count = std::min<int64_t>(8, positions - p);
    for (const OpData::PointwiseLanes& l : d.pointwise_lanes) {
      uint64_t bytes =
          static_cast<uint64_t>(_mm_cvtsi128_si64(PointwiseBytes<kShiftLeft>(l, x, in_c, out_zp)));
      uint8_t* o = out + p * out_c + l.first;
      for (int64_t j = 0; j < count; ++j, bytes >>= 8) o[j * out_c] = static_cast<uint8_t>(bytes);
    }
  }
  for (; p < positions; ++p) {
    for (const OpData::PointwiseLanes& l : d.pointwise_lanes) {
      int32_t acc = l.bias[0];
      for (int i = 0; i < in_c; ++i) acc += (code(i, p) - d.in_zp) * l.weights[i][0];
      const Requantizer r(d.multiplier[l.first], d.shift[l.first]);
      out[p * out_c + l.first] =
          static_cast<uint8_t>(std::max(l.lo[0], std::min(l.hi[0], r(acc))) + d.out_zp);
    }
  }
}

// False when a concatenated input is not of the size prepared.
bool RunPointwise(TfLiteContext* context, OpData& d, const TfLiteTensor* input,
                  uint8_t* out) {
  const int64_t positions = static_cast<int64_t>(d.batches) * d.out_h * d.out_w;
  PointwiseInputs in;
  for (int i = 0; i < d.in_c; ++i) {
    if (d.pointwise_sources.empty()) {
      in.code[i] = input->data.uint8 + i;
      in.stride[i] = d.in_c;
      in.table[i] = nullptr;
      in.readable[i] = static_cast<int64_t>(input->bytes) - i;
    } else {
      const ConcatenatedChannel& c = d.pointwise_sources[i];
      const TfLiteTensor& t = context->tensors[c.tensor];
      if (t.type != kTfLiteUInt8 || static_cast<int64_t>(t.bytes) != positions * c.channels) {
        return false;
      }
      in.code[i] = t.data.uint8 + c.offset;
      in.stride[i] = c.channels;
      in.table[i] = c.table.empty() ? nullptr : c.table.data();
      in.readable[i] = static_cast<int64_t>(t.bytes) - c.offset;
    }
  }
  const bool shifts = std::any_of(d.pointwise_lanes.begin(), d.pointwise_lanes.end(),
                                  [](const OpData::PointwiseLanes& l) { return l.requantize.ShiftsLeft(); });
  switch (d.in_c * 2 + shifts) {
    case 2: RunPointwise<1, false>(d, in, out); break;
    case 3: RunPointwise<1, true>(d, in, out); break;
    case 4: RunPointwise<2, false>(d, in, out); break;
    case 5: RunPointwise<2, true>(d, in, out); break;
    case 6: RunPointwise<3, false>(d, in, out); break;
    case 7: RunPointwise<3, true>(d, in, out); break;
    case 8: RunPointwise<4, false>(d, in, out); break;
    default: RunPointwise<4, true>(d, in, out); break;
  }
  return true;
}

// Reads the channels of a concatenation along the last axis whose output
// only `node` reads from its inputs, and has it skipped (the by-position
// loop takes inputs without tables, at most four channels each).
void AbsorbConcatenation(TfLiteContext* context, TfLiteNode* node, OpData* d) {
  d->pointwise_sources.clear();
  TfLiteNode* producer = nullptr;
  TfLiteRegistration* registration = nullptr;
  if (!FindFoldableProducer(context, node, node->inputs->data[0], &producer, &registration)) {
    return;
  }
  AbsorbLastAxisConcatenation(
      context, producer, registration, [&](const std::vector<ConcatenatedChannel>& channels) {
        if (static_cast<int>(channels.size()) != d->in_c) return false;
        for (const ConcatenatedChannel& c : channels) {
          if (!d->pointwise_by_channel && (!c.table.empty() || c.channels > 4)) return false;
        }
        d->pointwise_sources = channels;
        return true;
      });
}
#else
bool RunPointwise(TfLiteContext*, OpData&, const TfLiteTensor*, uint8_t*) { return false; }
void AbsorbConcatenation(TfLiteContext*, TfLiteNode*, OpData*) {}
#endif

// One input channel into few outputs leaves most lanes of XNNPACK's
// microkernels idle. Here eight neighbouring output positions of one
// channel share a vector: each input row is first split into its stride's
// phases (element i of phase p is column i * stride + p), so that the
// inputs of one tap for eight positions are adjacent. Every output is
// summed in the portable loop's order (bias first, taps by row then column,
// a multiply then an add), so the results equal RunFloat's to the bit on
// every CPU.
constexpr int kDirectChannels = 8;
constexpr int kDirectBlock = 8;
typedef float Lanes __attribute__((vector_size(kDirectBlock * sizeof(float))));

bool UsesDirect(const OpData& d, const TfLiteTensor* input, const TfLiteTensor* filter) {
  return d.kind == Kind::kConv && input->type == kTfLiteFloat32 && IsConstant(filter) &&
         d.in_c == 1 && d.out_c <= kDirectChannels && d.dil_h == 1 && d.dil_w == 1 &&
         d.pad_top == 0 && d.pad_left == 0 && d.pad_bottom == 0 && d.pad_right == 0;
}

// Length of one phase row: every block of eight positions, whole, plus
// the furthest tap.
int PhaseLength(const OpData& d) {
  const int blocks = (d.out_w + kDirectBlock - 1) / kDirectBlock;
  return blocks * kDirectBlock + (d.k_w - 1) / d.stride_w + 1;
}

// Splits the rows of one image into phases; positions beyond the row read 0.
void SplitPhases(const OpData& d, const float* image, float* phases) {
  const int length = PhaseLength(d);
  const int s = d.stride_w;
  for (int y = 0; y < d.in_h; ++y) {
    const float* row = image + static_cast<size_t>(y) * d.in_w;
    float* out = phases + static_cast<size_t>(y) * s * length;
    for (int p = 0; p < s; ++p) {
      float* phase = out + static_cast<size_t>(p) * length;
      int i = 0;
      for (; i < length && i * s + p < d.in_w; ++i) phase[i] = row[i * s + p];
      for (; i < length; ++i) phase[i] = 0.0f;
    }
  }
}

// kRows output rows at once share every weight broadcast (two when the
// accumulators still fit the registers; the output must have that many).
template <int kOut, int kRows = (kOut <= 6 ? 2 : 1)>
TFLITE_VECTOR_CLONES void RunDirectRows(
    const OpData& d, const float* __restrict phases, const float* __restrict filter,
    const int* __restrict tap_offset, const float* bias, float* __restrict out) {
  const int length = PhaseLength(d);
  const size_t row_size = static_cast<size_t>(d.stride_w) * length;
  const size_t row_step = row_size * d.stride_h;
  const int taps = d.k_h * d.k_w;
  for (int oy = 0; oy < d.out_h; oy += kRows) {
    // A last single row is computed twice over; only rows that exist are
    // stored.
    const int oy0 = std::min(oy, d.out_h - kRows);
    for (int ox0 = 0; ox0 < d.out_w; ox0 += kDirectBlock) {
      Lanes acc[kRows][kOut];
#pragma GCC unroll 16
      for (int r = 0; r < kRows; ++r) {
#pragma GCC unroll 8
        for (int c = 0; c < kOut; ++c) {
          const float b = bias ? bias[c] : 0.0f;
          acc[r][c] = Lanes{b, b, b, b, b, b, b, b};
        }
      }
      for (int ky = 0; ky < d.k_h; ++ky) {
        const float* rows =
            phases + static_cast<size_t>(oy0 * d.stride_h + ky) * row_size + ox0;
        const float* f = filter + ky * d.k_w;
        for (int kx = 0; kx < d.k_w; ++kx) {
          Lanes v[kRows];
#pragma GCC unroll 2
          for (int r = 0; r < kRows; ++r) {
            std::memcpy(&v[r], rows + r * row_step + tap_offset[kx], sizeof(Lanes));
          }
#pragma GCC unroll 8
          for (int c = 0; c < kOut; ++c) {
            const float w = f[c * taps + kx];
#pragma GCC unroll 2
            for (int r = 0; r < kRows; ++r) acc[r][c] += v[r] * w;
          }
        }
      }
      const int m = std::min(kDirectBlock, d.out_w - ox0);
      for (int r = 0; r < kRows; ++r) {
        if (oy0 + r < oy) continue;  // stored by the previous step
        float* o = out + (static_cast<size_t>(oy0 + r) * d.out_w + ox0) * d.out_c;
        for (int j = 0; j < m; ++j) {
          for (int c = 0; c < kOut; ++c) {
            o[j * kOut + c] = std::max(d.f_min, std::min(d.f_max, acc[r][c][j]));
          }
        }
      }
    }
  }
}

void RunDirect(OpData* d, const float* in, const float* filter, const float* bias,
               float* out) {
  const size_t image = static_cast<size_t>(d->in_h) * d->in_w;
  const size_t outputs = static_cast<size_t>(d->out_h) * d->out_w * d->out_c;
  for (int b = 0; b < d->batches; ++b) {
    SplitPhases(*d, in + b * image, d->direct_phases.data());
    const float* phases = d->direct_phases.data();
    const int* offsets = d->direct_offsets.data();
    float* o = out + b * outputs;
    switch (d->out_c) {
#define DIRECT_CASE(n)                                             \
  case n:                                                          \
    if (d->out_h < 2) {                                            \
      RunDirectRows<n, 1>(*d, phases, filter, offsets, bias, o);   \
    } else {                                                       \
      RunDirectRows<n>(*d, phases, filter, offsets, bias, o);      \
    }                                                              \
    break;
      DIRECT_CASE(1)
      DIRECT_CASE(2)
      DIRECT_CASE(3)
      DIRECT_CASE(4)
      DIRECT_CASE(5)
      DIRECT_CASE(6)
      DIRECT_CASE(7)
      DIRECT_CASE(8)
#undef DIRECT_CASE
    }
  }
}

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node);

// The first direct uint8 convolution before `node` in the execution plan
// that reads the same input tensor and packs it the same way, or null. Nodes
// run in plan order, one at a time, and nothing writes a tensor between its
// readers, so that one's packed rows are this one's too.
// Channels up to which a 1x1 convolution of one input channel runs on a
// lookup table (256 codes each).
constexpr int kMaxTableChannels = 64;

int32_t Saturate32(int64_t v);

// The portable loop's result for every input code and channel.
void BuildPointwiseTable(OpData* d, const uint8_t* filter, const int32_t* bias) {
  d->table.resize(256 * static_cast<size_t>(d->out_c));
  for (int v = 0; v < 256; ++v) {
    for (int c = 0; c < d->out_c; ++c) {
      int64_t acc = static_cast<int64_t>(v - d->in_zp) * (filter[c] - d->filter_zp[c]);
      if (bias != nullptr) acc += bias[c];
      const int32_t r = MultiplyByQuantizedMultiplier(Saturate32(acc), d->multiplier[c], d->shift[c]);
      const int64_t q = std::max<int64_t>(d->act_min, std::min<int64_t>(d->act_max,
                                                                          static_cast<int64_t>(r) + d->out_zp));
      d->table[static_cast<size_t>(v) * d->out_c + c] = static_cast<uint8_t>(q);
    }
  }
}

template <int kChannels>
void LookUpPointwise(const OpData& d, const uint8_t* in, uint8_t* out) {
  const int channels = kChannels > 0 ? kChannels : d.out_c;
  const uint8_t* table = d.table.data();
  for (int b = 0; b < d.batches; ++b) {
    for (int oy = 0; oy < d.out_h; ++oy) {
      const uint8_t* row = in + (static_cast<size_t>(b) * d.in_h + static_cast<size_t>(oy) * d.stride_h) * d.in_w;
      uint8_t* o = out + (static_cast<size_t>(b) * d.out_h + oy) * d.out_w * channels;
      for (int ox = 0; ox < d.out_w; ++ox) {
        const uint8_t* t = table + static_cast<size_t>(row[static_cast<size_t>(ox) * d.stride_w]) * channels;
        // (A fixed-size copy is one move; byte by byte, one per channel.)
        if (kChannels > 0) {
          memcpy(o, t, kChannels);
        } else {
          for (int c = 0; c < channels; ++c) o[c] = t[c];
        }
        o += channels;
      }
    }
  }
}

void RunPointwiseTable(const OpData& d, const uint8_t* in, uint8_t* out) {
  switch (d.out_c) {
    case 1: return LookUpPointwise<1>(d, in, out);
    case 2: return LookUpPointwise<2>(d, in, out);
    default: return LookUpPointwise<0>(d, in, out);
  }
}

const OpData* FindPacker(TfLiteContext* context, TfLiteNode* node, const OpData& d) {
  TfLiteIntArray* plan = nullptr;
  if (context->GetExecutionPlan == nullptr || context->GetNodeAndRegistration == nullptr ||
      context->GetExecutionPlan(context, &plan) != kTfLiteOk || plan == nullptr) {
    return nullptr;
  }
  for (int i = 0; i < plan->size; ++i) {
    TfLiteNode* other = nullptr;
    TfLiteRegistration* reg = nullptr;
    if (context->GetNodeAndRegistration(context, plan->data[i], &other, &reg) != kTfLiteOk ||
        other == nullptr || reg == nullptr) {
      return nullptr;
    }
    if (other == node) return nullptr;
    if (reg->prepare != Prepare || other->user_data == nullptr || other->inputs->size < 1 ||
        other->inputs->data[0] != node->inputs->data[0]) {
      continue;
    }
    const auto* od = static_cast<const OpData*>(other->user_data);
    if (od->quantized_direct && od->packer == nullptr && d.qdirect.SharesPacking(od->qdirect)) {
      return od;
    }
  }
  return nullptr;
}

// This direct convolution's part of a fusion.
OpData::Member MemberOf(const TfLiteNode* node, const OpData& d, const TfLiteTensor* filter,
                        const TfLiteTensor* bias) {
  OpData::Member m;
  m.node = node;
  m.output = node->outputs->data[0];
  m.channels = d.out_c;
  m.filter.assign(filter->data.uint8,
                  filter->data.uint8 + static_cast<size_t>(d.out_c) * d.k_h * d.k_w);
  m.filter_zp.assign(d.out_c, d.filter_zp[0]);
  for (int c = 0; c < d.out_c; ++c) m.bias.push_back(bias ? bias->data.i32[c] : 0);
  m.out_zp.assign(d.out_c, d.out_zp);
  m.multiplier = d.multiplier;
  m.shift = d.shift;
  m.act_min.assign(d.out_c, d.act_min);
  m.act_max.assign(d.out_c, d.act_max);
  return m;
}

// Prepares the leader's fused convolution from its members.
void PrepareFused(OpData* leader) {
  OpData::Member all;
  int channels = 0;
  for (const OpData::Member& m : leader->members) {
    channels += m.channels;
    all.filter.insert(all.filter.end(), m.filter.begin(), m.filter.end());
    all.filter_zp.insert(all.filter_zp.end(), m.filter_zp.begin(), m.filter_zp.end());
    all.bias.insert(all.bias.end(), m.bias.begin(), m.bias.end());
    all.out_zp.insert(all.out_zp.end(), m.out_zp.begin(), m.out_zp.end());
    all.multiplier.insert(all.multiplier.end(), m.multiplier.begin(), m.multiplier.end());
    all.shift.insert(all.shift.end(), m.shift.begin(), m.shift.end());
    all.act_min.insert(all.act_min.end(), m.act_min.begin(), m.act_min.end());
    all.act_max.insert(all.act_max.end(), m.act_max.begin(), m.act_max.end());
  }
  DirectConvShape shape;
  shape.batches = leader->batches;
  shape.in_h = leader->in_h;
  shape.in_w = leader->in_w;
  shape.out_h = leader->out_h;
  shape.out_w = leader->out_w;
  shape.out_c = channels;
  shape.k_h = leader->k_h;
  shape.k_w = leader->k_w;
  shape.stride_h = leader->stride_h;
  shape.stride_w = leader->stride_w;
  leader->fused.Prepare(shape, all.filter.data(), all.filter_zp.data(), all.bias.data(),
                        leader->in_zp, all.out_zp.data(), all.multiplier.data(),
                        all.shift.data(), all.act_min.data(), all.act_max.data(),
                        leader->qdirect.isa());
  leader->fused_active = true;
}

// Joins `node` to the fusion of the direct convolution right before it in
// the plan, if that one reads the same input with the same window, stride
// and input zero point and the channels together stay within
// QuantizedDirectConv::kMaxChannels.
void JoinSiblings(TfLiteContext* context, TfLiteNode* node, OpData* d, const TfLiteTensor* filter,
                  const TfLiteTensor* bias) {
  TfLiteIntArray* plan = nullptr;
  if (context->GetExecutionPlan == nullptr || context->GetNodeAndRegistration == nullptr ||
      context->GetExecutionPlan(context, &plan) != kTfLiteOk || plan == nullptr) {
    return;
  }
  TfLiteNode* previous = nullptr;
  for (int i = 0; i < plan->size; ++i) {
    TfLiteNode* other = nullptr;
    TfLiteRegistration* reg = nullptr;
    if (context->GetNodeAndRegistration(context, plan->data[i], &other, &reg) != kTfLiteOk ||
        other == nullptr || reg == nullptr) {
      return;
    }
    if (other == node) break;
    previous = reg->prepare == Prepare ? other : nullptr;
  }
  if (previous == nullptr || previous->user_data == nullptr || previous->inputs->size < 1 ||
      previous->inputs->data[0] != node->inputs->data[0]) {
    return;
  }
  auto* p = static_cast<OpData*>(previous->user_data);
  if (!p->quantized_direct) return;
  OpData* leader = p->fused_into != nullptr ? p->fused_into : p;
  int channels = 0;
  for (const OpData::Member& m : leader->members) {
    if (m.node != node) channels += m.channels;
  }
  if (leader->batches != d->batches || leader->in_h != d->in_h || leader->in_w != d->in_w ||
      leader->k_h != d->k_h || leader->k_w != d->k_w || leader->stride_h != d->stride_h ||
      leader->stride_w != d->stride_w || leader->in_zp != d->in_zp ||
      leader->members.empty() ||
      channels + d->out_c > QuantizedDirectConv::kMaxChannels) {
    return;
  }
  OpData::Member member = MemberOf(node, *d, filter, bias);
  auto same = std::find_if(leader->members.begin(), leader->members.end(),
                           [&](const OpData::Member& m) { return m.node == node; });
  if (same != leader->members.end()) {
    *same = std::move(member);
  } else {
    leader->members.push_back(std::move(member));
  }
  PrepareFused(leader);
  d->fused_into = leader;
}

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  auto* d = static_cast<OpData*>(node->user_data);
  TF_LITE_ENSURE(context, d != nullptr && node->builtin_data != nullptr);
  d->absorbed = false;
  TF_LITE_ENSURE(context, NumInputs(node) == 2 || NumInputs(node) == 3);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* filter = GetInput(context, node, 1);
  const TfLiteTensor* bias = GetInput(context, node, 2);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input && filter && output);
  TF_LITE_ENSURE_EQ(context, NumDimensions(input), 4);
  TF_LITE_ENSURE_EQ(context, NumDimensions(filter), 4);

  TfLitePadding padding;
  if (d->kind == Kind::kConv) {
    const auto* p = static_cast<const TfLiteConvParams*>(node->builtin_data);
    padding = p->padding;
    d->stride_w = p->stride_width;
    d->stride_h = p->stride_height;
    d->dil_w = p->dilation_width_factor;
    d->dil_h = p->dilation_height_factor;
  } else {
    const auto* p =
        static_cast<const TfLiteDepthwiseConvParams*>(node->builtin_data);
    padding = p->padding;
    d->stride_w = p->stride_width;
    d->stride_h = p->stride_height;
    d->dil_w = p->dilation_width_factor;
    d->dil_h = p->dilation_height_factor;
  }
  const TfLiteFusedActivation activation =
      d->kind == Kind::kConv
          ? static_cast<const TfLiteConvParams*>(node->builtin_data)->activation
          : static_cast<const TfLiteDepthwiseConvParams*>(node->builtin_data)
                ->activation;

  d->batches = SizeOfDimension(input, 0);
  d->in_h = SizeOfDimension(input, 1);
  d->in_w = SizeOfDimension(input, 2);
  d->in_c = SizeOfDimension(input, 3);
  int channel_dim;
  if (d->kind == Kind::kConv) {
    d->out_c = SizeOfDimension(filter, 0);
    d->k_h = SizeOfDimension(filter, 1);
    d->k_w = SizeOfDimension(filter, 2);
    TF_LITE_ENSURE_EQ(context, SizeOfDimension(filter, 3), d->in_c);
    d->depth_multiplier = 1;
    channel_dim = 0;
  } else {
    TF_LITE_ENSURE_EQ(context, SizeOfDimension(filter, 0), 1);
    d->k_h = SizeOfDimension(filter, 1);
    d->k_w = SizeOfDimension(filter, 2);
    d->out_c = SizeOfDimension(filter, 3);
    TF_LITE_ENSURE(context, d->in_c > 0 && d->out_c % d->in_c == 0);
    d->depth_multiplier = d->out_c / d->in_c;
    channel_dim = 3;
  }
  TF_LITE_ENSURE(context, d->batches > 0 && d->in_c > 0 && d->out_c > 0);
  // Bounds well beyond any real network; they keep per-channel tables and
  // windows of a hostile model small.
  TF_LITE_ENSURE(context, d->out_c <= (1 << 16) && d->in_c <= (1 << 16) &&
                              d->k_h <= (1 << 12) && d->k_w <= (1 << 12));
  TF_LITE_ENSURE_MSG(
      context,
      ComputeWindow(padding, d->in_h, d->k_h, d->stride_h, d->dil_h, &d->out_h,
                    &d->pad_top, &d->pad_bottom) &&
          ComputeWindow(padding, d->in_w, d->k_w, d->stride_w, d->dil_w,
                        &d->out_w, &d->pad_left, &d->pad_right),
      "Convolution window, stride, dilation or padding does not fit the input.");
  if (bias != nullptr) {
    TF_LITE_ENSURE_EQ(context, NumElements(bias), d->out_c);
  }

  if (input->type == kTfLiteFloat32) {
    TF_LITE_ENSURE(context, filter->type == kTfLiteFloat32 &&
                                output->type == kTfLiteFloat32);
    TF_LITE_ENSURE(context, bias == nullptr || bias->type == kTfLiteFloat32);
    TF_LITE_ENSURE_OK(context, CalculateActivationRangeFloat(
                                   context, activation, &d->f_min, &d->f_max));
  } else {
    TF_LITE_ENSURE_MSG(
        context,
        (input->type == kTfLiteUInt8 || input->type == kTfLiteInt8) &&
            filter->type == input->type && output->type == input->type,
        "Convolution needs float32, or uint8 / int8 tensors of one type.");
    TF_LITE_ENSURE(context, bias == nullptr || bias->type == kTfLiteInt32);
  }
  TF_LITE_ENSURE_OK(context, ResizeOutput(context, output,
                                          {d->batches, d->out_h, d->out_w,
                                           d->out_c}));

  std::vector<float> filter_scales;
  if (input->type != kTfLiteFloat32) {
    float in_scale, out_scale;
    TF_LITE_ENSURE_OK(context, GetPerTensorQuantization(context, input,
                                                        &in_scale, &d->in_zp));
    TF_LITE_ENSURE_OK(context, GetPerTensorQuantization(context, output,
                                                        &out_scale, &d->out_zp));
    TF_LITE_ENSURE_OK(context, GetChannelQuantization(
                                   context, filter, channel_dim, d->out_c,
                                   &filter_scales, &d->filter_zp));
    d->multiplier.resize(d->out_c);
    d->shift.resize(d->out_c);
    for (int c = 0; c < d->out_c; ++c) {
      const double m = static_cast<double>(in_scale) * filter_scales[c] /
                       static_cast<double>(out_scale);
      QuantizeMultiplier(m, &d->multiplier[c], &d->shift[c]);
    }
    TF_LITE_ENSURE_OK(context, CalculateActivationRangeQuantized(
                                   context, activation, output, &d->act_min,
                                   &d->act_max));
  }

  const double macs = static_cast<double>(d->batches) * d->out_h * d->out_w *
                      d->out_c * d->k_h * d->k_w *
                      (d->kind == Kind::kConv ? d->in_c : 1);
  d->threaded = macs >= kMinThreadedMacs;

  d->direct = UsesDirect(*d, input, filter);
  d->quantized_direct = false;
  if (input->type == kTfLiteUInt8 && d->kind == Kind::kConv && d->in_c == 1 &&
      IsConstant(filter) && (bias == nullptr || IsConstant(bias)) && d->dil_h == 1 &&
      d->dil_w == 1 && d->pad_top == 0 && d->pad_left == 0 && d->pad_bottom == 0 &&
      d->pad_right == 0 &&
      std::all_of(d->filter_zp.begin(), d->filter_zp.end(),
                  [&](int32_t z) { return z == d->filter_zp[0]; })) {
    DirectConvShape shape;
    shape.batches = d->batches;
    shape.in_h = d->in_h;
    shape.in_w = d->in_w;
    shape.out_h = d->out_h;
    shape.out_w = d->out_w;
    shape.out_c = d->out_c;
    shape.k_h = d->k_h;
    shape.k_w = d->k_w;
    shape.stride_h = d->stride_h;
    shape.stride_w = d->stride_w;
    if (QuantizedDirectConv::Fits(shape, filter->data.uint8, d->filter_zp[0])) {
      d->qdirect.Prepare(shape, filter->data.uint8, d->filter_zp[0],
                         bias ? bias->data.i32 : nullptr, d->in_zp, d->out_zp,
                         d->multiplier.data(), d->shift.data(), d->act_min, d->act_max,
                         BestDirectConvIsa());
      d->quantized_direct = true;
    }
  }
  // Only where the direct kernel would run: it gives the portable loop's
  // bytes, and so does the table.
  d->pointwise_table = d->quantized_direct && d->k_h == 1 && d->k_w == 1 &&
                       d->out_c <= kMaxTableChannels;
  if (d->pointwise_table) {
    BuildPointwiseTable(d, filter->data.uint8, bias ? bias->data.i32 : nullptr);
    d->quantized_direct = false;
  }
  d->packer = nullptr;
  if (d->quantized_direct) d->packer = FindPacker(context, node, *d);
  d->fused_into = nullptr;
  d->fused_active = false;
  d->members.clear();
  if (d->quantized_direct) {
    d->members.push_back(MemberOf(node, *d, filter, bias));
    JoinSiblings(context, node, d, filter, bias);
    if (d->fused_into != nullptr) d->members.clear();
  }
  if (d->direct) {
    const int length = PhaseLength(*d);
    d->direct_phases.assign(static_cast<size_t>(d->in_h) * d->stride_w * length, 0.0f);
    d->direct_offsets.resize(d->k_w);
    for (int kx = 0; kx < d->k_w; ++kx) {
      d->direct_offsets[kx] = (kx % d->stride_w) * length + kx / d->stride_w;
    }
  }
  d->pointwise = !d->direct && !d->quantized_direct && !d->pointwise_table &&
                 PreparePointwise(context, d, input, filter, bias);
  if (d->direct || d->quantized_direct || d->pointwise_table || d->pointwise) {
    if (d->pointwise) {
      AbsorbConcatenation(context, node, d);
      // The live range and constant codes outlive the operator.
      if (d->op != nullptr) xnn_delete_operator(d->op);
      d->op = nullptr;
      d->setup_in = nullptr;
      d->setup_out = nullptr;
      std::fill(d->op_pads, d->op_pads + 4, -1);
      return kTfLiteOk;
    }
    d->DeleteOp();
    std::fill(d->op_pads, d->op_pads + 4, -1);
    return kTfLiteOk;
  }
  const int pads[4] = {d->pad_top, d->pad_left, d->pad_bottom, d->pad_right};
  if (d->op == nullptr || !std::equal(pads, pads + 4, d->op_pads)) {
    d->DeleteOp();
    TryCreateXnnpack(d, input, filter, bias, output, filter_scales);
    std::copy(pads, pads + 4, d->op_pads);
  }
  d->setup_in = nullptr;
  return kTfLiteOk;
}

int32_t Saturate32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) {
    return std::numeric_limits<int32_t>::max();
  }
  if (v < std::numeric_limits<int32_t>::min()) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(v);
}

// Portable loops, used when XNNPACK does not take the node.
template <typename T>
void RunQuantized(const OpData& d, const T* in, const T* filter,
                  const int32_t* bias, T* out) {
  const bool dw = d.kind == Kind::kDepthwise;
  for (int b = 0; b < d.batches; ++b) {
    for (int oy = 0; oy < d.out_h; ++oy) {
      for (int ox = 0; ox < d.out_w; ++ox) {
        T* o = out + ((static_cast<size_t>(b) * d.out_h + oy) * d.out_w + ox) *
                         d.out_c;
        for (int oc = 0; oc < d.out_c; ++oc) {
          int64_t acc = 0;
          const int32_t fzp = d.filter_zp[oc];
          for (int ky = 0; ky < d.k_h; ++ky) {
            const int iy = oy * d.stride_h - d.pad_top + ky * d.dil_h;
            if (iy < 0 || iy >= d.in_h) continue;
            for (int kx = 0; kx < d.k_w; ++kx) {
              const int ix = ox * d.stride_w - d.pad_left + kx * d.dil_w;
              if (ix < 0 || ix >= d.in_w) continue;
              const T* px =
                  in + ((static_cast<size_t>(b) * d.in_h + iy) * d.in_w + ix) *
                           d.in_c;
              if (dw) {
                const int ic = oc / d.depth_multiplier;
                const int32_t f =
                    filter[(static_cast<size_t>(ky) * d.k_w + kx) * d.out_c + oc];
                acc += static_cast<int64_t>(px[ic] - d.in_zp) * (f - fzp);
              } else {
                const T* f = filter +
                             ((static_cast<size_t>(oc) * d.k_h + ky) * d.k_w + kx) *
                                 d.in_c;
                for (int ic = 0; ic < d.in_c; ++ic) {
                  acc += static_cast<int64_t>(px[ic] - d.in_zp) * (f[ic] - fzp);
                }
              }
            }
          }
          if (bias != nullptr) acc += bias[oc];
          int32_t v = MultiplyByQuantizedMultiplier(Saturate32(acc),
                                                    d.multiplier[oc], d.shift[oc]);
          int64_t q = static_cast<int64_t>(v) + d.out_zp;
          q = std::max<int64_t>(d.act_min, std::min<int64_t>(d.act_max, q));
          o[oc] = static_cast<T>(q);
        }
      }
    }
  }
}

void RunFloat(const OpData& d, const float* in, const float* filter,
              const float* bias, float* out) {
  const bool dw = d.kind == Kind::kDepthwise;
  for (int b = 0; b < d.batches; ++b) {
    for (int oy = 0; oy < d.out_h; ++oy) {
      for (int ox = 0; ox < d.out_w; ++ox) {
        float* o = out +
                   ((static_cast<size_t>(b) * d.out_h + oy) * d.out_w + ox) *
                       d.out_c;
        for (int oc = 0; oc < d.out_c; ++oc) {
          float acc = bias ? bias[oc] : 0.0f;
          for (int ky = 0; ky < d.k_h; ++ky) {
            const int iy = oy * d.stride_h - d.pad_top + ky * d.dil_h;
            if (iy < 0 || iy >= d.in_h) continue;
            for (int kx = 0; kx < d.k_w; ++kx) {
              const int ix = ox * d.stride_w - d.pad_left + kx * d.dil_w;
              if (ix < 0 || ix >= d.in_w) continue;
              const float* px =
                  in + ((static_cast<size_t>(b) * d.in_h + iy) * d.in_w + ix) *
                           d.in_c;
              if (dw) {
                acc += px[oc / d.depth_multiplier] *
                       filter[(static_cast<size_t>(ky) * d.k_w + kx) * d.out_c + oc];
              } else {
                const float* f =
                    filter + ((static_cast<size_t>(oc) * d.k_h + ky) * d.k_w + kx) *
                                 d.in_c;
                for (int ic = 0; ic < d.in_c; ++ic) acc += px[ic] * f[ic];
              }
            }
          }
          o[oc] = std::max(d.f_min, std::min(d.f_max, acc));
        }
      }
    }
  }
}

TfLiteStatus RunXnnpack(TfLiteContext* context, OpData* d,
                        const TfLiteTensor* input, TfLiteTensor* output) {
  const void* in = input->data.raw_const;
  // XNNPACK may read a few bytes past the input's end; memory we did not
  // allocate with slack (a caller's buffer, a constant) is copied first.
  if (input->allocation != input->data.raw_const) {
    d->scratch.resize(input->bytes + XNN_EXTRA_BYTES);
    memcpy(d->scratch.data(), in, input->bytes);
    in = d->scratch.data();
  }
  pthreadpool_t pool = d->threaded ? GetThreadpool(context) : nullptr;
  const int dims[3] = {d->batches, d->in_h, d->in_w};
  if (in != d->setup_in || output->data.raw != d->setup_out ||
      pool != d->setup_pool || !std::equal(dims, dims + 3, d->setup_dims)) {
    enum xnn_status s;
    if (input->type == kTfLiteFloat32) {
      s = xnn_setup_convolution2d_nhwc_f32(
          d->op, d->batches, d->in_h, d->in_w, static_cast<const float*>(in),
          output->data.f, pool);
    } else if (input->type == kTfLiteUInt8) {
      s = xnn_setup_convolution2d_nhwc_qu8(
          d->op, d->batches, d->in_h, d->in_w, static_cast<const uint8_t*>(in),
          output->data.uint8 + d->live_begin, pool);
    } else {
      s = xnn_setup_convolution2d_nhwc_qc8(
          d->op, d->batches, d->in_h, d->in_w, static_cast<const int8_t*>(in),
          output->data.int8, pool);
    }
    TF_LITE_ENSURE_MSG(context, s == xnn_status_success,
                       "XNNPACK convolution setup failed.");
    d->setup_in = in;
    d->setup_out = output->data.raw;
    d->setup_pool = pool;
    std::copy(dims, dims + 3, d->setup_dims);
  }
  if (!d->constant_codes.empty()) FillConstantChannels(*d, output->data.uint8);
  TF_LITE_ENSURE_MSG(context, xnn_run_operator(d->op, pool) == xnn_status_success,
                     "XNNPACK convolution failed.");
  return kTfLiteOk;
}

TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  auto* d = static_cast<OpData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* filter = GetInput(context, node, 1);
  const TfLiteTensor* bias = GetInput(context, node, 2);
  TfLiteTensor* output = GetOutput(context, node, 0);
  if (d->absorbed) return kTfLiteOk;
  if (d->pointwise_table) {
    RunPointwiseTable(*d, input->data.uint8, output->data.uint8);
    return kTfLiteOk;
  }
  if (d->fused_into != nullptr) return kTfLiteOk;  // written by the leader
  if (d->quantized_direct) {
    const OpData* p = d->packer;
    const QuantizedDirectConv* packer =
        p == nullptr ? nullptr : p->fused_active ? &p->fused : &p->qdirect;
    if (!d->fused_active) {
      d->qdirect.Run(input->data.uint8, output->data.uint8, packer);
      return kTfLiteOk;
    }
    // An output that nothing reads may share its memory with a later
    // member's: the members then run one after another, in plan order, as
    // they would unfused.
    for (size_t i = 0; i < d->members.size(); ++i) {
      const TfLiteTensor& a = context->tensors[d->members[i].output];
      for (size_t j = i + 1; j < d->members.size(); ++j) {
        const TfLiteTensor& b = context->tensors[d->members[j].output];
        if (a.data.raw < b.data.raw + b.bytes && b.data.raw < a.data.raw + a.bytes) {
          for (const OpData::Member& m : d->members) {
            auto* md = static_cast<OpData*>(m.node->user_data);
            md->qdirect.Run(input->data.uint8, context->tensors[m.output].data.uint8);
          }
          return kTfLiteOk;
        }
      }
    }
    QuantizedDirectConv::ChannelOutput channels[QuantizedDirectConv::kMaxChannels];
    int c = 0;
    for (const OpData::Member& m : d->members) {
      uint8_t* out = context->tensors[m.output].data.uint8;
      for (int j = 0; j < m.channels; ++j) channels[c++] = {out + j, m.channels};
    }
    d->fused.Run(input->data.uint8, channels, packer);
    return kTfLiteOk;
  }
  if (d->direct) {
    RunDirect(d, input->data.f, filter->data.f, bias ? bias->data.f : nullptr, output->data.f);
    return kTfLiteOk;
  }
  if (d->all_constant) {
    FillConstantChannels(*d, output->data.uint8);
    return kTfLiteOk;
  }
  if (d->pointwise) {
    if (!d->constant_codes.empty()) FillConstantChannels(*d, output->data.uint8);
    TF_LITE_ENSURE_MSG(context, RunPointwise(context, *d, input, output->data.uint8),
                       "A concatenated input changed size.");
    return kTfLiteOk;
  }
  if (d->op != nullptr) return RunXnnpack(context, d, input, output);
  switch (input->type) {
    case kTfLiteFloat32:
      RunFloat(*d, input->data.f, filter->data.f, bias ? bias->data.f : nullptr,
               output->data.f);
      return kTfLiteOk;
    case kTfLiteUInt8:
      RunQuantized<uint8_t>(*d, input->data.uint8, filter->data.uint8,
                            bias ? bias->data.i32 : nullptr, output->data.uint8);
      return kTfLiteOk;
    case kTfLiteInt8:
      RunQuantized<int8_t>(*d, input->data.int8, filter->data.int8,
                           bias ? bias->data.i32 : nullptr, output->data.int8);
      return kTfLiteOk;
    default:
      return kTfLiteError;
  }
}

}  // namespace
}  // namespace conv

bool ConvCodeMap(TfLiteContext*, TfLiteNode* node, const TfLiteRegistration* registration,
                 bool absorb, CodeMap* map) {
  if (registration->invoke != conv::Eval) return false;
  auto* d = static_cast<conv::OpData*>(node->user_data);
  // One channel into one, position for position.
  if (d == nullptr || !d->pointwise_table || d->out_c != 1 || d->stride_h != 1 ||
      d->stride_w != 1 || d->table.size() != 256) {
    return false;
  }
  map->source = node->inputs->data[0];
  std::copy(d->table.begin(), d->table.end(), map->table);
  if (absorb) d->absorbed = true;
  return true;
}

TfLiteRegistration* Register_CONV_2D() {
  static TfLiteRegistration r = {conv::Init<conv::Kind::kConv>, conv::Free,
                                 conv::Prepare, conv::Eval, nullptr, 0,
                                 nullptr, 1};
  return &r;
}

TfLiteRegistration* Register_DEPTHWISE_CONV_2D() {
  static TfLiteRegistration r = {conv::Init<conv::Kind::kDepthwise>,
                                 conv::Free, conv::Prepare, conv::Eval,
                                 nullptr, 0, nullptr, 1};
  return &r;
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
