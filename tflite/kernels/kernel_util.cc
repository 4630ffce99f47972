/*
 * Turns tensor metadata and operator parameters into the numbers kernels compute with: output
 * shapes, checked scales and zero points, activation bounds, fixed-point multipliers and window
 * padding. QuantizedTypeRange underlies the quantised helpers, bounding both zero points and
 * activation limits. The quantisation and activation helpers report bad input through the context,
 * while the window and folding helpers just return false. The last functions let a node take over
 * its producer's 8-bit code map: ReadThroughCodeMap probes the producer, and AbsorbCodeMap, given
 * that result, repeats the lookup with absorption on. No state is kept here between calls;
 * CodeMapRead carries the finding.
 */
#include "tflite/kernels/kernel_util.h"

#include "tflite/kernels/ops.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tflite {
namespace ops {
namespace builtin {

int64_t NumElements(const TfLiteIntArray* dims) {
  for (int i = 0; i < dims->size; ++i) {
    // Zeros are looked for before anything is multiplied, so a shape such as [2147483647,
    // 2147483647, 2147483647, 0] gives 0 without signed overflow. Rank 0 skips both loops and
    // counts as one element.
    if (dims->data[i] == 0) return 0;
  }
  int64_t count = 1;
  for (int i = 0; i < dims->size; ++i) count *= dims->data[i];
  return count;
}

TfLiteStatus ResizeOutput(TfLiteContext* context, TfLiteTensor* tensor,
                          const std::vector<int>& dims) {
  // An unchanged shape returns without allocating an array or calling ResizeTensor.
  if (TfLiteIntArrayEqualsArray(tensor->dims, static_cast<int>(dims.size()),
                                dims.data())) {
    return kTfLiteOk;
  }
  // ResizeTensor takes ownership of this array, so it is not freed here.
  TfLiteIntArray* a = TfLiteIntArrayCreate(static_cast<int>(dims.size()));
  for (size_t i = 0; i < dims.size(); ++i) a->data[i] = dims[i];
  return context->ResizeTensor(context, tensor, a);
}

// The two results are written only after every check has passed, so an error leaves the caller's
// values untouched.
TfLiteStatus GetPerTensorQuantization(TfLiteContext* context,
                                      const TfLiteTensor* t, float* scale,
                                      int32_t* zero_point) {
  if (t->quantization.type != kTfLiteAffineQuantization ||
      t->quantization.params == nullptr) {
    context->ReportError(context, "Tensor '%s' is not quantised.",
                         t->name ? t->name : "");
    return kTfLiteError;
  }
  const auto* q =
      static_cast<const TfLiteAffineQuantization*>(t->quantization.params);
  // Written as !(scale > 0) so that NaN, for which every comparison is false, is rejected too.
  if (q->scale == nullptr || q->scale->size != 1 ||
      !(q->scale->data[0] > 0.0f) || !std::isfinite(q->scale->data[0])) {
    context->ReportError(context,
                         "Tensor '%s' needs one positive finite scale.",
                         t->name ? t->name : "");
    return kTfLiteError;
  }
  // A missing or empty zero point array means symmetric quantisation, with zero point 0.
  int32_t zp = (q->zero_point && q->zero_point->size > 0) ? q->zero_point->data[0]
                                                          : 0;
  int32_t lo, hi;
  QuantizedTypeRange(t->type, &lo, &hi);
  if (zp < lo || zp > hi) {
    context->ReportError(context, "Tensor '%s' has zero point %d out of range.",
                         t->name ? t->name : "", zp);
    return kTfLiteError;
  }
  *scale = q->scale->data[0];
  *zero_point = zp;
  return kTfLiteOk;
}

TfLiteStatus GetChannelQuantization(TfLiteContext* context,
                                    const TfLiteTensor* t, int channel_dim,
                                    int channels, std::vector<float>* scales,
                                    std::vector<int32_t>* zero_points) {
  if (t->quantization.type != kTfLiteAffineQuantization ||
      t->quantization.params == nullptr) {
    context->ReportError(context, "Tensor '%s' is not quantised.",
                         t->name ? t->name : "");
    return kTfLiteError;
  }
  const auto* q =
      static_cast<const TfLiteAffineQuantization*>(t->quantization.params);
  const int n = q->scale ? q->scale->size : 0;
  // A single scale is accepted whatever quantized_dimension says, since it applies to all
  // channels. A null scale array counts as 0 scales.
  if (n != 1 && (n != channels || q->quantized_dimension != channel_dim)) {
    context->ReportError(context,
                         "Tensor '%s' has %d scales; expected 1 or %d along "
                         "dimension %d.",
                         t->name ? t->name : "", n, channels, channel_dim);
    return kTfLiteError;
  }
  int32_t lo, hi;
  QuantizedTypeRange(t->type, &lo, &hi);
  // Both vectors are sized before the entries are checked, so after a failure below they hold the
  // channels accepted so far, followed by zeros.
  scales->assign(channels, 0.0f);
  zero_points->assign(channels, 0);
  for (int c = 0; c < channels; ++c) {
    // With one scale every channel reads entry 0; otherwise channel c reads its own entry. A zero
    // point array too short for that index supplies 0.
    int i = n == 1 ? 0 : c;
    float s = q->scale->data[i];
    int32_t zp = (q->zero_point && q->zero_point->size > i)
                     ? q->zero_point->data[i]
                     : 0;
    if (!(s > 0.0f) || !std::isfinite(s) || zp < lo || zp > hi) {
      context->ReportError(context, "Tensor '%s' has an invalid scale or "
                           "zero point.", t->name ? t->name : "");
      return kTfLiteError;
    }
    (*scales)[c] = s;
    (*zero_points)[c] = zp;
  }
  return kTfLiteOk;
}

void QuantizedTypeRange(TfLiteType type, int32_t* min, int32_t* max) {
  switch (type) {
    case kTfLiteUInt8:
      *min = 0;
      *max = 255;
      return;
    case kTfLiteInt8:
      *min = -128;
      *max = 127;
      return;
    case kTfLiteInt16:
      *min = -32768;
      *max = 32767;
      return;
    // Other types get the full int32 range, so the zero point checks above accept any value for
    // them.
    default:
      *min = std::numeric_limits<int32_t>::min();
      *max = std::numeric_limits<int32_t>::max();
  }
}

TfLiteStatus CalculateActivationRangeQuantized(TfLiteContext* context,
                                               TfLiteFusedActivation activation,
                                               const TfLiteTensor* output,
                                               int32_t* act_min,
                                               int32_t* act_max) {
  int32_t qmin, qmax;
  QuantizedTypeRange(output->type, &qmin, &qmax);
  float scale;
  int32_t zp;
  TF_LITE_ENSURE_OK(context,
                    GetPerTensorQuantization(context, output, &scale, &zp));
  // Maps a real value to its code, round(v / scale) + zp, limited to the type's range. The limits
  // are compared in double, before the cast, because a tiny scale can push q far outside int32,
  // where the conversion would be undefined.
  auto quantize = [&](float v) -> int32_t {
    double q = std::round(static_cast<double>(v) / scale) + zp;
    if (q < qmin) return qmin;
    if (q > qmax) return qmax;
    return static_cast<int32_t>(q);
  };
  // For an int8 output with scale 0.5 and zero point -10, ReluN1To1 gives round(-2) - 10 = -12 and
  // round(2) - 10 = -8. Relu bounds only the lower end, at the zero point.
  switch (activation) {
    case kTfLiteActNone:
      *act_min = qmin;
      *act_max = qmax;
      return kTfLiteOk;
    case kTfLiteActRelu:
      *act_min = std::max(qmin, quantize(0.0f));
      *act_max = qmax;
      return kTfLiteOk;
    case kTfLiteActRelu6:
      *act_min = std::max(qmin, quantize(0.0f));
      *act_max = std::min(qmax, quantize(6.0f));
      return kTfLiteOk;
    case kTfLiteActReluN1To1:
      *act_min = std::max(qmin, quantize(-1.0f));
      *act_max = std::min(qmax, quantize(1.0f));
      return kTfLiteOk;
    default:
      context->ReportError(context, "Fused activation %d is not supported.",
                           static_cast<int>(activation));
      return kTfLiteError;
  }
}

TfLiteStatus CalculateActivationRangeFloat(TfLiteContext* context,
                                           TfLiteFusedActivation activation,
                                           float* act_min, float* act_max) {
  const float inf = std::numeric_limits<float>::infinity();
  switch (activation) {
    case kTfLiteActNone:
      *act_min = -inf;
      *act_max = inf;
      return kTfLiteOk;
    case kTfLiteActRelu:
      *act_min = 0.0f;
      *act_max = inf;
      return kTfLiteOk;
    case kTfLiteActRelu6:
      *act_min = 0.0f;
      *act_max = 6.0f;
      return kTfLiteOk;
    case kTfLiteActReluN1To1:
      *act_min = -1.0f;
      *act_max = 1.0f;
      return kTfLiteOk;
    default:
      context->ReportError(context, "Fused activation %d is not supported.",
                           static_cast<int>(activation));
      return kTfLiteError;
  }
}

void QuantizeMultiplier(double multiplier, int32_t* quantized_multiplier,
                        int* shift) {
  // Zero, negative, NaN and infinite multipliers all become the pair (0, 0), which turns every
  // product into 0.
  if (!(multiplier > 0.0) || !std::isfinite(multiplier)) {
    *quantized_multiplier = 0;
    *shift = 0;
    return;
  }
  // frexp returns q in [0.5, 1) with multiplier = q * 2^shift. For 3.0 that is q = 0.75 and shift
  // = 2, stored as 0.75 * 2^31 = 1610612736.
  const double q = std::frexp(multiplier, shift);
  int64_t q_fixed = static_cast<int64_t>(std::round(q * (1LL << 31)));
  // Rounding can reach 2^31, one past int32. For 1 - 2^-40 the value is halved to 2^30 and the
  // shift goes from 0 to 1, which keeps the product the same.
  if (q_fixed == (1LL << 31)) {
    q_fixed /= 2;
    ++*shift;
  }
  if (*shift < -31) {
    // Too small to matter: every product rounds to zero.
    *shift = 0;
    q_fixed = 0;
  }
  // Larger exponents are held at 30 with the largest int32 multiplier, so the result is capped
  // rather than exact.
  if (*shift > 30) {
    *shift = 30;
    q_fixed = (1LL << 31) - 1;
  }
  *quantized_multiplier = static_cast<int32_t>(q_fixed);
}

bool ComputeWindow(TfLitePadding padding, int in, int filter, int stride,
                   int dilation, int* out, int* pad_before, int* pad_after) {
  if (in <= 0 || filter <= 0 || stride <= 0 || dilation <= 0) return false;
  // The span of input a dilated filter covers: filter 3 with dilation 2 spans 5. It is formed in
  // 64 bits because the product can pass int32.
  const int64_t effective = static_cast<int64_t>(filter - 1) * dilation + 1;
  int64_t o;
  switch (padding) {
    case kTfLitePaddingSame:
      // Rounds in / stride up: 10 inputs at stride 3 give 4 outputs.
      o = (static_cast<int64_t>(in) + stride - 1) / stride;
      break;
    case kTfLitePaddingValid:
      if (effective > in) return false;
      // Counts the window positions that lie wholly inside the input: 10 inputs, span 5 and stride
      // 2 give (10 - 5 + 2) / 2 = 3.
      o = (in - effective + stride) / stride;
      break;
    default:
      return false;
  }
  if (o <= 0) return false;
  // Padding needed for the last window to end inside the padded input. SAME with 10 inputs, filter
  // 3 and stride 2 has 5 outputs and needs 4 * 2 + 3 - 10 = 1, split as 0 before and 1 after, the
  // odd element going last. A negative total means trailing input goes unread, and becomes 0;
  // VALID always ends with 0.
  int64_t total = (o - 1) * stride + effective - in;
  if (total < 0) total = 0;
  if (total > std::numeric_limits<int>::max()) return false;
  *out = static_cast<int>(o);
  *pad_before = static_cast<int>(total / 2);
  *pad_after = static_cast<int>(total - total / 2);
  return true;
}

bool FindFoldableProducer(TfLiteContext* context, const TfLiteNode* node, int tensor,
                          TfLiteNode** producer, TfLiteRegistration** registration) {
  int readers = 0;
  bool graph_output = true;
  TfLiteIntArray* plan = nullptr;
  // The callbacks are tested for null before the first one is called, and the order of this chain
  // matters for that.
  if (context->GetTensorReaders == nullptr || context->GetExecutionPlan == nullptr ||
      context->GetNodeAndRegistration == nullptr ||
      context->GetTensorReaders(context, tensor, &readers, &graph_output) != kTfLiteOk ||
      readers != 1 || graph_output || context->GetExecutionPlan(context, &plan) != kTfLiteOk ||
      plan == nullptr) {
    return false;
  }
  *producer = nullptr;
  // Walks the plan up to `node`, so later writers are not considered; if several earlier nodes
  // write the tensor, the last one wins. Callers must go by the return value, as *producer may
  // already be set when a later lookup fails.
  for (int i = 0; i < plan->size; ++i) {
    TfLiteNode* other = nullptr;
    TfLiteRegistration* reg = nullptr;
    if (context->GetNodeAndRegistration(context, plan->data[i], &other, &reg) != kTfLiteOk ||
        other == nullptr || reg == nullptr) {
      return false;
    }
    if (other == node) return *producer != nullptr;
    for (int k = 0; k < other->outputs->size; ++k) {
      if (other->outputs->data[k] == tensor) {
        *producer = other;
        *registration = reg;
      }
    }
  }
  return false;
}

// Guesses the three clamp parameters from a few entries, then proves the guess against all 256
// codes. *clamp is written even when the result is false.
bool TableClamp(const uint8_t* table, bool is_signed, CodeClamp* clamp) {
  const int first = is_signed ? -128 : 0;
  auto entry = [&](int q) -> int32_t {
    const uint8_t t = table[static_cast<uint8_t>(q)];
    return is_signed ? static_cast<int8_t>(t) : t;
  };
  // A clamp never decreases, so its bounds must be the entries of the lowest and highest codes.
  clamp->lo = entry(first);
  clamp->hi = entry(first + 255);
  // The shift, if any, shows between the clamped ends.
  clamp->offset = 0;
  // An entry strictly between the bounds is unclamped and reveals the offset. If code 11 is the
  // first such entry and maps to 1, the offset is 10. With no such entry the offset stays 0.
  for (int q = first; q < first + 256; ++q) {
    if (entry(q) > clamp->lo && entry(q) < clamp->hi) {
      clamp->offset = q - entry(q);
      break;
    }
  }
  if (clamp->lo > clamp->hi) return false;
  for (int q = first; q < first + 256; ++q) {
    if (entry(q) != std::max(clamp->lo, std::min(clamp->hi, q - clamp->offset))) return false;
  }
  return true;
}

bool ReadThroughCodeMap(TfLiteContext* context, const TfLiteNode* node, int tensor,
                        CodeMapRead* read) {
  TfLiteNode* producer = nullptr;
  TfLiteRegistration* registration = nullptr;
  // Absorb is false here, so this only asks for the map; the caller can still decide against using
  // it.
  if (FindFoldableProducer(context, node, tensor, &producer, &registration) &&
      FindCodeMap(context, producer, registration, false, &read->map)) {
    read->producer = producer;
    read->registration = registration;
    return true;
  }
  // The null producer marks a plain read, for which AbsorbCodeMap does nothing. Source and all 256
  // entries are rewritten, so nothing from a failed probe remains.
  read->producer = nullptr;
  read->registration = nullptr;
  read->map.source = tensor;
  for (int c = 0; c < 256; ++c) read->map.table[c] = static_cast<uint8_t>(c);
  return false;
}

void AbsorbCodeMap(TfLiteContext* context, const CodeMapRead& read) {
  CodeMap map;
  // The lookup is repeated for its absorb effect; the map it fills is discarded, as the reader
  // already holds one.
  if (read.producer != nullptr) FindCodeMap(context, read.producer, read.registration, true, &map);
}

bool FindCodeMap(TfLiteContext* context, TfLiteNode* node, const TfLiteRegistration* registration,
                 bool absorb, CodeMap* map) {
  // The kinds are tried in turn and the first match ends the search, so the later ones are not
  // called with the same `absorb` and `map`.
  return ActivationCodeMap(context, node, registration, absorb, map) ||
         ConvCodeMap(context, node, registration, absorb, map) ||
         ElementwiseCodeMap(context, node, registration, absorb, map);
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
