// ADD and MUL with broadcasting (up to 6 dimensions) for float32, uint8 and
// int8, with fused activations. uint8 inputs that are code maps of one
// tensor make the node one too (a table of that tensor's codes).
#include <algorithm>
#include <type_traits>
#include <vector>

#include "tflite/kernels/direct_conv.h"
#include "tflite/kernels/kernel_util.h"
#include "tflite/kernels/ops.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace elementwise {
namespace {

constexpr int kMaxRank = 6;

enum class Kind { kAdd, kMul };

// How the inputs line up with the output: element for element, or the
// second input holding one value per run of the output's last dimension.
enum class Layout { kGeneral, kSame, kSecondPerRow };

struct OpData {
  Layout layout = Layout::kGeneral;
  int64_t total = 0;  // output elements
  int row = 1;        // last dimension of the output
  int rank = 0;
  int out_dims[kMaxRank];
  int64_t stride1[kMaxRank];
  int64_t stride2[kMaxRank];
  // Quantised parameters.
  int32_t zp1, zp2, zp_out;
  int32_t mult1, mult2, mult_out;
  int shift1, shift2, shift_out;
  int32_t act_min, act_max;
  float f_min, f_max;
  // The flat quantised loop runs on AVX2 (chosen when prepared).
  bool avx2 = false;
  // The second input repeated along rows (kSecondPerRow, quantised).
  mutable std::vector<uint8_t> expanded;
  // uint8 code maps. In table mode both inputs are maps of one tensor, and
  // so the output is one too: map.table of map.source. With second_through
  // the second input (kSecondPerRow) is read through its producer's map.
  bool table_mode = false;
  CodeMap map;
  bool second_through = false;
  CodeMap second_map;
  // Set by the only reader of the output (table mode), which applies the
  // map itself.
  bool absorbed = false;
};

// Left shift that gives the rescaled inputs of a quantised ADD headroom for
// the fixed-point multipliers.
constexpr int kAddLeftShift = 20;

// Zero points within this bound keep every difference, product and shifted
// value of the flat loop inside int32, and the clamp bounds less the
// output zero point too.
constexpr int32_t kAvx2MaxZeroPoint = 1024;

void* Init(TfLiteContext*, const char*, size_t) { return new OpData(); }
void Free(TfLiteContext*, void* p) { delete static_cast<OpData*>(p); }

template <Kind kKind, typename T>
inline T FlatOne(T a, T b, int32_t zp1, int32_t zp2, int32_t zp_out, const Requantizer& r1,
                 const Requantizer& r2, const Requantizer& r_out, int32_t act_min,
                 int32_t act_max);

// uint8 inputs read through code maps: both maps of one tensor make the
// node a map of it (its table computed here from the two, code by code, as
// the element loop would); otherwise a second input given per row may be
// read through its producer's map as it is repeated.
template <Kind kKind>
void PrepareCodeMaps(TfLiteContext* context, TfLiteNode* node, OpData* d) {
  d->table_mode = false;
  d->second_through = false;
  if (d->layout == Layout::kSame) {
    CodeMapRead a, b;
    ReadThroughCodeMap(context, node, node->inputs->data[0], &a);
    ReadThroughCodeMap(context, node, node->inputs->data[1], &b);
    if (a.map.source != b.map.source) return;
    const Requantizer r1(d->mult1, d->shift1), r2(d->mult2, d->shift2),
        r_out(d->mult_out, d->shift_out);
    for (int c = 0; c < 256; ++c) {
      d->map.table[c] = FlatOne<kKind, uint8_t>(a.map.table[c], b.map.table[c], d->zp1, d->zp2,
                                                d->zp_out, r1, r2, r_out, d->act_min, d->act_max);
    }
    d->map.source = a.map.source;
    d->table_mode = true;
    AbsorbCodeMap(context, a);
    AbsorbCodeMap(context, b);
  } else if (d->layout == Layout::kSecondPerRow) {
    CodeMapRead b;
    if (!ReadThroughCodeMap(context, node, node->inputs->data[1], &b)) return;
    d->second_map = b.map;
    d->second_through = true;
    AbsorbCodeMap(context, b);
  }
}

template <Kind kKind>
TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  auto* d = static_cast<OpData*>(node->user_data);
  TF_LITE_ENSURE(context, d != nullptr && node->builtin_data != nullptr);
  d->absorbed = false;
  d->table_mode = false;
  d->second_through = false;
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 2);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* in1 = GetInput(context, node, 0);
  const TfLiteTensor* in2 = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, in1 && in2 && output);
  TF_LITE_ENSURE(context, in1->type == in2->type && in1->type == output->type);
  const TfLiteFusedActivation activation =
      kKind == Kind::kAdd
          ? static_cast<const TfLiteAddParams*>(node->builtin_data)->activation
          : static_cast<const TfLiteMulParams*>(node->builtin_data)->activation;

  // Broadcast shapes, aligned at the last dimension.
  const int r1 = NumDimensions(in1), r2 = NumDimensions(in2);
  TF_LITE_ENSURE(context, r1 <= kMaxRank && r2 <= kMaxRank);
  // The strides below are products of each input's extents, the element
  // count one of the output's: all checked before they are formed.
  int64_t count1 = 0, count2 = 0;
  TF_LITE_ENSURE_MSG(context,
                     CheckedShapeProduct(in1->dims->data, r1, &count1) &&
                         CheckedShapeProduct(in2->dims->data, r2, &count2),
                     "Input shape products overflow.");
  const int rank = std::max(r1, r2);
  d->rank = rank;
  std::vector<int> out_dims(rank);
  int64_t s1 = 1, s2 = 1;
  for (int i = rank - 1; i >= 0; --i) {
    const int k1 = i - (rank - r1), k2 = i - (rank - r2);
    const int a = k1 >= 0 ? in1->dims->data[k1] : 1;
    const int b = k2 >= 0 ? in2->dims->data[k2] : 1;
    TF_LITE_ENSURE_MSG(context, a == b || a == 1 || b == 1,
                       "Input shapes cannot be broadcast together.");
    const int o = (a == 1) ? b : a;
    out_dims[i] = o;
    d->out_dims[i] = o;
    d->stride1[i] = (a == 1) ? 0 : s1;
    d->stride2[i] = (b == 1) ? 0 : s2;
    s1 *= a;
    s2 *= b;
  }

  TF_LITE_ENSURE_MSG(context, OutputShapeFits(out_dims),
                     "The broadcast output is too large.");
  d->total = 1;
  for (int i = 0; i < rank; ++i) d->total *= out_dims[i];
  d->row = rank > 0 ? out_dims[rank - 1] : 1;
  const bool first_full = NumElements(in1) == d->total && r1 == rank;
  const bool second_full = NumElements(in2) == d->total && r2 == rank;
  bool second_per_row = rank > 0 && r2 == rank && in2->dims->data[rank - 1] == 1;
  for (int i = 0; second_per_row && i + 1 < rank; ++i) {
    second_per_row = in2->dims->data[i] == out_dims[i];
  }
  d->layout = first_full && second_full       ? Layout::kSame
              : first_full && second_per_row ? Layout::kSecondPerRow
                                              : Layout::kGeneral;

  if (in1->type == kTfLiteFloat32) {
    TF_LITE_ENSURE_OK(context, CalculateActivationRangeFloat(
                                   context, activation, &d->f_min, &d->f_max));
  } else {
    TF_LITE_ENSURE(context,
                   in1->type == kTfLiteUInt8 || in1->type == kTfLiteInt8);
    float sc1, sc2, sco;
    TF_LITE_ENSURE_OK(context, GetPerTensorQuantization(context, in1, &sc1, &d->zp1));
    TF_LITE_ENSURE_OK(context, GetPerTensorQuantization(context, in2, &sc2, &d->zp2));
    TF_LITE_ENSURE_OK(context,
                      GetPerTensorQuantization(context, output, &sco, &d->zp_out));
    if (kKind == Kind::kAdd) {
      const double twice_max = 2.0 * std::max(sc1, sc2);
      QuantizeMultiplier(sc1 / twice_max, &d->mult1, &d->shift1);
      QuantizeMultiplier(sc2 / twice_max, &d->mult2, &d->shift2);
      QuantizeMultiplier(twice_max / ((1 << kAddLeftShift) * static_cast<double>(sco)),
                         &d->mult_out, &d->shift_out);
    } else {
      QuantizeMultiplier(static_cast<double>(sc1) * sc2 / sco, &d->mult_out,
                         &d->shift_out);
    }
    TF_LITE_ENSURE_OK(context, CalculateActivationRangeQuantized(
                                   context, activation, output, &d->act_min,
                                   &d->act_max));
#if defined(__x86_64__)
    auto small = [](int32_t zp) { return zp >= -kAvx2MaxZeroPoint && zp <= kAvx2MaxZeroPoint; };
    d->avx2 = BestDirectConvIsa() >= DirectConvIsa::kAvx2 && small(d->zp1) && small(d->zp2) &&
              small(d->zp_out);
#endif
  }
  TF_LITE_ENSURE_OK(context, ResizeOutput(context, output, out_dims));
  if (in1->type == kTfLiteUInt8) PrepareCodeMaps<kKind>(context, node, d);
  return kTfLiteOk;
}

// Calls f(i1, i2, io) for every output element.
template <class F>
void ForEachBroadcast(const OpData& d, F f) {
  if (d.layout == Layout::kSame) {
    for (int64_t i = 0; i < d.total; ++i) f(i, i, i);
    return;
  }
  if (d.layout == Layout::kSecondPerRow) {
    const int64_t rows = d.row > 0 ? d.total / d.row : 0;
    for (int64_t r = 0, io = 0; r < rows; ++r) {
      for (int k = 0; k < d.row; ++k, ++io) f(io, r, io);
    }
    return;
  }
  if (d.rank == 0) {
    f(0, 0, 0);
    return;
  }
  int64_t total = 1;
  for (int i = 0; i < d.rank; ++i) total *= d.out_dims[i];
  if (total == 0) return;
  int idx[kMaxRank] = {0};
  int64_t i1 = 0, i2 = 0;
  const int last = d.rank - 1;
  for (int64_t io = 0; io < total; ++io) {
    f(i1, i2, io);
    // Advance the multi-index, innermost dimension first.
    for (int k = last; k >= 0; --k) {
      ++idx[k];
      i1 += d.stride1[k];
      i2 += d.stride2[k];
      if (idx[k] < d.out_dims[k]) break;
      i1 -= d.stride1[k] * idx[k];
      i2 -= d.stride2[k] * idx[k];
      idx[k] = 0;
    }
  }
}

// Single-built under the thread sanitizer, as TFLITE_VECTOR_CLONES.
#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define TFLITE_WIDE_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define TFLITE_WIDE_CLONES
#endif

// One output element from its two input codes.
template <Kind kKind, typename T>
inline T FlatOne(T a, T b, int32_t zp1, int32_t zp2, int32_t zp_out, const Requantizer& r1,
                 const Requantizer& r2, const Requantizer& r_out, int32_t act_min,
                 int32_t act_max) {
  const int32_t x = static_cast<int32_t>(a) - zp1;
  const int32_t y = static_cast<int32_t>(b) - zp2;
  int32_t raw;
  if (kKind == Kind::kAdd) {
    raw = r_out(r1(x * (1 << kAddLeftShift)) + r2(y * (1 << kAddLeftShift)));
  } else {
    raw = r_out(x * y);
  }
  const int64_t v = static_cast<int64_t>(raw) + zp_out;
  return static_cast<T>(std::max<int64_t>(act_min, std::min<int64_t>(act_max, v)));
}

// Element for element over n values (both inputs as long as the output).
template <Kind kKind, typename T>
TFLITE_WIDE_CLONES void RunFlat(const T* __restrict a, const T* __restrict b, int64_t n,
                                int32_t zp1, int32_t zp2, int32_t zp_out, Requantizer r1,
                                Requantizer r2, Requantizer r_out, int32_t act_min,
                                int32_t act_max, T* __restrict out) {
  for (int64_t i = 0; i < n; ++i) {
    out[i] = FlatOne<kKind, T>(a[i], b[i], zp1, zp2, zp_out, r1, r2, r_out, act_min, act_max);
  }
}

#if defined(__x86_64__)
template <typename T>
__attribute__((target("avx2"), always_inline)) inline __m256i LoadCodesAvx2(const T* p) {
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return std::is_signed_v<T> ? _mm256_cvtepi8_epi32(v) : _mm256_cvtepu8_epi32(v);
}

// RunFlat eight elements at a time: the same steps on int32 lanes (the
// clamp taken before the output zero point is added, which the bound on
// zero points keeps exact).
template <Kind kKind, typename T>
__attribute__((target("avx2"))) void RunFlatAvx2(const T* __restrict a, const T* __restrict b,
                                                 int64_t n, int32_t zp1, int32_t zp2,
                                                 int32_t zp_out, Requantizer r1, Requantizer r2,
                                                 Requantizer r_out, int32_t act_min,
                                                 int32_t act_max, T* __restrict out) {
  const RequantizerLanes l1(r1), l2(r2), l_out(r_out);
  const __m256i vzp1 = _mm256_set1_epi32(zp1), vzp2 = _mm256_set1_epi32(zp2);
  const __m256i vzp_out = _mm256_set1_epi32(zp_out);
  const __m256i lo = _mm256_set1_epi32(act_min - zp_out), hi = _mm256_set1_epi32(act_max - zp_out);
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i x = _mm256_sub_epi32(LoadCodesAvx2(a + i), vzp1);
    const __m256i y = _mm256_sub_epi32(LoadCodesAvx2(b + i), vzp2);
    __m256i raw;
    if (kKind == Kind::kAdd) {
      raw = RequantizeAvx2(_mm256_add_epi32(RequantizeAvx2(_mm256_slli_epi32(x, kAddLeftShift), l1),
                                            RequantizeAvx2(_mm256_slli_epi32(y, kAddLeftShift), l2)),
                           l_out);
    } else {
      raw = RequantizeAvx2(_mm256_mullo_epi32(x, y), l_out);
    }
    const __m256i v = _mm256_add_epi32(_mm256_max_epi32(lo, _mm256_min_epi32(hi, raw)), vzp_out);
    const __m128i words =
        _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    const __m128i bytes =
        std::is_signed_v<T> ? _mm_packs_epi16(words, words) : _mm_packus_epi16(words, words);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), bytes);
  }
  for (; i < n; ++i) {
    out[i] = FlatOne<kKind, T>(a[i], b[i], zp1, zp2, zp_out, r1, r2, r_out, act_min, act_max);
  }
}
#endif

// One value per row, b[r] (through `table` when not null), repeated along
// the rows of e.
template <typename T>
void ExpandRows(const T* b, const uint8_t* table, int64_t rows, int row, T* e) {
  auto value = [&](int64_t r) {
    return table != nullptr ? static_cast<T>(table[static_cast<uint8_t>(b[r])]) : b[r];
  };
  // (std::fill would call memset for every row of a few bytes.)
  if (row == 2) {
    for (int64_t r = 0; r < rows; ++r) e[2 * r] = e[2 * r + 1] = value(r);
  } else {
    for (int64_t r = 0; r < rows; ++r) {
      const T v = value(r);
      for (int k = 0; k < row; ++k) e[r * row + k] = v;
    }
  }
}

// `second_table`: the second input's code map (kSecondPerRow), or null.
template <Kind kKind, typename T>
void RunQuantized(const OpData& d, const T* a, const T* b, T* out,
                  const uint8_t* second_table = nullptr) {
  if (d.layout != Layout::kGeneral) {
    if (d.layout == Layout::kSecondPerRow) {
      // One value per row, repeated along the row: then element for element.
      d.expanded.resize(static_cast<size_t>(d.total));
      T* e = reinterpret_cast<T*>(d.expanded.data());
      ExpandRows(b, second_table, d.row > 0 ? d.total / d.row : 0, d.row, e);
      b = e;
    }
    const Requantizer r1(d.mult1, d.shift1), r2(d.mult2, d.shift2), r_out(d.mult_out, d.shift_out);
#if defined(__x86_64__)
    if (d.avx2) {
      RunFlatAvx2<kKind, T>(a, b, d.total, d.zp1, d.zp2, d.zp_out, r1, r2, r_out, d.act_min,
                            d.act_max, out);
      return;
    }
#endif
    RunFlat<kKind, T>(a, b, d.total, d.zp1, d.zp2, d.zp_out, r1, r2, r_out, d.act_min,
                      d.act_max, out);
    return;
  }
  // The parameters in locals: stores through a byte pointer would otherwise
  // reload them for every element.
  const int32_t zp1 = d.zp1, zp2 = d.zp2, zp_out = d.zp_out;
  const int32_t mult1 = d.mult1, mult2 = d.mult2, mult_out = d.mult_out;
  const int shift1 = d.shift1, shift2 = d.shift2, shift_out = d.shift_out;
  const int64_t act_min = d.act_min, act_max = d.act_max;
  // Inlined into every layout's loop: a call per element costs as much as
  // the arithmetic.
  ForEachBroadcast(d, [&](int64_t i1, int64_t i2, int64_t io) __attribute__((always_inline)) {
    const int32_t x = static_cast<int32_t>(a[i1]) - zp1;
    const int32_t y = static_cast<int32_t>(b[i2]) - zp2;
    int32_t raw;
    if (kKind == Kind::kAdd) {
      const int32_t sx = MultiplyByQuantizedMultiplier(x * (1 << kAddLeftShift), mult1, shift1);
      const int32_t sy = MultiplyByQuantizedMultiplier(y * (1 << kAddLeftShift), mult2, shift2);
      raw = MultiplyByQuantizedMultiplier(sx + sy, mult_out, shift_out);
    } else {
      raw = MultiplyByQuantizedMultiplier(x * y, mult_out, shift_out);
    }
    const int64_t v = static_cast<int64_t>(raw) + zp_out;
    out[io] = static_cast<T>(std::max<int64_t>(act_min, std::min<int64_t>(act_max, v)));
  });
}

template <Kind kKind>
void RunFloat(const OpData& d, const float* a, const float* b, float* out) {
  ForEachBroadcast(d, [&](int64_t i1, int64_t i2, int64_t io) {
    const float v = kKind == Kind::kAdd ? a[i1] + b[i2] : a[i1] * b[i2];
    out[io] = std::max(d.f_min, std::min(d.f_max, v));
  });
}

template <Kind kKind>
TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  const auto* d = static_cast<const OpData*>(node->user_data);
  if (d->absorbed) return kTfLiteOk;
  const TfLiteTensor* in1 = GetInput(context, node, 0);
  const TfLiteTensor* in2 = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  if (d->table_mode || d->second_through) {
    // A code map keeps its source's type and size.
    const TfLiteTensor* source =
        &context->tensors[d->table_mode ? d->map.source : d->second_map.source];
    const TfLiteTensor* mapped = d->table_mode ? output : in2;
    TF_LITE_ENSURE(context, source->type == kTfLiteUInt8 && source->bytes == mapped->bytes);
    if (d->table_mode) {
      const uint8_t* src = source->data.uint8;
      uint8_t* out = output->data.uint8;
      for (size_t i = 0; i < output->bytes; ++i) out[i] = d->map.table[src[i]];
    } else {
      RunQuantized<kKind, uint8_t>(*d, in1->data.uint8, source->data.uint8, output->data.uint8,
                                   d->second_map.table);
    }
    return kTfLiteOk;
  }
  switch (output->type) {
    case kTfLiteFloat32:
      RunFloat<kKind>(*d, in1->data.f, in2->data.f, output->data.f);
      return kTfLiteOk;
    case kTfLiteUInt8:
      RunQuantized<kKind, uint8_t>(*d, in1->data.uint8, in2->data.uint8,
                                   output->data.uint8);
      return kTfLiteOk;
    case kTfLiteInt8:
      RunQuantized<kKind, int8_t>(*d, in1->data.int8, in2->data.int8,
                                  output->data.int8);
      return kTfLiteOk;
    default:
      return kTfLiteError;
  }
}

}  // namespace
}  // namespace elementwise

bool ElementwiseCodeMap(TfLiteContext*, TfLiteNode* node, const TfLiteRegistration* registration,
                        bool absorb, CodeMap* map) {
  using namespace elementwise;  // NOLINT
  if (registration->invoke != Eval<Kind::kAdd> && registration->invoke != Eval<Kind::kMul>) {
    return false;
  }
  auto* d = static_cast<OpData*>(node->user_data);
  if (d == nullptr || !d->table_mode) return false;
  *map = d->map;
  if (absorb) d->absorbed = true;
  return true;
}

TfLiteRegistration* Register_ADD() {
  using namespace elementwise;  // NOLINT
  static TfLiteRegistration r = {Init, Free, Prepare<Kind::kAdd>,
                                 Eval<Kind::kAdd>, nullptr, 0, nullptr, 1};
  return &r;
}

TfLiteRegistration* Register_MUL() {
  using namespace elementwise;  // NOLINT
  static TfLiteRegistration r = {Init, Free, Prepare<Kind::kMul>,
                                 Eval<Kind::kMul>, nullptr, 0, nullptr, 1};
  return &r;
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
