#include "tflite/kernels/direct_conv.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "tflite/kernels/direct_conv_loops.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace {

using direct_conv_internal::kPairRows;
using direct_conv_internal::kWideChunk;
using direct_conv_internal::Loop;
using direct_conv_internal::LoopFn;
using direct_conv_internal::RowBlockFn;
using direct_conv_internal::RowLoop;
using direct_conv_internal::Store;

// Output positions per block of the portable loop and of VNNI (a 512-bit
// vector): the most any level takes, which bounds the packed rows.
constexpr int kWideLanes = 16;
constexpr int kRowsPerGroup = 4;
// Bytes of weights per pass along rows at SSE2 and AVX2: half the first-
// level data cache of the cores measured, the rest for the input's rows.
constexpr int kTileBytes = 16384;
// int32 elements per vector of the widest of those levels.
constexpr int kPartialAlign = 8;

// kRows output rows at once share every weight; a last partial step
// recomputes rows of the previous one and stores only the new ones.
template <int kOut, int kRows, int kLanes>
TFLITE_VECTOR_CLONES void RunPortable(const Loop& l) {
  const DirectConvShape& s = *l.s;
  const size_t row_size = static_cast<size_t>(s.stride_w) * l.length;
  for (int oy = 0; oy < s.out_h; oy += kRows) {
    const int oy0 = std::min(oy, s.out_h - kRows);
    for (int ox0 = 0; ox0 < s.out_w; ox0 += kLanes) {
      int32_t acc[kRows][kOut][kLanes] = {};
      const uint32_t* rows[kRows];
      for (int r = 0; r < kRows; ++r) {
        rows[r] = l.packed + static_cast<size_t>((oy0 + r) * s.stride_h) * row_size + ox0;
      }
      const int32_t* w = l.step_weights;
      for (int i = 0; i < l.steps; ++i, w += kOut) {
        const int64_t off = l.step_offsets[i];
        for (int r = 0; r < kRows; ++r) {
          const uint8_t* x = reinterpret_cast<const uint8_t*>(rows[r] + off);
          for (int c = 0; c < kOut; ++c) {
            int8_t wb[4];
            std::memcpy(wb, &w[c], 4);
            for (int j = 0; j < kLanes; ++j) {
              acc[r][c][j] += x[4 * j] * wb[0] + x[4 * j + 1] * wb[1] +
                              x[4 * j + 2] * wb[2] + x[4 * j + 3] * wb[3];
            }
          }
        }
      }
      const int n = std::min(kLanes, s.out_w - ox0);
      for (int r = 0; r < kRows; ++r) {
        if (oy0 + r < oy) continue;
        for (int c = 0; c < kOut; ++c) Store<kLanes>(l, c, oy0 + r, ox0, n, acc[r][c]);
      }
    }
  }
}

// Four rows at once, fewer for wide outputs or short images.
template <int kOut>
LoopFn PickRows(int out_h) {
  if (out_h >= 4 && kOut <= 6) return RunPortable<kOut, 4, kWideLanes>;
  if (out_h >= 2) return RunPortable<kOut, 2, kWideLanes>;
  return RunPortable<kOut, 1, kWideLanes>;
}

LoopFn PickLoop(DirectConvIsa isa, int out_c, int out_h) {
#if defined(__x86_64__)
  if (isa == DirectConvIsa::kAvx512Vnni) return direct_conv_internal::vnni::PickLoop(out_c, out_h);
  if (isa == DirectConvIsa::kAvx2) return direct_conv_internal::avx2::PickLoop(out_c, out_h);
  if (isa == DirectConvIsa::kSse2) return direct_conv_internal::sse2::PickLoop(out_c, out_h);
#endif
  (void)isa;
  switch (out_c) {
    case 1: return PickRows<1>(out_h);
    case 2: return PickRows<2>(out_h);
    case 3: return PickRows<3>(out_h);
    case 4: return PickRows<4>(out_h);
    case 5: return PickRows<5>(out_h);
    case 6: return PickRows<6>(out_h);
    case 7: return PickRows<7>(out_h);
    default: return PickRows<8>(out_h);
  }
}

// Input rows per packed word, and positions per block.
bool IsWide(DirectConvIsa isa) {
  return isa == DirectConvIsa::kSse2 || isa == DirectConvIsa::kAvx2;
}
int GroupRows(DirectConvIsa isa) { return IsWide(isa) ? kPairRows : kRowsPerGroup; }

// Groups start at rows oy * stride_h + group_rows * g: with a stride that is
// a multiple of the group's rows (or of 2), only every so many rows start
// one.
int PackStep(int stride_h, int group_rows) {
  if (stride_h % group_rows == 0) return group_rows;
  return stride_h % 2 == 0 && group_rows % 2 == 0 ? 2 : 1;
}
// Positions per block. VNNI takes 512-bit vectors whatever the row's
// width: on the cores measured (Zen 4 class, see the benchmark's peaks) a
// 512-bit vpdpbusd costs what a 256-bit one does, so a narrower vector
// never saves an instruction.
int Lanes(DirectConvIsa isa) {
#if defined(__x86_64__)
  if (isa == DirectConvIsa::kAvx512Vnni) return direct_conv_internal::vnni::kLanes;
  if (isa == DirectConvIsa::kAvx2) return direct_conv_internal::avx2::kLanes;
  if (isa == DirectConvIsa::kSse2) return direct_conv_internal::sse2::kLanes;
#endif
  (void)isa;
  return kWideLanes;
}

DirectConvIsa DetectIsa() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  // Every extension the VNNI loops are compiled for must be reported: the
  // compiler also emits 128- and 256-bit EVEX forms there (AVX-512 VL, in
  // the requantising stores and the lane sums), not only 512-bit ones.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vnni")) {
    return DirectConvIsa::kAvx512Vnni;
  }
  if (__builtin_cpu_supports("avx2")) return DirectConvIsa::kAvx2;
  return DirectConvIsa::kSse2;
#else
  return DirectConvIsa::kPortable;
#endif
}

// Orders steps (their offsets, and `width` weights per channel each) by
// the first channel with a nonzero weight, keeping their order otherwise,
// and returns where each first channel's steps start (out_c + 1 entries):
// the loops run the steps of first channel f for channels f on only, so
// that fused siblings with smaller supports, put first, add no products
// of zero weights where they have none.
template <typename W>
std::vector<int> GroupByFirstChannel(int out_c, int width, std::vector<int64_t>* offsets,
                                     std::vector<W>* weights) {
  const size_t n = offsets->size(), step = static_cast<size_t>(out_c) * width;
  std::vector<int> first(n, out_c);
  for (size_t i = 0; i < n; ++i) {
    for (int c = 0; c < out_c && first[i] == out_c; ++c) {
      const W* w = weights->data() + i * step + static_cast<size_t>(c) * width;
      if (std::any_of(w, w + width, [](W v) { return v != 0; })) first[i] = c;
    }
  }
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return first[a] < first[b]; });
  std::vector<int64_t> sorted_offsets(n);
  std::vector<W> sorted_weights(weights->size());
  std::vector<int> starts(out_c + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    sorted_offsets[i] = (*offsets)[order[i]];
    std::copy_n(weights->data() + order[i] * step, step, sorted_weights.data() + i * step);
    ++starts[first[i] + 1];
  }
  for (int c = 0; c < out_c; ++c) starts[c + 1] += starts[c];
  *offsets = std::move(sorted_offsets);
  *weights = std::move(sorted_weights);
  return starts;
}

// The steps times the channels each runs, from GroupByFirstChannel's
// starts.
double ChannelSteps(const std::vector<int>& starts) {
  const int out_c = static_cast<int>(starts.size()) - 1;
  double total = 0;
  for (int c = 0; c < out_c; ++c) total += static_cast<double>(starts[c + 1] - starts[c]) * (out_c - c);
  return total;
}

// Vectors a row takes across positions: a last part of at most half a
// vector takes half of one (two rows share it, see RunAcross).
double RowVectors(int out_w, int lanes) {
  const int rest = out_w % lanes;
  return out_w / lanes + (rest == 0 ? 0.0 : 2 * rest <= lanes ? 0.5 : 1.0);
}

std::atomic<int>& IsaCap() {
  static std::atomic<int> cap{static_cast<int>(DirectConvIsa::kAvx512Vnni)};
  return cap;
}

}  // namespace

const char* DirectConvIsaName(DirectConvIsa isa) {
  switch (isa) {
    case DirectConvIsa::kPortable: return "portable";
    case DirectConvIsa::kSse2: return "sse2";
    case DirectConvIsa::kAvx2: return "avx2";
    case DirectConvIsa::kAvx512Vnni: return "avx512vnni";
  }
  return "unknown";
}

DirectConvIsa CpuDirectConvIsa() {
  static const DirectConvIsa isa = DetectIsa();
  return isa;
}

DirectConvIsa BestDirectConvIsa() {
  return static_cast<DirectConvIsa>(std::min(static_cast<int>(CpuDirectConvIsa()),
                                             IsaCap().load(std::memory_order_relaxed)));
}

ScopedDirectConvIsaCap::ScopedDirectConvIsaCap(DirectConvIsa cap)
    : previous_(static_cast<DirectConvIsa>(IsaCap().load(std::memory_order_relaxed))) {
  IsaCap().store(static_cast<int>(cap), std::memory_order_relaxed);
}

ScopedDirectConvIsaCap::~ScopedDirectConvIsaCap() {
  IsaCap().store(static_cast<int>(previous_), std::memory_order_relaxed);
}

int QuantizedDirectConv::RowLoopMinColumns(DirectConvIsa isa) {
  return isa == DirectConvIsa::kAvx512Vnni ? 1 : kWideChunk;
}

bool QuantizedDirectConv::HasRowLoop(DirectConvIsa isa, const DirectConvShape& s) {
#if defined(__x86_64__)
  return isa != DirectConvIsa::kPortable && s.out_c <= kMaxRowChannels &&
         s.k_w >= RowLoopMinColumns(isa);
#else
  (void)isa;
  (void)s;
  return false;
#endif
}

bool QuantizedDirectConv::Fits(const DirectConvShape& s, const uint8_t* filter,
                               int32_t filter_zp) {
  if (s.out_c <= 0 || s.out_c > kMaxChannels) return false;
  const std::vector<int32_t> zps(s.out_c, filter_zp);
  return Fits(s, filter, zps.data());
}

bool QuantizedDirectConv::Fits(const DirectConvShape& s, const uint8_t* filter,
                               const int32_t* filter_zp) {
  if (s.batches <= 0 || s.out_c <= 0 || s.out_c > kMaxChannels || s.k_h <= 0 ||
      s.k_w <= 0 || s.stride_h <= 0 || s.stride_w <= 0 || s.in_h < s.k_h ||
      s.in_w < s.k_w) {
    return false;
  }
  if (static_cast<int64_t>(s.k_h) * s.k_w > kMaxTaps) return false;
  if (s.out_h != (s.in_h - s.k_h) / s.stride_h + 1 ||
      s.out_w != (s.in_w - s.k_w) / s.stride_w + 1) {
    return false;
  }
  // The packed rows hold about the input's columns plus a vector of lanes
  // per phase: strides beyond the input only waste them, and the whole
  // packing stays within kMaxPackedWords.
  if (s.stride_h > s.in_h || s.stride_w > s.in_w) return false;
  const int64_t lanes = kWideLanes;
  const int64_t length = (s.out_w + lanes - 1) / lanes * lanes + (s.k_w - 1) / s.stride_w + 1;
  if (static_cast<int64_t>(s.in_h) * s.stride_w * length > kMaxPackedWords) return false;
  const size_t taps = static_cast<size_t>(s.k_h) * s.k_w;
  for (size_t i = 0; i < taps * s.out_c; ++i) {
    const int32_t v = static_cast<int32_t>(filter[i]) - filter_zp[i / taps];
    if (v < -128 || v > 127) return false;
  }
  return true;
}

void QuantizedDirectConv::Prepare(const DirectConvShape& s, const uint8_t* filter,
                                  int32_t filter_zp, const int32_t* bias, int32_t in_zp,
                                  int32_t out_zp, const int32_t* multiplier,
                                  const int* shift, int32_t act_min, int32_t act_max,
                                  DirectConvIsa isa) {
  const std::vector<int32_t> zps(s.out_c, filter_zp), out_zps(s.out_c, out_zp),
      mins(s.out_c, act_min), maxs(s.out_c, act_max);
  Prepare(s, filter, zps.data(), bias, in_zp, out_zps.data(), multiplier, shift, mins.data(),
          maxs.data(), isa);
}

void QuantizedDirectConv::Prepare(const DirectConvShape& s, const uint8_t* filter,
                                  const int32_t* filter_zp, const int32_t* bias, int32_t in_zp,
                                  const int32_t* out_zp, const int32_t* multiplier,
                                  const int* shift, const int32_t* act_min,
                                  const int32_t* act_max, DirectConvIsa isa) {
  s_ = s;
  isa_ = isa;
  chunks_per_tile_ = 0;
  partial_.assign(kPartialAlign, 0);
  windows_.clear();
  out_zp_.assign(out_zp, out_zp + s.out_c);
  act_min_.assign(act_min, act_min + s.out_c);
  act_max_.assign(act_max, act_max + s.out_c);
  group_rows_ = GroupRows(isa);
  groups_ = (s.k_h + group_rows_ - 1) / group_rows_;
  lanes_ = Lanes(isa);
  const int blocks = (s.out_w + lanes_ - 1) / lanes_;
  length_ = blocks * lanes_ + (s.k_w - 1) / s.stride_w + 1;
  weights_.assign(static_cast<size_t>(groups_) * s.k_w * s.out_c, 0);
  constant_.assign(s.out_c, 0);
  // Each weight word holds the group's rows low to high: bytes, or int16.
  const int bits = 32 / group_rows_;
  for (int c = 0; c < s.out_c; ++c) {
    int64_t sum = 0;
    for (int ky = 0; ky < s.k_h; ++ky) {
      for (int kx = 0; kx < s.k_w; ++kx) {
        const int32_t v =
            static_cast<int32_t>(filter[(static_cast<size_t>(c) * s.k_h + ky) * s.k_w + kx]) -
            filter_zp[c];
        sum += v;
        const int g = ky / group_rows_;
        int32_t& word = weights_[(static_cast<size_t>(g) * s.k_w + kx) * s.out_c + c];
        uint32_t u;
        std::memcpy(&u, &word, 4);
        const uint32_t code = static_cast<uint32_t>(v) & ((uint64_t{1} << bits) - 1);
        u |= code << (bits * (ky % group_rows_));
        std::memcpy(&word, &u, 4);
      }
    }
    // Sum of (x - in_zp) * v = sum of x * v - in_zp * sum of v: every tap
    // lies inside the image, so the second term is a constant. Kept in
    // int64 with the bias, so that the total saturates exactly where the
    // reference's does.
    constant_[c] = (bias ? bias[c] : 0) - static_cast<int64_t>(in_zp) * sum;
  }
  multiplier_.assign(multiplier, multiplier + s.out_c);
  shift_.assign(shift, shift + s.out_c);
  PrepareVectorQuant(filter, filter_zp);
  offsets_.resize(s.k_w);
  for (int kx = 0; kx < s.k_w; ++kx) {
    offsets_[kx] = (kx % s.stride_w) * length_ + kx / s.stride_w;
  }
  step_offsets_.clear();
  step_weights_.clear();
  PrepareSteps();
  // Which loop runs, at every level, decided here and nowhere else:
  //  - the portable loop always runs across output positions;
  //  - a vector level runs along the filter's rows exactly when it has a
  //    row loop for the shape (HasRowLoop: at most kMaxRowChannels
  //    channels, and rows at least RowLoopMinColumns wide: 16 columns for
  //    SSE2 and AVX2, whose row loops read chunks of 16, any width for VNNI,
  //    whose dot products pair short rows) and its estimate of the cycles
  //    along rows is below its estimate across positions (packing
  //    included; the per-level constants are beside each estimate).
  along_rows_ = HasRowLoop(isa, s) && (isa == DirectConvIsa::kAvx512Vnni
                                           ? PrepareAlongRows(s, filter, filter_zp)
                                           : PrepareWideRows(s, filter, filter_zp));
  if (along_rows_) {
    packed_.clear();
    packed_.shrink_to_fit();
    words_.clear();
    zero_row_.clear();
    return;
  }
  row_weights_.clear();
  pieces_.clear();
  chunk_offsets_.clear();
  wide_row_weights_.clear();
  chunk_starts_.clear();
  const size_t row_size = static_cast<size_t>(s.stride_w) * length_;
  packed_.assign(static_cast<size_t>(s.in_h) * row_size, 0);
  words_.assign(s.in_w, 0);
  // Rows past the image read as zeros (their weights are zero).
  zero_row_.assign(s.in_w, 0);
}

void QuantizedDirectConv::PrepareVectorQuant(const uint8_t* filter, const int32_t* filter_zp) {
  const DirectConvShape& s = s_;
  const size_t taps = static_cast<size_t>(s.k_h) * s.k_w;
  vector_quant_.assign(s.out_c, {});
  for (int c = 0; c < s.out_c; ++c) {
    // The largest sum of products a window can reach.
    int64_t reach = 0;
    for (size_t i = 0; i < taps; ++i) {
      reach += 255 * std::abs(static_cast<int32_t>(filter[c * taps + i]) - filter_zp[c]);
    }
    const int64_t limit = int64_t{1} << 29;
    direct_conv_internal::VectorQuant& q = vector_quant_[c];
    q.vector = multiplier_[c] >= 0 &&
               std::abs(constant_[c]) + reach <= std::numeric_limits<int32_t>::max() &&
               std::abs(int64_t{out_zp_[c]}) <= limit && std::abs(int64_t{act_min_[c]}) <= limit &&
               std::abs(int64_t{act_max_[c]}) <= limit;
    if (!q.vector) continue;
    q.constant = static_cast<int32_t>(constant_[c]);
    q.out_zp = out_zp_[c];
    q.act_min = act_min_[c];
    q.act_max = act_max_[c];
#if defined(__x86_64__)
    q.lanes = RequantizerLanes(Requantizer(multiplier_[c], shift_[c]));
#endif
  }
}

bool QuantizedDirectConv::PrepareAlongRows(const DirectConvShape& s, const uint8_t* filter,
                                           const int32_t* filter_zp) {
#if defined(__x86_64__)
  // The filter's rows in 32-byte halves: two neighbouring halves of a row
  // make a whole piece, and the rows' odd last halves pair up across rows.
  struct Half {
    int64_t offset;
    int ky, kx, n;
  };
  std::vector<RowPiece> whole, split;
  std::vector<std::pair<Half, Half>> whole_halves, split_halves;
  std::vector<Half> odd;
  for (int ky = 0; ky < s.k_h; ++ky) {
    std::vector<Half> halves;
    for (int kx = 0; kx < s.k_w; kx += 32) {
      halves.push_back({static_cast<int64_t>(ky) * s.in_w + kx, ky, kx, std::min(32, s.k_w - kx)});
    }
    size_t i = 0;
    for (; i + 1 < halves.size(); i += 2) whole_halves.push_back({halves[i], halves[i + 1]});
    if (i < halves.size()) odd.push_back(halves[i]);
  }
  for (size_t i = 0; i < odd.size(); i += 2) {
    split_halves.push_back({odd[i], i + 1 < odd.size() ? odd[i + 1] : Half{odd[i].offset, 0, 0, 0}});
  }
  // The pieces and their weights; pieces with no nonzero weight for any
  // channel are left out (pattern filters leave whole stretches of rows at
  // zero).
  std::vector<RowPiece> pieces;
  std::vector<int8_t> weights;
  int whole_kept = 0, split_kept = 0;
  auto add = [&](const Half& low, const Half& high, bool split_piece) {
    auto mask = [](int n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; };
    RowPiece piece;
    piece.low = low.offset;
    piece.high = high.offset;
    piece.low_mask = split_piece ? mask(low.n) : mask(low.n) | mask(high.n) << 32;
    piece.high_mask = split_piece ? mask(high.n) << 32 : 0;
    const size_t at = weights.size();
    weights.resize(at + static_cast<size_t>(s.out_c) * 64, 0);
    bool any = false;
    for (int c = 0; c < s.out_c; ++c) {
      for (int half = 0; half < 2; ++half) {
        const Half& h = half == 0 ? low : high;
        for (int i = 0; i < h.n; ++i) {
          const int32_t v = static_cast<int32_t>(
                                filter[(static_cast<size_t>(c) * s.k_h + h.ky) * s.k_w + h.kx + i]) -
                            filter_zp[c];
          weights[at + static_cast<size_t>(c) * 64 + 32 * half + i] = static_cast<int8_t>(v);
          any = any || v != 0;
        }
      }
    }
    if (!any) {
      weights.resize(at);
      return;
    }
    pieces.push_back(piece);
    ++(split_piece ? split_kept : whole_kept);
  };
  for (const auto& [low, high] : whole_halves) add(low, high, false);
  for (const auto& [low, high] : split_halves) add(low, high, true);
  // Estimated cycles each way, from the loops' rates on a Zen 4 class core:
  // about 1.6 cycles per 512-bit dot product along rows with one load, 2
  // with two, 1.2 per dot product across positions (a 512-bit one costs
  // what a 256-bit one does there), plus packing at about 0.7 cycles per
  // word written or read, shared in practice by the window's several
  // filters (a third is counted here). Both ways skip what is zero.
  const int64_t positions = static_cast<int64_t>(s.out_h) * s.out_w;
  const double along =
      static_cast<double>(positions) * s.out_c * (1.6 * whole_kept + 2.0 * split_kept);
  const double blocks = RowVectors(s.out_w, lanes_);
  const int step = PackStep(s.stride_h, group_rows_);
  const double pack = 0.7 * ((s.in_h + step - 1) / step) *
                      (s.in_w + static_cast<double>(s.stride_w) * length_);
  const double across =
      static_cast<double>(s.out_h) * blocks * ChannelSteps(step_starts_) * 1.2 + pack / 3;
  if (!(along < across)) return false;
  whole_pieces_ = whole_kept;
  split_pieces_ = split_kept;
  pieces_ = std::move(pieces);
  row_weights_ = std::move(weights);
  return true;
#else
  (void)s;
  (void)filter;
  (void)filter_zp;
  return false;
#endif
}

void QuantizedDirectConv::PrepareSteps() {
  const int64_t row_size = static_cast<int64_t>(s_.stride_w) * length_;
  for (int g = 0; g < groups_; ++g) {
    for (int kx = 0; kx < s_.k_w; ++kx) {
      const int32_t* w = &weights_[(static_cast<size_t>(g) * s_.k_w + kx) * s_.out_c];
      if (std::all_of(w, w + s_.out_c, [](int32_t v) { return v == 0; })) continue;
      step_offsets_.push_back(group_rows_ * g * row_size + offsets_[kx]);
      step_weights_.insert(step_weights_.end(), w, w + s_.out_c);
    }
  }
  step_starts_ = GroupByFirstChannel(s_.out_c, 1, &step_offsets_, &step_weights_);
  // The loops may read a step's weights in groups of four words.
  step_weights_.resize(step_weights_.size() + 3, 0);
}

bool QuantizedDirectConv::PrepareWideRows(const DirectConvShape& s, const uint8_t* filter,
                                          const int32_t* filter_zp) {
  // Each filter row's chunks cover the columns where some channel has a
  // nonzero weight, 16 at a time from the first; the last one ends at
  // the filter row's end at the latest, so that nothing past the window is
  // read, with zero weights on the columns its predecessor took. Chunks
  // without a nonzero weight are left out.
  auto weight = [&](int c, int ky, int kx) {
    return static_cast<int32_t>(filter[(static_cast<size_t>(c) * s.k_h + ky) * s.k_w + kx]) -
           filter_zp[c];
  };
  std::vector<int64_t> offsets;
  std::vector<int16_t> weights;
  for (int ky = 0; ky < s.k_h; ++ky) {
    int first = s.k_w, last = -1;
    for (int c = 0; c < s.out_c; ++c) {
      for (int kx = 0; kx < s.k_w; ++kx) {
        if (weight(c, ky, kx) != 0) first = std::min(first, kx), last = std::max(last, kx);
      }
    }
    for (int from = first; from <= last; from += kWideChunk) {
      const int start = std::min(from, s.k_w - kWideChunk);
      const size_t at = weights.size();
      weights.resize(at + static_cast<size_t>(s.out_c) * kWideChunk, 0);
      bool any = false;
      for (int c = 0; c < s.out_c; ++c) {
        for (int i = 0; i < kWideChunk; ++i) {
          const int kx = start + i;
          if (kx < from) continue;
          const int32_t v = weight(c, ky, kx);
          weights[at + static_cast<size_t>(c) * kWideChunk + i] = static_cast<int16_t>(v);
          any = any || v != 0;
        }
      }
      if (any) {
        offsets.push_back(static_cast<int64_t>(ky) * s.in_w + start);
      } else {
        weights.resize(at);
      }
    }
  }
  // Estimated cost each way in vector multiply-adds across positions (with
  // their addition and their share of the weights' broadcasts), measured
  // on a Zen 3 class core in the bundled detector's frame (each layer's
  // choice forced, the frame timed): along rows one costs about as much at
  // AVX2 and 0.8 of it at SSE2, whose broadcasts across positions take two
  // instructions (in a loop of their own, with the input and the weights
  // in the first-level cache, 0.85 and 0.75: in a frame they come from
  // further out), widening a vector of input half of one more; across
  // positions, packing costs 0.6 of one per word written (interleave and
  // phase split). Both count only the channels each step or chunk runs
  // (see GroupByFirstChannel) and the vectors each row takes (RowVectors).
  const double along_cost = isa_ == DirectConvIsa::kSse2 ? 0.8 : 1.0;
  const std::vector<int> chunk_starts = GroupByFirstChannel(s.out_c, kWideChunk, &offsets, &weights);
  const int64_t positions = static_cast<int64_t>(s.out_h) * s.out_w;
  const double chunk_vectors = static_cast<double>(kWideChunk) / (2 * lanes_);
  const double along = along_cost * positions * chunk_vectors *
                       (ChannelSteps(chunk_starts) + 0.5 * static_cast<double>(offsets.size()));
  const double blocks = RowVectors(s.out_w, lanes_);
  const int step = PackStep(s.stride_h, group_rows_);
  const double pack = 0.6 * ((s.in_h + step - 1) / step) *
                      (s.in_w + static_cast<double>(s.stride_w) * length_);
  const double across = static_cast<double>(s.out_h) * blocks * ChannelSteps(step_starts_) + pack;
  if (!(along < across)) return false;
  chunk_starts_ = chunk_starts;
  // Tiles of chunks whose weights take kTileBytes, and room for the
  // accumulators of every position between them (lanes_ int32 each).
  const int per_tile =
      std::max<int>(1, kTileBytes / (sizeof(int16_t) * kWideChunk * static_cast<size_t>(s.out_c)));
  chunks_per_tile_ = static_cast<int>(offsets.size()) > per_tile ? per_tile : 0;
  partial_.assign(chunks_per_tile_ > 0 ? static_cast<size_t>(positions) * s.out_c * lanes_ +
                                             kPartialAlign
                                       : kPartialAlign,
                  0);
  windows_.resize(positions);
  for (int64_t i = 0; i < positions; ++i) {
    windows_[i] = i / s.out_w * s.stride_h * s.in_w + i % s.out_w * s.stride_w;
  }
  chunk_offsets_ = std::move(offsets);
  wide_row_weights_ = std::move(weights);
  return true;
}

namespace {

// Interleaves four rows byte by byte: word x holds column x of rows a, b,
// c and d (low to high).
TFLITE_VECTOR_CLONES void InterleaveRows(const uint8_t* __restrict a, const uint8_t* __restrict b,
                                         const uint8_t* __restrict c, const uint8_t* __restrict d,
                                         int width, uint32_t* __restrict out) {
  for (int x = 0; x < width; ++x) {
    out[x] = static_cast<uint32_t>(a[x]) | static_cast<uint32_t>(b[x]) << 8 |
             static_cast<uint32_t>(c[x]) << 16 | static_cast<uint32_t>(d[x]) << 24;
  }
}

// Interleaves two rows widened to 16 bits: word x holds column x of rows a
// (low half) and b.
TFLITE_VECTOR_CLONES void InterleavePairs(const uint8_t* __restrict a, const uint8_t* __restrict b,
                                          int width, uint32_t* __restrict out) {
  for (int x = 0; x < width; ++x) {
    out[x] = static_cast<uint32_t>(a[x]) | static_cast<uint32_t>(b[x]) << 16;
  }
}

// Splits interleaved words into the stride's phases: phase p holds words
// i * stride + p. Lanes past the row's end stay as they are: they only
// reach outputs past the row's end, which are never stored.
void SplitPhases(const uint32_t* __restrict words, int width, int stride, int length,
                 uint32_t* __restrict out) {
  for (int p = 0; p < stride; ++p) {
    uint32_t* phase = out + static_cast<size_t>(p) * length;
    const int n = std::min(length, (width - p + stride - 1) / stride);
    const uint32_t* in = words + p;
    for (int i = 0; i < n; ++i) phase[i] = in[static_cast<size_t>(i) * stride];
  }
}

// The same for a stride fixed at compile time: whole groups of kStride
// words are read in order and dealt to the phases, four groups at a time
// as 4 x 4 transposes of words (pairs of words for a stride of 2), then
// the rest.
template <int kStride>
void SplitPhasesBy(const uint32_t* __restrict words, int width, int length,
                   uint32_t* __restrict out) {
  const int whole = std::min(width / kStride, length);
  int i = 0;
#if defined(__x86_64__)
  auto load = [](const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto store = [](uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
  for (; i + 4 <= whole; i += 4) {
    const uint32_t* in = words + static_cast<size_t>(i) * kStride;
    if constexpr (kStride == 2) {
      const __m128 x = _mm_castsi128_ps(load(in)), y = _mm_castsi128_ps(load(in + 4));
      store(out + i, _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0))));
      store(out + length + i, _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1))));
    } else {
      static_assert(kStride % 4 == 0, "strides of 2 or multiples of 4");
#pragma GCC unroll 8
      for (int q = 0; q < kStride; q += 4) {
        const __m128i r0 = load(in + q), r1 = load(in + kStride + q),
                      r2 = load(in + 2 * kStride + q), r3 = load(in + 3 * kStride + q);
        const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
        const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
        uint32_t* o = out + static_cast<size_t>(q) * length + i;
        store(o, _mm_unpacklo_epi64(t0, t1));
        store(o + length, _mm_unpackhi_epi64(t0, t1));
        store(o + 2 * static_cast<size_t>(length), _mm_unpacklo_epi64(t2, t3));
        store(o + 3 * static_cast<size_t>(length), _mm_unpackhi_epi64(t2, t3));
      }
    }
  }
#endif
  for (; i < whole; ++i) {
    const uint32_t* in = words + static_cast<size_t>(i) * kStride;
#pragma GCC unroll 32
    for (int p = 0; p < kStride; ++p) out[static_cast<size_t>(p) * length + i] = in[p];
  }
  for (int x = whole * kStride; x < width && x / kStride < length; ++x) {
    out[static_cast<size_t>(x % kStride) * length + x / kStride] = words[x];
  }
}

// InterleavePairs and SplitPhasesBy in one pass, for strides of 4 and 8:
// each group of four words per phase is made from the rows' bytes in
// registers (zero-extended and interleaved) and dealt to the phases by
// the same 4 x 4 transposes, without the interleaved row in between.
template <int kStride>
void PackPairsBy(const uint8_t* __restrict a, const uint8_t* __restrict b, int width, int length,
                 uint32_t* __restrict out) {
  static_assert(kStride == 4 || kStride == 8, "strides of 4 and 8");
  const int whole = std::min(width / kStride, length);
  int i = 0;
#if defined(__x86_64__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= whole; i += 4) {
    // Words 4k to 4k + 3 of the group's 4 * kStride columns.
    __m128i words[kStride];
#pragma GCC unroll 2
    for (int h = 0; h < kStride / 4; ++h) {
      const size_t at = static_cast<size_t>(i) * kStride + 16 * h;
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
      const __m128i alo = _mm_unpacklo_epi8(va, zero), ahi = _mm_unpackhi_epi8(va, zero);
      const __m128i blo = _mm_unpacklo_epi8(vb, zero), bhi = _mm_unpackhi_epi8(vb, zero);
      words[4 * h] = _mm_unpacklo_epi16(alo, blo);
      words[4 * h + 1] = _mm_unpackhi_epi16(alo, blo);
      words[4 * h + 2] = _mm_unpacklo_epi16(ahi, bhi);
      words[4 * h + 3] = _mm_unpackhi_epi16(ahi, bhi);
    }
#pragma GCC unroll 2
    for (int q = 0; q < kStride / 4; ++q) {
      const __m128i r0 = words[q], r1 = words[q + kStride / 4], r2 = words[q + kStride / 2],
                    r3 = words[q + 3 * kStride / 4];
      const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
      const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
      uint32_t* o = out + static_cast<size_t>(4 * q) * length + i;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi64(t0, t1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + length), _mm_unpackhi_epi64(t0, t1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * static_cast<size_t>(length)),
                       _mm_unpacklo_epi64(t2, t3));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 3 * static_cast<size_t>(length)),
                       _mm_unpackhi_epi64(t2, t3));
    }
  }
#endif
  for (int x = i * kStride; x < width && x / kStride < length; ++x) {
    out[static_cast<size_t>(x % kStride) * length + x / kStride] =
        static_cast<uint32_t>(a[x]) | static_cast<uint32_t>(b[x]) << 16;
  }
}

void SplitPhasesAny(const uint32_t* words, int width, int stride, int length, uint32_t* out) {
  switch (stride) {
    case 2: return SplitPhasesBy<2>(words, width, length, out);
    case 4: return SplitPhasesBy<4>(words, width, length, out);
    case 8: return SplitPhasesBy<8>(words, width, length, out);
    case 16: return SplitPhasesBy<16>(words, width, length, out);
    case 32: return SplitPhasesBy<32>(words, width, length, out);
    default: return SplitPhases(words, width, stride, length, out);
  }
}

}  // namespace

void QuantizedDirectConv::Pack(const uint8_t* image) {
  const size_t row_size = static_cast<size_t>(s_.stride_w) * length_;
  const int step = PackStep(s_.stride_h, group_rows_);
  for (int y = 0; y < s_.in_h; y += step) {
    const uint8_t* rows[kRowsPerGroup];
    for (int b = 0; b < group_rows_; ++b) {
      rows[b] = y + b < s_.in_h ? image + static_cast<size_t>(y + b) * s_.in_w : zero_row_.data();
    }
    if (group_rows_ == kPairRows && (s_.stride_w == 4 || s_.stride_w == 8)) {
      uint32_t* out = packed_.data() + y * row_size;
      if (s_.stride_w == 4) {
        PackPairsBy<4>(rows[0], rows[1], s_.in_w, length_, out);
      } else {
        PackPairsBy<8>(rows[0], rows[1], s_.in_w, length_, out);
      }
      continue;
    }
    uint32_t* out = s_.stride_w == 1 ? packed_.data() + y * row_size : words_.data();
    if (group_rows_ == kPairRows) {
      InterleavePairs(rows[0], rows[1], s_.in_w, out);
    } else {
      InterleaveRows(rows[0], rows[1], rows[2], rows[3], s_.in_w, out);
    }
    if (s_.stride_w != 1) {
      SplitPhasesAny(words_.data(), s_.in_w, s_.stride_w, length_, packed_.data() + y * row_size);
    }
  }
}

bool QuantizedDirectConv::SharesPacking(const QuantizedDirectConv& other) const {
  return !along_rows_ && !other.along_rows_ && s_.batches == 1 && other.s_.batches == 1 && s_.in_h == other.s_.in_h &&
         s_.in_w == other.s_.in_w && s_.stride_h == other.s_.stride_h &&
         s_.stride_w == other.s_.stride_w && length_ == other.length_ && lanes_ == other.lanes_ &&
         group_rows_ == other.group_rows_ && groups_ == other.groups_;
}

void QuantizedDirectConv::Run(const uint8_t* in, uint8_t* out,
                              const QuantizedDirectConv* packer) {
  ChannelOutput outputs[kMaxChannels];
  for (int c = 0; c < s_.out_c; ++c) outputs[c] = {out + c, s_.out_c};
  Run(in, outputs, packer);
}

void QuantizedDirectConv::Run(const uint8_t* in, const ChannelOutput* channels,
                              const QuantizedDirectConv* packer) {
  const size_t image = static_cast<size_t>(s_.in_h) * s_.in_w;
  const size_t positions_per_batch = static_cast<size_t>(s_.out_h) * s_.out_w;
  uint8_t* out[kMaxChannels];
  int stride[kMaxChannels];
  for (int c = 0; c < s_.out_c; ++c) stride[c] = channels[c].stride;
  // The outputs of batch b, per channel.
  auto outputs_at = [&](int b) {
    for (int c = 0; c < s_.out_c; ++c) {
      out[c] = channels[c].first + b * positions_per_batch * channels[c].stride;
    }
    return direct_conv_internal::Outputs{constant_.data(), multiplier_.data(), shift_.data(),
                                         out_zp_.data(),   act_min_.data(),    act_max_.data(),
                                         out,              stride,
                                         vector_quant_.data()};
  };
#if defined(__x86_64__)
  if (along_rows_) {
    const int positions = s_.out_h * s_.out_w;
    int block = direct_conv_internal::vnni::RowPositions(s_.out_c);
    RowBlockFn (*pick)(int, int) = direct_conv_internal::vnni::PickRowBlock;
    if (isa_ == DirectConvIsa::kAvx2) {
      block = direct_conv_internal::WideRowPositions(s_.out_c);
      pick = direct_conv_internal::avx2::PickRowBlock;
    } else if (isa_ == DirectConvIsa::kSse2) {
      block = direct_conv_internal::WideRowPositions(s_.out_c);
      pick = direct_conv_internal::sse2::PickRowBlock;
    }
    const RowBlockFn full = pick(s_.out_c, block);
    const RowBlockFn tail = pick(s_.out_c, positions % block);
    const int chunks = static_cast<int>(chunk_offsets_.size());
    const int tile = chunks_per_tile_ > 0 ? chunks_per_tile_ : std::max(chunks, 1);
    // Vector-aligned start of the accumulators left between passes.
    int32_t* partial = partial_.data();
    partial += (-reinterpret_cast<uintptr_t>(partial) / sizeof(int32_t)) % kPartialAlign;
    for (int b = 0; b < s_.batches; ++b) {
      for (int begin = 0; begin == 0 || begin < chunks; begin += tile) {
        const RowLoop l{&s_,
                        whole_pieces_,
                        split_pieces_,
                        row_weights_.data(),
                        pieces_.data(),
                        chunks,
                        chunk_offsets_.data(),
                        wide_row_weights_.data(),
                        chunk_starts_.data(),
                        begin,
                        std::min(chunks, begin + tile),
                        partial,
                        windows_.data(),
                        in + b * image,
                        outputs_at(b)};
        int first = 0;
        for (; first + block <= positions; first += block) full(l, first);
        if (first < positions) tail(l, first);
      }
    }
    return;
  }
#endif
  const LoopFn fn = PickLoop(isa_, s_.out_c, s_.out_h);
  for (int b = 0; b < s_.batches; ++b) {
    const uint32_t* packed = packed_.data();
    if (packer != nullptr && s_.batches == 1 && SharesPacking(*packer) &&
        packer->packed_from_ == in && packer->packs_ != taken_) {
      packed = packer->packed_.data();
      taken_ = packer->packs_;
    } else {
      Pack(in + b * image);
      packed_from_ = in + b * image;
      ++packs_;
    }
    Loop l{&s_,
           groups_,
           length_,
           static_cast<int>(step_offsets_.size()),
           step_offsets_.data(),
           step_weights_.data(),
           step_starts_.data(),
           packed,
           outputs_at(b)};
    fn(l);
  }
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
