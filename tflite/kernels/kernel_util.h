// Helpers shared by the builtin kernels: checked access to a node's tensors,
// shapes, activation ranges and fixed-point requantisation.
#ifndef TFLITE_KERNELS_KERNEL_UTIL_H_
#define TFLITE_KERNELS_KERNEL_UTIL_H_

#include <cstdint>
#include <limits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "tflite/c/builtin_op_data.h"
#include "tflite/c/common.h"

// A loop built twice on x86-64, for AVX2 and for the baseline, the loader
// choosing by the CPU; elsewhere once. Clang cannot clone function
// templates, so its builds (the fuzzing builds) take the baseline loop. The
// thread sanitizer instruments the clones' resolvers, which the loader runs
// before the sanitizer's runtime is up, so its builds take one loop too.
#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define TFLITE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TFLITE_VECTOR_CLONES
#endif

#define TF_LITE_ENSURE_MSG(context, cond, msg)                         \
  do {                                                                 \
    if (!(cond)) {                                                     \
      (context)->ReportError((context), "%s:%d %s", __FILE__, __LINE__, \
                             (msg));                                   \
      return kTfLiteError;                                             \
    }                                                                  \
  } while (false)

#define TF_LITE_ENSURE(context, cond) \
  TF_LITE_ENSURE_MSG(context, cond, #cond " was not true.")

#define TF_LITE_ENSURE_EQ(context, a, b)                                   \
  do {                                                                     \
    if ((a) != (b)) {                                                      \
      (context)->ReportError((context), "%s:%d %s != %s (%lld != %lld)",   \
                             __FILE__, __LINE__, #a, #b,                   \
                             static_cast<long long>(a),                    \
                             static_cast<long long>(b));                   \
      return kTfLiteError;                                                 \
    }                                                                      \
  } while (false)

#define TF_LITE_ENSURE_OK(context, status)                \
  do {                                                    \
    const TfLiteStatus s_ = (status);                     \
    if (s_ != kTfLiteOk) return s_;                       \
  } while (false)

namespace tflite {
namespace ops {
namespace builtin {

inline int NumInputs(const TfLiteNode* node) { return node->inputs->size; }
inline int NumOutputs(const TfLiteNode* node) { return node->outputs->size; }

// Input `index` of the node; null when the node has fewer inputs or the
// optional input is left out (-1).
inline const TfLiteTensor* GetInput(TfLiteContext* context,
                                    const TfLiteNode* node, int index) {
  if (index < 0 || index >= node->inputs->size) return nullptr;
  int t = node->inputs->data[index];
  if (t < 0 || static_cast<size_t>(t) >= context->tensors_size) return nullptr;
  return &context->tensors[t];
}

inline TfLiteTensor* GetOutput(TfLiteContext* context, const TfLiteNode* node,
                               int index) {
  if (index < 0 || index >= node->outputs->size) return nullptr;
  int t = node->outputs->data[index];
  if (t < 0 || static_cast<size_t>(t) >= context->tensors_size) return nullptr;
  return &context->tensors[t];
}

inline int NumDimensions(const TfLiteTensor* t) { return t->dims->size; }
inline int SizeOfDimension(const TfLiteTensor* t, int dim) {
  return t->dims->data[dim];
}

// The element count: 0 when any extent is 0 (an empty tensor may pair a
// zero with extents whose product is far beyond int64).
int64_t NumElements(const TfLiteIntArray* dims);
inline int64_t NumElements(const TfLiteTensor* t) {
  return NumElements(t->dims);
}

// The most elements a tensor may hold: the model loader's bound, which an
// operator's output is held to as well.
constexpr int64_t kMaxTensorElements = 0xFFFFFFFF;

// *product *= factor, false (and *product unchanged) for a negative factor
// or a product past int64.
inline bool MultiplyExtent(int64_t* product, int64_t factor) {
  int64_t result;
  if (factor < 0 || __builtin_mul_overflow(*product, factor, &result)) return false;
  *product = result;
  return true;
}

// The element count of `dims` (`rank` extents) in *count, false when an
// extent is negative or the product of the nonzero extents passes int64.
// An empty tensor may pair a zero with huge extents, and its strides are
// products of those: once this holds, no product of any of its extents
// overflows.
inline bool CheckedShapeProduct(const int* dims, int rank, int64_t* count) {
  int64_t nonzero = 1;
  bool empty = false;
  for (int i = 0; i < rank; ++i) {
    if (dims[i] == 0) {
      empty = true;
    } else if (!MultiplyExtent(&nonzero, dims[i])) {
      return false;
    }
  }
  *count = empty ? 0 : nonzero;
  return true;
}

// An output shape an operator may give: its products formed safely and at
// most kMaxTensorElements elements.
inline bool OutputShapeFits(const std::vector<int>& dims) {
  int64_t count = 0;
  return CheckedShapeProduct(dims.data(), static_cast<int>(dims.size()), &count) &&
         count <= kMaxTensorElements;
}

inline bool IsConstant(const TfLiteTensor* t) {
  return t->allocation_type == kTfLiteMmapRo;
}

// Resizes `tensor` to `dims` through the context.
TfLiteStatus ResizeOutput(TfLiteContext* context, TfLiteTensor* tensor,
                          const std::vector<int>& dims);

// The per-tensor scale and zero point of a quantised tensor, checked: the
// tensor must carry quantisation with exactly one finite scale above 0.
TfLiteStatus GetPerTensorQuantization(TfLiteContext* context,
                                      const TfLiteTensor* t, float* scale,
                                      int32_t* zero_point);

// Scales and zero points of a tensor quantised per tensor or along
// `channel_dim` with `channels` entries. Per-tensor parameters are repeated
// `channels` times.
TfLiteStatus GetChannelQuantization(TfLiteContext* context,
                                    const TfLiteTensor* t, int channel_dim,
                                    int channels, std::vector<float>* scales,
                                    std::vector<int32_t>* zero_points);

// Range of a quantised type.
void QuantizedTypeRange(TfLiteType type, int32_t* min, int32_t* max);

// Clamp range of a fused activation on a quantised output.
TfLiteStatus CalculateActivationRangeQuantized(TfLiteContext* context,
                                               TfLiteFusedActivation activation,
                                               const TfLiteTensor* output,
                                               int32_t* act_min,
                                               int32_t* act_max);
// Clamp range of a fused activation on a float output.
TfLiteStatus CalculateActivationRangeFloat(TfLiteContext* context,
                                           TfLiteFusedActivation activation,
                                           float* act_min, float* act_max);

// Splits a positive real multiplier into a Q31 fixed-point value in
// [2^30, 2^31) and a power-of-two exponent: m = q * 2^(shift - 31).
void QuantizeMultiplier(double multiplier, int32_t* quantized_multiplier,
                        int* shift);

inline int32_t SaturatingRoundingDoublingHighMul(int32_t a, int32_t b) {
  if (a == b && a == std::numeric_limits<int32_t>::min()) {
    return std::numeric_limits<int32_t>::max();
  }
  const int64_t ab = static_cast<int64_t>(a) * static_cast<int64_t>(b);
  const int64_t nudge = ab >= 0 ? (1LL << 30) : (1 - (1LL << 30));
  return static_cast<int32_t>((ab + nudge) / (1LL << 31));
}

// x / 2^exponent rounded half away from zero.
inline int32_t RoundingDivideByPOT(int32_t x, int exponent) {
  if (exponent <= 0) return x;
  if (exponent > 31) exponent = 31;
  const int32_t mask = static_cast<int32_t>((1LL << exponent) - 1);
  const int32_t remainder = x & mask;
  const int32_t threshold = (mask >> 1) + (x < 0 ? 1 : 0);
  return (x >> exponent) + (remainder > threshold ? 1 : 0);
}

// round(x * m) for m given by QuantizeMultiplier: the doubling high
// multiply and the final right shift both round half away from zero;
// saturates to int32. Inline: the quantised loops call it per element.
inline int32_t MultiplyByQuantizedMultiplier(int32_t x, int32_t quantized_multiplier,
                                             int shift) {
  const int left_shift = shift > 0 ? shift : 0;
  const int right_shift = shift > 0 ? 0 : -shift;
  int64_t shifted = static_cast<int64_t>(x) * (int64_t{1} << left_shift);
  if (shifted > std::numeric_limits<int32_t>::max()) {
    shifted = std::numeric_limits<int32_t>::max();
  } else if (shifted < std::numeric_limits<int32_t>::min()) {
    shifted = std::numeric_limits<int32_t>::min();
  }
  return RoundingDivideByPOT(
      SaturatingRoundingDoublingHighMul(static_cast<int32_t>(shifted), quantized_multiplier),
      right_shift);
}

// MultiplyByQuantizedMultiplier's steps for a multiplier >= 0 (as
// QuantizeMultiplier makes them), written without branches so that a loop
// of them runs on vectors; equal to it for every x.
struct Requantizer {
  int32_t multiplier;
  int left, right;
  int32_t mask, half;

  Requantizer(int32_t m, int shift)
      : multiplier(m),
        left(shift > 0 ? shift : 0),
        right(shift > 0 ? 0 : std::min(-shift, 31)),
        mask(static_cast<int32_t>((int64_t{1} << right) - 1)),
        half(static_cast<int32_t>(((int64_t{1} << right) - 1) >> 1)) {}

  int32_t operator()(int32_t x) const {
    int64_t shifted = static_cast<int64_t>(x) * (int64_t{1} << left);
    shifted = std::max<int64_t>(std::numeric_limits<int32_t>::min(), std::min<int64_t>(std::numeric_limits<int32_t>::max(), shifted));
    const int64_t ab = shifted * multiplier;
    const int64_t nudge = ab >= 0 ? (int64_t{1} << 30) : 1 - (int64_t{1} << 30);
    const int32_t high = static_cast<int32_t>((ab + nudge) / (int64_t{1} << 31));
    const int32_t remainder = high & mask;
    const int32_t threshold = half + (high < 0 ? 1 : 0);
    return (high >> right) + (remainder > threshold ? 1 : 0);
  }
};

#if defined(__x86_64__)
// Eight Requantizers, one per int32 lane, for RequantizeAvx2 (plain arrays:
// built without AVX2, loaded by the vector loops).
struct RequantizerLanes {
  int32_t multiplier[8], left[8], right[8], mask[8], half[8];
  // The inputs above `over` or below `under` saturate when shifted left.
  int32_t over[8], under[8];

  RequantizerLanes() = default;
  // Every lane `r`.
  explicit RequantizerLanes(const Requantizer& r) {
    for (int j = 0; j < 8; ++j) Set(j, r);
  }
  void Set(int lane, const Requantizer& r) {
    // Past 31 every x but 0 saturates, as at 31 (-1 then gives INT32_MIN).
    const int left_bits = r.left < 31 ? r.left : 31;
    multiplier[lane] = r.multiplier;
    left[lane] = left_bits;
    right[lane] = r.right;
    mask[lane] = r.mask;
    half[lane] = r.half;
    over[lane] = std::numeric_limits<int32_t>::max() >> left_bits;
    under[lane] = std::numeric_limits<int32_t>::min() >> left_bits;
  }
  bool ShiftsLeft() const {
    for (int j = 0; j < 8; ++j) {
      if (left[j] != 0) return true;
    }
    return false;
  }
};

// Requantizer on eight int32 lanes with AVX2, equal to it lane by lane. The
// nudged quotient (ab + nudge) / 2^31, truncated, is floor((ab + 2^30) /
// 2^31) for either sign of ab (below 0 the nudge 1 - 2^30 and truncation's
// 2^31 - 1 add up to 2^30); with |ab| < 2^62 it fits int32, so bits 31 to
// 62 of the sum are the quotient, taken with 64-bit logical shifts.
__attribute__((target("avx2"), always_inline)) inline __m256i LoadLanes(const int32_t* v) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
}

// kShiftLeft false: no lane shifts left (RequantizerLanes::ShiftsLeft), and
// the saturating shift drops out.
template <bool kShiftLeft = true>
__attribute__((target("avx2"), always_inline)) inline __m256i RequantizeAvx2(
    __m256i x, const RequantizerLanes& r) {
  __m256i s = x;
  if constexpr (kShiftLeft) {
    const __m256i over = _mm256_cmpgt_epi32(x, LoadLanes(r.over));
    const __m256i under = _mm256_cmpgt_epi32(LoadLanes(r.under), x);
    s = _mm256_sllv_epi32(x, LoadLanes(r.left));
    s = _mm256_blendv_epi8(s, _mm256_set1_epi32(std::numeric_limits<int32_t>::max()), over);
    s = _mm256_blendv_epi8(s, _mm256_set1_epi32(std::numeric_limits<int32_t>::min()), under);
  }
  const __m256i m = LoadLanes(r.multiplier);
  const __m256i nudge = _mm256_set1_epi64x(int64_t{1} << 30);
  const __m256i even = _mm256_add_epi64(_mm256_mul_epi32(s, m), nudge);
  const __m256i odd = _mm256_add_epi64(
      _mm256_mul_epi32(_mm256_srli_epi64(s, 32), _mm256_srli_epi64(m, 32)), nudge);
  const __m256i high =
      _mm256_blend_epi32(_mm256_srli_epi64(even, 31), _mm256_slli_epi64(odd, 1), 0xAA);
  const __m256i remainder = _mm256_and_si256(high, LoadLanes(r.mask));
  const __m256i threshold = _mm256_add_epi32(LoadLanes(r.half), _mm256_srli_epi32(high, 31));
  return _mm256_sub_epi32(_mm256_srav_epi32(high, LoadLanes(r.right)),
                          _mm256_cmpgt_epi32(remainder, threshold));
}
#endif

// Output extent of a windowed operator, and the padding before the first
// element, for SAME or VALID padding. Returns false when the window does not
// fit (output would be empty) or a parameter is invalid.
bool ComputeWindow(TfLitePadding padding, int in, int filter, int stride,
                   int dilation, int* out, int* pad_before, int* pad_after);

// The node before `node` in the execution plan that writes `tensor`, and
// its registration, when `node` is the tensor's only reader and the graph
// does not output it: `node` may then do that node's work itself (reading
// its inputs) and have it skipped. False otherwise, or when the context
// cannot tell.
bool FindFoldableProducer(TfLiteContext* context, const TfLiteNode* node, int tensor,
                          TfLiteNode** producer, TfLiteRegistration** registration);

// An element-wise map of 8-bit codes: code -> clamp(code - offset, lo, hi)
// (signed codes for int8). The identity by default for uint8.
struct CodeClamp {
  int32_t lo = 0, hi = 255, offset = 0;
  static CodeClamp Identity(TfLiteType type) {
    return type == kTfLiteInt8 ? CodeClamp{-128, 127, 0} : CodeClamp{0, 255, 0};
  }
};

// An element-wise map of 8-bit codes: each output element's code is
// table[code] (indexed by the code's bits) of the same element of tensor
// `source`, which has the output's shape and type.
struct CodeMap {
  int source = -1;
  uint8_t table[256];
};

// The CodeClamp a code table is, if it is one (signed codes for int8).
bool TableClamp(const uint8_t* table, bool is_signed, CodeClamp* clamp);

// How `node` may read `tensor`: through the CodeMap of the tensor's
// producer, when `node` is the tensor's only reader and the producer writes
// one (true; `producer` and `registration` set), or as it is (false; an
// identity map of the tensor).
struct CodeMapRead {
  CodeMap map;
  TfLiteNode* producer = nullptr;
  TfLiteRegistration* registration = nullptr;
};
bool ReadThroughCodeMap(TfLiteContext* context, const TfLiteNode* node, int tensor,
                        CodeMapRead* read);
// Has the producer of a ReadThroughCodeMap that went through one skipped:
// the reader applies its map.
void AbsorbCodeMap(TfLiteContext* context, const CodeMapRead& read);

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite

#endif  // TFLITE_KERNELS_KERNEL_UTIL_H_
