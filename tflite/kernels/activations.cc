// RELU, RELU6, LOGISTIC, QUANTIZE and DEQUANTIZE. On 8-bit tensors every
// element-wise mapping goes through a 256-entry table built at prepare time
// from the input and output quantisation, so each result is the exact
// rounding of the float function.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tflite/kernels/kernel_util.h"
#include "tflite/kernels/ops.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace {

// kIdentity has no activation operator of its own; QUANTIZE uses it to build the table for 8-bit
// to 8-bit requantisation.
enum class Fn { kRelu, kRelu6, kLogistic, kIdentity };

float Apply(Fn fn, float x) {
  switch (fn) {
    // The argument order matters for NaN: std::max returns its first argument when the comparison
    // is false, so NaN becomes 0 here and in RELU6.
    case Fn::kRelu: return std::max(0.0f, x);
    case Fn::kRelu6: return std::min(6.0f, std::max(0.0f, x));
    // For very negative x the exponential overflows to infinity and the quotient is 0, the right
    // limit.
    case Fn::kLogistic: return 1.0f / (1.0f + std::exp(-x));
    case Fn::kIdentity: return x;
  }
  return x;
}

// Per-node state shared by the activations and QUANTIZE. Prepare fills it and Eval only reads it;
// `absorbed` is the one field set from elsewhere, by ActivationCodeMap.
struct TableData {
  // Indexed by the raw byte of the input code, so int8 code -1 sits at entry 255. Output codes are
  // stored as raw bytes too.
  uint8_t table[256];
  // Tells Eval which path Prepare chose: the table for 8-bit input, the float loop otherwise.
  bool use_table = false;
  // The table only shifts codes down by clamp_offset and clamps them to
  // [clamp_lo, clamp_hi] (as signed codes for int8): a vector loop replaces
  // the lookups.
  bool clamps = false;
  bool is_signed = false;
  int32_t clamp_lo = 0, clamp_hi = 0, clamp_offset = 0;
  // Set by the only reader of the output, which applies the clamp itself.
  bool absorbed = false;
  // Float -> quantised.
  float inv_scale = 0;
  int32_t zp = 0;
  int32_t qmin = 0, qmax = 0;
};

// The node owns this object: what TableInit allocates must be released by TableFree, which casts
// back to the same type.
void* TableInit(TfLiteContext*, const char*, size_t) { return new TableData(); }
void TableFree(TfLiteContext*, void* p) { delete static_cast<TableData*>(p); }

bool Is8Bit(TfLiteType t) { return t == kTfLiteUInt8 || t == kTfLiteInt8; }

// Fills the table mapping every 8-bit input code to its output code.
TfLiteStatus BuildTable(TfLiteContext* context, Fn fn,
                        const TfLiteTensor* input, const TfLiteTensor* output,
                        TableData* d) {
  float si, so;
  int32_t zi, zo;
  TF_LITE_ENSURE_OK(context, GetPerTensorQuantization(context, input, &si, &zi));
  TF_LITE_ENSURE_OK(context, GetPerTensorQuantization(context, output, &so, &zo));
  int32_t lo, hi;
  QuantizedTypeRange(output->type, &lo, &hi);
  for (int code = 0; code < 256; ++code) {
    // For int8 the index is reinterpreted as a signed code: entry 200 stands for -56.
    const int32_t q = input->type == kTfLiteUInt8 ? code
                                                  : static_cast<int8_t>(code);
    // Example for RELU on uint8 with si = 0.5, zi = 128, so = 0.25, zo = 0: code 130 is x = 1.0
    // and maps to 4, code 200 is 36.0 and maps to 144, and code 100 is -14.0 and maps to 0.
    const float x = si * static_cast<float>(q - zi);
    const double y = std::round(static_cast<double>(Apply(fn, x)) / so) + zo;
    // Clamping happens in double, before the conversion: a small output scale can push y far
    // beyond int32, where the cast would be undefined.
    const int32_t v = static_cast<int32_t>(std::max<double>(lo, std::min<double>(hi, y)));
    d->table[code] = static_cast<uint8_t>(v);
  }
  d->use_table = true;
  d->is_signed = input->type == kTfLiteInt8;
  CodeClamp clamp;
  // The shortcut needs equal types because ClampCodes reads and writes with a single element type.
  d->clamps = input->type == output->type && TableClamp(d->table, d->is_signed, &clamp);
  d->clamp_lo = clamp.lo;
  d->clamp_hi = clamp.hi;
  d->clamp_offset = clamp.offset;
  return kTfLiteOk;
}

// out = clamp(in - offset, lo, hi), as clamp(in, lo + offset, hi + offset)
// - offset: bounds beyond the type's range never bind, and the difference
// is in range, so the narrow arithmetic is exact.
template <typename T>
TFLITE_VECTOR_CLONES void ClampCodes(const T* __restrict in, size_t n, int32_t lo, int32_t hi,
                                     int32_t offset, T* __restrict out) {
  const int32_t tmin = std::numeric_limits<T>::min(), tmax = std::numeric_limits<T>::max();
  // With uint8, offset 10, lo 0 and hi 255, a is 10 and b is 255: input 5 is raised to 10 and
  // gives 0, input 200 gives 190.
  const T a = static_cast<T>(std::max(tmin, std::min(tmax, lo + offset)));
  const T b = static_cast<T>(std::max(tmin, std::min(tmax, hi + offset)));
  const T off = static_cast<T>(offset);
  for (size_t i = 0; i < n; ++i) {
    // The subtraction is done in int and narrowed modulo 256, so a negative offset works as well:
    // for uint8, offset -10 is held as 246, and 20 - 246 = -226 wraps to 30.
    out[i] = static_cast<T>(std::max(a, std::min(b, in[i])) - off);
  }
}

// The function is a template argument, so each activation has its own prepare and invoke;
// ActivationCodeMap recognises the nodes by those invoke addresses.
template <Fn kFn>
TfLiteStatus ActivationPrepare(TfLiteContext* context, TfLiteNode* node) {
  auto* d = static_cast<TableData*>(node->user_data);
  TF_LITE_ENSURE(context, d != nullptr);
  // Preparing again drops an earlier claim on this output; the reader has to ask again through
  // ActivationCodeMap, or the node goes back to writing its output.
  d->absorbed = false;
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 1);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input && output);
  TF_LITE_ENSURE_EQ(context, input->type, output->type);
  if (Is8Bit(input->type)) {
    TF_LITE_ENSURE_OK(context, BuildTable(context, kFn, input, output, d));
  } else {
    TF_LITE_ENSURE_MSG(context, input->type == kTfLiteFloat32,
                       "Activation needs float32, uint8 or int8.");
    // The state outlives a single Prepare, so the flag is reset explicitly and not left to its
    // default.
    d->use_table = false;
  }
  return ResizeOutput(context, output,
                      std::vector<int>(input->dims->data,
                                       input->dims->data + input->dims->size));
}

// Maps as many codes as the input holds; the output has room because both Prepare functions give
// it the input's shape.
void ApplyTable(const TableData& d, const TfLiteTensor* input,
                TfLiteTensor* output) {
  const uint8_t* in = reinterpret_cast<const uint8_t*>(input->data.raw_const);
  uint8_t* out = reinterpret_cast<uint8_t*>(output->data.raw);
  const size_t n = static_cast<size_t>(NumElements(input));
  // Signed codes need a signed comparison: int8 -1 is byte 255, which would rank above 1 if
  // compared as unsigned.
  if (d.clamps && d.is_signed) {
    ClampCodes(reinterpret_cast<const int8_t*>(in), n, d.clamp_lo, d.clamp_hi, d.clamp_offset,
               reinterpret_cast<int8_t*>(out));
  } else if (d.clamps) {
    ClampCodes(in, n, d.clamp_lo, d.clamp_hi, d.clamp_offset, out);
  } else {
    for (size_t i = 0; i < n; ++i) out[i] = d.table[in[i]];
  }
}

template <Fn kFn>
TfLiteStatus ActivationEval(TfLiteContext* context, TfLiteNode* node) {
  const auto* d = static_cast<const TableData*>(node->user_data);
  // The reader of this output applies the table itself to this node's input, so the output tensor
  // is left unwritten.
  if (d->absorbed) return kTfLiteOk;
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  if (d->use_table) {
    ApplyTable(*d, input, output);
    return kTfLiteOk;
  }
  const int64_t n = NumElements(input);
  for (int64_t i = 0; i < n; ++i) {
    output->data.f[i] = Apply(kFn, input->data.f[i]);
  }
  return kTfLiteOk;
}

// round(x * inv_scale) + zp, clamped to [lo, hi], NaN to zp, without a
// library call: trunc(x) comes from an int32 conversion below 2^23 (above,
// x is whole), x - trunc(x) is exact, and one step away from trunc(x) when
// that difference reaches a half gives std::round's halves away from zero.
// A zero's sign may differ, which no output code shows.
inline float QuantizeOne(float x, float zero, float lo, float hi) {
  // std::max keeps its first argument for NaN, so bounded is finite for any x and the int32
  // conversion below is defined.
  const float bounded = std::min(8388608.0f, std::max(-8388608.0f, x));
  // NaN and infinities fail the comparison and pass through as x. An infinity then gives f = NaN,
  // no step is taken, and the final clamp turns it into lo or hi.
  const float t = std::fabs(x) < 8388608.0f ? static_cast<float>(static_cast<int32_t>(bounded)) : x;
  const float f = x - t;
  // 2.5 splits into t = 2 and f = 0.5 and gives 3; -2.5 gives -3. Testing the fraction avoids the
  // error of adding 0.5 and truncating, which can carry a value just under 0.5 up to 1.
  const float r = t + ((f >= 0.5f ? 1.0f : 0.0f) - (f <= -0.5f ? 1.0f : 0.0f));
  const float v = r + zero;
  // v == v fails only for NaN.
  return v == v ? std::max(lo, std::min(hi, v)) : zero;
}

template <typename T>
void QuantizeFloats(const float* __restrict in, int64_t n, float inv_scale, int32_t zp, float lo,
                    float hi, T* __restrict out) {
  const float zero = static_cast<float>(zp);
  // Shared by both loops: the scalar one continues where the vector one stopped.
  int64_t i = 0;
#if defined(__SSE2__)
  // The same steps four lanes at a time.
  const __m128 scale = _mm_set1_ps(inv_scale), limit = _mm_set1_ps(8388608.0f);
  // -0.0f has only the sign bit set; andnot with it clears the sign, which gives the absolute
  // value.
  const __m128 neg_limit = _mm_set1_ps(-8388608.0f), sign = _mm_set1_ps(-0.0f);
  const __m128 one = _mm_set1_ps(1.0f), up = _mm_set1_ps(0.5f), down = _mm_set1_ps(-0.5f);
  const __m128 vzero = _mm_set1_ps(zero), vlo = _mm_set1_ps(lo), vhi = _mm_set1_ps(hi);
  for (; i + 4 <= n; i += 4) {
    const __m128 x = _mm_mul_ps(_mm_loadu_ps(in + i), scale);
    // maxps and minps return their second operand for NaN: bounded is finite.
    const __m128 bounded = _mm_min_ps(_mm_max_ps(x, neg_limit), limit);
    const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(bounded));
    const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(sign, x), limit);
    // A select without a blend instruction: lanes where `small` is all ones take whole, the others
    // keep x.
    const __m128 t = _mm_or_ps(_mm_and_ps(small, whole), _mm_andnot_ps(small, x));
    const __m128 f = _mm_sub_ps(x, t);
    const __m128 step = _mm_sub_ps(_mm_and_ps(_mm_cmpge_ps(f, up), one),
                                   _mm_and_ps(_mm_cmple_ps(f, down), one));
    const __m128 v = _mm_add_ps(_mm_add_ps(t, step), vzero);
    const __m128 clamped = _mm_max_ps(_mm_min_ps(v, vhi), vlo);
    const __m128 number = _mm_cmpord_ps(v, v);
    // The clamp alone would turn a NaN lane into a bound, so such lanes are replaced by the zero
    // point here.
    const __m128 q = _mm_or_ps(_mm_and_ps(number, clamped), _mm_andnot_ps(number, vzero));
    const __m128i w = _mm_packs_epi32(_mm_cvttps_epi32(q), _mm_setzero_si128());
    // T has to be one byte wide. The values already lie in the type's range, so the saturating
    // packs change nothing; the signed and unsigned forms only have to match T.
    const __m128i b = std::is_signed_v<T> ? _mm_packs_epi16(w, w) : _mm_packus_epi16(w, w);
    const int32_t four = _mm_cvtsi128_si32(b);
    // Exactly four bytes are written, so the last group cannot run past out + n.
    std::memcpy(out + i, &four, 4);
  }
#endif
  for (; i < n; ++i) {
    // Takes the last zero to three values, or all of them without SSE2, with the same rounding as
    // the vector steps.
    out[i] = static_cast<T>(static_cast<int32_t>(QuantizeOne(in[i] * inv_scale, zero, lo, hi)));
  }
}

// QUANTIZE: float32 -> uint8 / int8, or 8-bit -> 8-bit requantisation.
TfLiteStatus QuantizePrepare(TfLiteContext* context, TfLiteNode* node) {
  auto* d = static_cast<TableData*>(node->user_data);
  TF_LITE_ENSURE(context, d != nullptr);
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 1);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input && output);
  TF_LITE_ENSURE_MSG(context, Is8Bit(output->type),
                     "QUANTIZE produces uint8 or int8.");
  if (Is8Bit(input->type)) {
    TF_LITE_ENSURE_OK(context,
                      BuildTable(context, Fn::kIdentity, input, output, d));
  } else {
    TF_LITE_ENSURE_MSG(context, input->type == kTfLiteFloat32,
                       "QUANTIZE reads float32, uint8 or int8.");
    float so;
    TF_LITE_ENSURE_OK(context, GetPerTensorQuantization(context, output, &so, &d->zp));
    // Kept as a reciprocal so that Eval multiplies. With so = 0.5 and zp = 10, x = 1.3 becomes
    // 2.6, rounds to 3 and gives code 13.
    d->inv_scale = 1.0f / so;
    QuantizedTypeRange(output->type, &d->qmin, &d->qmax);
    d->use_table = false;
  }
  return ResizeOutput(context, output,
                      std::vector<int>(input->dims->data,
                                       input->dims->data + input->dims->size));
}

TfLiteStatus QuantizeEval(TfLiteContext* context, TfLiteNode* node) {
  // `absorbed` is not looked at here because ActivationCodeMap turns QUANTIZE nodes down and never
  // sets it for them.
  const auto* d = static_cast<const TableData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  if (d->use_table) {
    ApplyTable(*d, input, output);
    return kTfLiteOk;
  }
  const int64_t n = NumElements(input);
  // Bounds of 8-bit types are exact as floats, so clamping before the integer conversion loses
  // nothing.
  const float lo = static_cast<float>(d->qmin), hi = static_cast<float>(d->qmax);
  if (output->type == kTfLiteUInt8) {
    QuantizeFloats(input->data.f, n, d->inv_scale, d->zp, lo, hi, output->data.uint8);
  } else {
    QuantizeFloats(input->data.f, n, d->inv_scale, d->zp, lo, hi, output->data.int8);
  }
  return kTfLiteOk;
}

// DEQUANTIZE: uint8 / int8 / int16 (per tensor or per axis) and float16 ->
// float32.
struct DequantizeData {
  std::vector<float> scales;
  std::vector<int32_t> zero_points;
  // The tensor seen as three nested runs around the quantised axis: shape [2, 3, 4] with axis 1
  // gives outer 2, channels 3, inner 4. Their product is the element count.
  int64_t outer = 1, channels = 1, inner = 1;
};

void* DequantizeInit(TfLiteContext*, const char*, size_t) {
  return new DequantizeData();
}
void DequantizeFree(TfLiteContext*, void* p) {
  delete static_cast<DequantizeData*>(p);
}

TfLiteStatus DequantizePrepare(TfLiteContext* context, TfLiteNode* node) {
  auto* d = static_cast<DequantizeData*>(node->user_data);
  TF_LITE_ENSURE(context, d != nullptr);
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 1);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input && output);
  TF_LITE_ENSURE_EQ(context, output->type, kTfLiteFloat32);
  const int rank = NumDimensions(input);
  // Half floats carry their value directly, so they need no scales and skip this whole block.
  if (input->type != kTfLiteFloat16) {
    TF_LITE_ENSURE_MSG(context,
                       Is8Bit(input->type) || input->type == kTfLiteInt16,
                       "DEQUANTIZE reads uint8, int8, int16 or float16.");
    TF_LITE_ENSURE(context, input->quantization.type == kTfLiteAffineQuantization &&
                                input->quantization.params != nullptr);
    const auto* q = static_cast<const TfLiteAffineQuantization*>(
        input->quantization.params);
    int axis = q->quantized_dimension;
    int channels = 1;
    if (q->scale->size > 1) {
      // Checked before the axis is used to index the dimensions.
      TF_LITE_ENSURE(context, axis >= 0 && axis < rank);
      channels = SizeOfDimension(input, axis);
    } else {
      // A single scale covers the whole tensor whatever quantized_dimension says; -1 sends all
      // dimensions into `inner` below.
      axis = -1;
    }
    TF_LITE_ENSURE_OK(context,
                      GetChannelQuantization(context, input, axis, channels,
                                             &d->scales, &d->zero_points));
    // The loop multiplies into these, so a repeated Prepare must start again from 1.
    d->outer = d->inner = 1;
    d->channels = channels;
    for (int i = 0; i < rank; ++i) {
      if (axis < 0) {
        d->inner *= input->dims->data[i];
      } else if (i < axis) {
        d->outer *= input->dims->data[i];
      } else if (i > axis) {
        d->inner *= input->dims->data[i];
      }
    }
  }
  return ResizeOutput(context, output,
                      std::vector<int>(input->dims->data,
                                       input->dims->data + rank));
}

float HalfToFloat(uint16_t h) {
  // Used below only as a zero or non-zero flag.
  const uint32_t sign = (h & 0x8000u) << 16;
  const int exp = (h >> 10) & 0x1f;
  const uint32_t mant = h & 0x3ffu;
  float v;
  if (exp == 0) {
    // Zero and subnormals have no implicit leading bit: the value is mant * 2^-24.
    v = std::ldexp(static_cast<float>(mant), -24);
  } else if (exp == 31) {
    v = mant ? std::numeric_limits<float>::quiet_NaN()
             : std::numeric_limits<float>::infinity();
  } else {
    // Adds the implicit bit, then scales: 0x3C00 has exponent 15 and mantissa 0, so 1024 * 2^-10 =
    // 1.0.
    v = std::ldexp(static_cast<float>(mant | 0x400u), exp - 25);
  }
  // Negating instead of subtracting from zero keeps the sign of -0.0.
  return sign ? -v : v;
}

TfLiteStatus DequantizeEval(TfLiteContext* context, TfLiteNode* node) {
  const auto* d = static_cast<const DequantizeData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  float* out = output->data.f;
  if (input->type == kTfLiteFloat16) {
    const int64_t n = NumElements(input);
    for (int64_t i = 0; i < n; ++i) out[i] = HalfToFloat(input->data.ui16[i]);
    return kTfLiteOk;
  }
  // Runs straight through memory: with row-major storage the nested loops below visit elements in
  // exactly that order.
  int64_t i = 0;
  for (int64_t o = 0; o < d->outer; ++o) {
    for (int64_t c = 0; c < d->channels; ++c) {
      const float s = d->scales[c];
      const int32_t zp = d->zero_points[c];
      for (int64_t k = 0; k < d->inner; ++k, ++i) {
        int32_t q;
        switch (input->type) {
          case kTfLiteUInt8: q = input->data.uint8[i]; break;
          case kTfLiteInt8: q = input->data.int8[i]; break;
          // Prepare let through no other type than int16 here.
          default: q = input->data.i16[i]; break;
        }
        // The zero point is removed in integers, before scaling: q = 130, zp = 128, s = 0.5 gives
        // 1.0.
        out[i] = static_cast<float>(q - zp) * s;
      }
    }
  }
  return kTfLiteOk;
}

}  // namespace

// Lets the reader of an 8-bit activation's output take over its code mapping. It succeeds only
// after Prepare has built a table, and returns false, with map untouched, in all other cases.
bool ActivationCodeMap(TfLiteContext* context, TfLiteNode* node,
                       const TfLiteRegistration* registration, bool absorb, CodeMap* map) {
  if (registration->invoke != ActivationEval<Fn::kRelu> &&
      registration->invoke != ActivationEval<Fn::kRelu6> &&
      registration->invoke != ActivationEval<Fn::kLogistic>) {
    return false;
  }
  auto* d = static_cast<TableData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* output = GetOutput(context, node, 0);
  if (d == nullptr || !d->use_table || input == nullptr || output == nullptr ||
      input->type != output->type) {
    return false;
  }
  // The reader should fetch its codes from this tensor, the activation's input, and pass them
  // through the copied table.
  map->source = node->inputs->data[0];
  std::memcpy(map->table, d->table, sizeof(d->table));
  // From now on the node writes nothing, so the caller must be the output's only reader. With
  // absorb false the node keeps running and the map is just a copy.
  if (absorb) d->absorbed = true;
  return true;
}

TfLiteRegistration* Register_RELU() {
  // The first four fields are init, free, prepare and invoke. The object is static, so the
  // returned pointer stays valid and repeated calls share it.
  static TfLiteRegistration r = {TableInit, TableFree,
                                 ActivationPrepare<Fn::kRelu>,
                                 ActivationEval<Fn::kRelu>, nullptr, 0,
                                 nullptr, 1};
  return &r;
}

TfLiteRegistration* Register_RELU6() {
  static TfLiteRegistration r = {TableInit, TableFree,
                                 ActivationPrepare<Fn::kRelu6>,
                                 ActivationEval<Fn::kRelu6>, nullptr, 0,
                                 nullptr, 1};
  return &r;
}

TfLiteRegistration* Register_LOGISTIC() {
  static TfLiteRegistration r = {TableInit, TableFree,
                                 ActivationPrepare<Fn::kLogistic>,
                                 ActivationEval<Fn::kLogistic>, nullptr, 0,
                                 nullptr, 1};
  return &r;
}

TfLiteRegistration* Register_QUANTIZE() {
  // Shares the table state with the activations but has its own Prepare and Eval, since input and
  // output types may differ.
  static TfLiteRegistration r = {TableInit, TableFree, QuantizePrepare,
                                 QuantizeEval, nullptr, 0, nullptr, 1};
  return &r;
}

TfLiteRegistration* Register_DEQUANTIZE() {
  // Uses its own state type, so its init and free must stay paired and not be swapped for the
  // table versions.
  static TfLiteRegistration r = {DequantizeInit, DequantizeFree,
                                 DequantizePrepare, DequantizeEval, nullptr,
                                 0, nullptr, 1};
  return &r;
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
