// MAX_POOL_2D and AVERAGE_POOL_2D for float32, uint8 and int8. Quantised
// pooling keeps the input's scale and zero point.
#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "tflite/kernels/direct_conv.h"
#include "tflite/kernels/kernel_util.h"
#include "tflite/kernels/ops.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace pooling {
namespace {

enum class Kind { kMax, kAverage };

struct OpData {
  int batches, in_h, in_w, channels, out_h, out_w;
  int pad_top, pad_left;
  int32_t act_min, act_max;
  float f_min, f_max;
  // Column sums of one output row's window rows (integer averages).
  std::vector<int32_t> column_sums;
  // 8-bit averages: the tensor read, and the clamp applied to each code as
  // it is read. When the input is a code map that is a clamp (an 8-bit
  // activation's, say) and only this node reads it, the map's source is
  // read instead, through the clamp, and the map's node does nothing.
  int read_tensor = -1;
  CodeClamp clamp;
  // The uint8 loops may use SSE2 or AVX2 (chosen when prepared).
  bool sse2 = false, avx2 = false;
};

void* Init(TfLiteContext*, const char*, size_t) { return new OpData(); }
void Free(TfLiteContext*, void* p) { delete static_cast<OpData*>(p); }

template <Kind kKind>
TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  auto* d = static_cast<OpData*>(node->user_data);
  const auto* p = static_cast<const TfLitePoolParams*>(node->builtin_data);
  TF_LITE_ENSURE(context, d != nullptr && p != nullptr);
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 1);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input && output);
  TF_LITE_ENSURE_EQ(context, NumDimensions(input), 4);
  TF_LITE_ENSURE_EQ(context, input->type, output->type);
  d->batches = SizeOfDimension(input, 0);
  d->in_h = SizeOfDimension(input, 1);
  d->in_w = SizeOfDimension(input, 2);
  d->channels = SizeOfDimension(input, 3);
  int pad_after;
  TF_LITE_ENSURE_MSG(
      context,
      ComputeWindow(p->padding, d->in_h, p->filter_height, p->stride_height, 1,
                    &d->out_h, &d->pad_top, &pad_after) &&
          ComputeWindow(p->padding, d->in_w, p->filter_width, p->stride_width,
                        1, &d->out_w, &d->pad_left, &pad_after),
      "Pooling window, stride or padding does not fit the input.");
  if (input->type == kTfLiteFloat32) {
    TF_LITE_ENSURE_OK(context, CalculateActivationRangeFloat(
                                   context, p->activation, &d->f_min, &d->f_max));
  } else {
    TF_LITE_ENSURE(context,
                   input->type == kTfLiteUInt8 || input->type == kTfLiteInt8);
    float in_scale, out_scale;
    int32_t in_zp, out_zp;
    TF_LITE_ENSURE_OK(context,
                      GetPerTensorQuantization(context, input, &in_scale, &in_zp));
    TF_LITE_ENSURE_OK(context, GetPerTensorQuantization(context, output,
                                                        &out_scale, &out_zp));
    TF_LITE_ENSURE_MSG(context, in_scale == out_scale && in_zp == out_zp,
                       "Quantised pooling needs equal input and output "
                       "quantisation.");
    TF_LITE_ENSURE_OK(context, CalculateActivationRangeQuantized(
                                   context, p->activation, output, &d->act_min,
                                   &d->act_max));
    d->sse2 = BestDirectConvIsa() >= DirectConvIsa::kSse2;
    d->avx2 = BestDirectConvIsa() >= DirectConvIsa::kAvx2;
    d->read_tensor = node->inputs->data[0];
    d->clamp = CodeClamp::Identity(input->type);
    // Through a code map that is a clamp (a RELU's, say), applied to each
    // code as it is summed.
    CodeMapRead read;
    CodeClamp clamp;
    if (kKind == Kind::kAverage && ReadThroughCodeMap(context, node, d->read_tensor, &read) &&
        TableClamp(read.map.table, input->type == kTfLiteInt8, &clamp)) {
      AbsorbCodeMap(context, read);
      d->read_tensor = read.map.source;
      d->clamp = clamp;
    }
  }
  return ResizeOutput(context, output,
                      {d->batches, d->out_h, d->out_w, d->channels});
}

template <Kind kKind, typename T, typename Acc>
void Run(const OpData& d, const TfLitePoolParams& p, const T* in, T* out,
         Acc lo, Acc hi) {
  for (int b = 0; b < d.batches; ++b) {
    for (int oy = 0; oy < d.out_h; ++oy) {
      const int y0 = oy * p.stride_height - d.pad_top;
      const int ys = std::max(0, y0), ye = std::min(d.in_h, y0 + p.filter_height);
      for (int ox = 0; ox < d.out_w; ++ox) {
        const int x0 = ox * p.stride_width - d.pad_left;
        const int xs = std::max(0, x0), xe = std::min(d.in_w, x0 + p.filter_width);
        T* o = out + ((static_cast<size_t>(b) * d.out_h + oy) * d.out_w + ox) *
                         d.channels;
        for (int c = 0; c < d.channels; ++c) {
          Acc acc = kKind == Kind::kMax ? std::numeric_limits<Acc>::lowest() : 0;
          int count = 0;
          for (int y = ys; y < ye; ++y) {
            for (int x = xs; x < xe; ++x) {
              Acc v = in[((static_cast<size_t>(b) * d.in_h + y) * d.in_w + x) *
                             d.channels + c];
              if (kKind == Kind::kMax) {
                acc = std::max(acc, v);
              } else {
                acc += v;
              }
              ++count;
            }
          }
          if (kKind == Kind::kAverage) {
            if (count == 0) {
              acc = 0;
            } else if (std::numeric_limits<Acc>::is_integer) {
              // Round half away from zero.
              acc = acc >= 0 ? (acc + count / 2) / count
                             : (acc - count / 2) / count;
            } else {
              acc = acc / count;
            }
          }
          o[c] = static_cast<T>(std::max(lo, std::min(hi, acc)));
        }
      }
    }
  }
}

// A CodeClamp in the codes' own type: clamp(code, low, high) - offset,
// where the bounds (the clamp's plus the offset, held to the type) and the
// difference are in range, so the narrow arithmetic is exact.
template <typename T>
struct NarrowClamp {
  T low, high, offset;
  explicit NarrowClamp(const CodeClamp& c)
      : low(Narrow(c.lo + c.offset)), high(Narrow(c.hi + c.offset)), offset(static_cast<T>(c.offset)) {}
  static T Narrow(int32_t v) {
    return static_cast<T>(std::max<int32_t>(std::numeric_limits<T>::min(),
                                            std::min<int32_t>(std::numeric_limits<T>::max(), v)));
  }
  T operator()(T code) const { return static_cast<T>(std::max(low, std::min(high, code)) - offset); }
};

// sums[i] = the sum of element i of `rows` consecutive rows, each element
// clamped first.
template <typename T>
TFLITE_VECTOR_CLONES void SumRows(const T* __restrict image, int rows, int row,
                                  NarrowClamp<T> clamp, int32_t* __restrict sums) {
  std::fill(sums, sums + row, 0);
  for (int y = 0; y < rows; ++y) {
    const T* r = image + static_cast<size_t>(y) * row;
    for (int i = 0; i < row; ++i) sums[i] += clamp(r[i]);
  }
}

// Below this many elements a window's 8-bit sum n (plus half the count)
// keeps n * count < 2^32, so the multiply-shift division is always exact.
constexpr int64_t kShortLoopMaxCount = 4096;

// Averages of n whole single-channel windows from column sums: window i
// adds sums[i * stride .. i * stride + width), rounds half away from zero
// and clamps. kWidth > 0 fixes the width at compile time.
template <typename T, int kWidth>
__attribute__((noinline)) void AverageWholeWindows(const int32_t* __restrict sums, int n,
                                                   int stride, int width, uint32_t half,
                                                   uint64_t reciprocal, int32_t lo, int32_t hi,
                                                   T* __restrict out) {
  if (kWidth > 0) width = kWidth;
  for (int i = 0; i < n; ++i) {
    const int32_t* s = sums + static_cast<size_t>(i) * stride;
    int32_t acc = 0;
    for (int k = 0; k < width; ++k) acc += s[k];
    const uint32_t m = static_cast<uint32_t>(acc >= 0 ? acc : -acc) + half;
    const int32_t q = static_cast<int32_t>((m * reciprocal) >> 32);
    const int32_t v = acc >= 0 ? q : -q;
    out[i] = static_cast<T>(std::max(lo, std::min(hi, v)));
  }
}

// The same for a power-of-two count 2^log2 and windows side by side
// (stride == width == kWidth): a shift divides, and the loop runs on
// vectors.
template <typename T, int kWidth>
TFLITE_VECTOR_CLONES void AverageAdjacentWindowsPow2(const int32_t* __restrict sums, int n,
                                                     int log2, int32_t lo, int32_t hi,
                                                     T* __restrict out) {
  const int32_t half = (1 << log2) >> 1;
  for (int i = 0; i < n; ++i) {
    int32_t acc = 0;
    for (int k = 0; k < kWidth; ++k) acc += sums[i * kWidth + k];
    const int32_t m = ((acc >= 0 ? acc : -acc) + half) >> log2;
    const int32_t v = acc >= 0 ? m : -m;
    out[i] = static_cast<T>(std::max(lo, std::min(hi, v)));
  }
}

template <typename T>
void AverageWholeWindows(const int32_t* sums, int n, int stride, int width, int count,
                         uint64_t reciprocal, int32_t lo, int32_t hi, T* out) {
  if (stride == width && (count & (count - 1)) == 0) {
    int log2 = 0;
    while ((1 << log2) < count) ++log2;
    if (width == 2) return AverageAdjacentWindowsPow2<T, 2>(sums, n, log2, lo, hi, out);
    if (width == 4) return AverageAdjacentWindowsPow2<T, 4>(sums, n, log2, lo, hi, out);
  }
  const uint32_t half = static_cast<uint32_t>(count / 2);
  switch (width) {
    case 2:
      return AverageWholeWindows<T, 2>(sums, n, stride, width, half, reciprocal, lo, hi, out);
    case 3:
      return AverageWholeWindows<T, 3>(sums, n, stride, width, half, reciprocal, lo, hi, out);
    case 4:
      return AverageWholeWindows<T, 4>(sums, n, stride, width, half, reciprocal, lo, hi, out);
    default:
      return AverageWholeWindows<T, 0>(sums, n, stride, width, half, reciprocal, lo, hi, out);
  }
}

#if defined(__x86_64__)
// The windows from i on that the vector loops leave, one at a time, rounded
// and clamped as the vector loops do.
void AverageQuadsFrom(int i, const uint8_t* image, int rows, size_t pitch, int n, int log2,
                      int32_t lo, int32_t hi, NarrowClamp<uint8_t> clamp, uint8_t* out) {
  for (; i < n; ++i) {
    int32_t acc = 0;
    const uint8_t* r = image + static_cast<size_t>(i) * 4;
    for (int y = 0; y < rows; ++y, r += pitch) {
      acc += clamp(r[0]) + clamp(r[1]) + clamp(r[2]) + clamp(r[3]);
    }
    const int32_t v = (acc + ((1 << log2) >> 1)) >> log2;
    out[i] = static_cast<uint8_t>(std::max(lo, std::min(hi, v)));
  }
}

// The windows of AverageQuadsAvx2 with SSE2 (x86-64's baseline), four at a
// time: each 16 bytes of a row widened to 16 bits and summed over the rows
// (exact for up to kSse2QuadRows rows of codes below 256, which the pair
// sums' signed multiply-add keeps), then pairs and quads in 32 bits. The
// averages are within the byte range, so packing clamps nothing and the
// activation's clamp is taken on bytes.
constexpr int kSse2QuadRows = 128;

void AverageQuadsSse2(const uint8_t* image, int rows, size_t pitch, int n, int log2, int32_t lo,
                      int32_t hi, NarrowClamp<uint8_t> clamp, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128(), ones16 = _mm_set1_epi16(1);
  const __m128i low = _mm_set1_epi8(static_cast<char>(clamp.low));
  const __m128i high = _mm_set1_epi8(static_cast<char>(clamp.high));
  const __m128i offset = _mm_set1_epi8(static_cast<char>(clamp.offset));
  const __m128i half = _mm_set1_epi32((1 << log2) >> 1);
  const __m128i shift = _mm_cvtsi32_si128(log2);
  const __m128i out_lo = _mm_set1_epi8(static_cast<char>(std::max(0, std::min(255, lo))));
  const __m128i out_hi = _mm_set1_epi8(static_cast<char>(std::max(0, std::min(255, hi))));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i first = zero, second = zero;  // 16-bit sums of bytes 0-7 and 8-15
    const uint8_t* r = image + static_cast<size_t>(i) * 4;
    for (int y = 0; y < rows; ++y, r += pitch) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
      v = _mm_sub_epi8(_mm_min_epu8(high, _mm_max_epu8(low, v)), offset);
      first = _mm_add_epi16(first, _mm_unpacklo_epi8(v, zero));
      second = _mm_add_epi16(second, _mm_unpackhi_epi8(v, zero));
    }
    const __m128 pairs_first = _mm_castsi128_ps(_mm_madd_epi16(first, ones16));
    const __m128 pairs_second = _mm_castsi128_ps(_mm_madd_epi16(second, ones16));
    const __m128i quads = _mm_add_epi32(
        _mm_castps_si128(_mm_shuffle_ps(pairs_first, pairs_second, _MM_SHUFFLE(2, 0, 2, 0))),
        _mm_castps_si128(_mm_shuffle_ps(pairs_first, pairs_second, _MM_SHUFFLE(3, 1, 3, 1))));
    const __m128i q = _mm_srl_epi32(_mm_add_epi32(quads, half), shift);
    const __m128i words = _mm_packs_epi32(q, q);
    __m128i bytes = _mm_packus_epi16(words, words);
    bytes = _mm_min_epu8(out_hi, _mm_max_epu8(out_lo, bytes));
    const int32_t four = _mm_cvtsi128_si32(bytes);
    memcpy(out + i, &four, 4);
  }
  AverageQuadsFrom(i, image, rows, pitch, n, log2, lo, hi, clamp, out);
}

// Averages of n whole uint8 windows four columns wide, side by side (stride
// 4), over `rows` rows from `image` (row pitch `pitch`), for a power-of-two
// count 2^log2: each 32 bytes of a row give eight windows' row sums (pairs
// then quads of bytes added exactly in 16 and 32 bits); rounding and
// clamping as AverageAdjacentWindowsPow2 does for non-negative sums.
__attribute__((target("avx2"))) void AverageQuadsAvx2(const uint8_t* image, int rows,
                                                      size_t pitch, int n, int log2, int32_t lo,
                                                      int32_t hi, NarrowClamp<uint8_t> clamp,
                                                      uint8_t* out) {
  const __m256i ones8 = _mm256_set1_epi8(1), ones16 = _mm256_set1_epi16(1);
  const __m256i low = _mm256_set1_epi8(static_cast<char>(clamp.low));
  const __m256i high = _mm256_set1_epi8(static_cast<char>(clamp.high));
  const __m256i offset = _mm256_set1_epi8(static_cast<char>(clamp.offset));
  const __m256i half = _mm256_set1_epi32((1 << log2) >> 1);
  const __m256i vlo = _mm256_set1_epi32(lo), vhi = _mm256_set1_epi32(hi);
  const __m128i shift = _mm_cvtsi32_si128(log2);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i acc = _mm256_setzero_si256();
    const uint8_t* r = image + static_cast<size_t>(i) * 4;
    for (int y = 0; y < rows; ++y, r += pitch) {
      const __m256i v = _mm256_sub_epi8(
          _mm256_min_epu8(high, _mm256_max_epu8(low, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r)))),
          offset);
      acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_maddubs_epi16(v, ones8), ones16));
    }
    __m256i q = _mm256_srl_epi32(_mm256_add_epi32(acc, half), shift);
    q = _mm256_max_epi32(vlo, _mm256_min_epi32(vhi, q));
    const __m128i words =
        _mm_packus_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
  }
  AverageQuadsFrom(i, image, rows, pitch, n, log2, lo, hi, clamp, out);
}
#endif

// Integer averages: the window's rows are first summed column by column
// over whole rows (a contiguous loop), then each output adds its columns.
// Integer sums do not depend on the order, so the results are Run's.
template <typename T>
void RunAverageRows(OpData* d, const TfLitePoolParams& p, const T* in, T* out) {
  const int row = d->in_w * d->channels;
  d->column_sums.resize(static_cast<size_t>(row));
  int32_t* sums = d->column_sums.data();
  const int32_t lo = d->act_min, hi = d->act_max;
  const NarrowClamp<T> clamp(d->clamp);
  const int64_t full_count = static_cast<int64_t>(p.filter_height) * p.filter_width;
  const uint64_t full_reciprocal =
      full_count > 0 && full_count < (int64_t{1} << 31) ? (uint64_t{1} << 32) / full_count + 1 : 0;
  for (int b = 0; b < d->batches; ++b) {
    const T* image = in + static_cast<size_t>(b) * d->in_h * row;
    for (int oy = 0; oy < d->out_h; ++oy) {
      const int y0 = oy * p.stride_height - d->pad_top;
      const int ys = std::max(0, y0), ye = std::min(d->in_h, y0 + p.filter_height);
      T* o = out + (static_cast<size_t>(b) * d->out_h + oy) * d->out_w * d->channels;
      // Any window, from the column sums.
      auto edge = [&](int ox) {
        const int x0 = ox * p.stride_width - d->pad_left;
        const int xs = std::max(0, x0), xe = std::min(d->in_w, x0 + p.filter_width);
        const int count = (ye - ys) * (xe - xs);
        // A whole window's count divides by a multiply and a shift:
        // floor(n * (floor(2^32 / count) + 1) / 2^32) = floor(n / count)
        // while n * count < 2^32, which 8-bit sums keep.
        const uint64_t reciprocal = count == full_count ? full_reciprocal : 0;
        for (int c = 0; c < d->channels; ++c) {
          int32_t acc = 0;
          for (int x = xs; x < xe; ++x) acc += sums[x * d->channels + c];
          if (count == 0) {
            acc = 0;
          } else {
            // Round half away from zero.
            const uint32_t n = static_cast<uint32_t>(acc >= 0 ? acc : -acc) + count / 2;
            const uint32_t q =
                reciprocal != 0 && static_cast<uint64_t>(n) * count < (uint64_t{1} << 32)
                    ? static_cast<uint32_t>((n * reciprocal) >> 32)
                    : n / count;
            acc = acc >= 0 ? static_cast<int32_t>(q) : -static_cast<int32_t>(q);
          }
          o[ox * d->channels + c] = static_cast<T>(std::max(lo, std::min(hi, acc)));
        }
      };
      // Single-channel windows that lie wholly inside the image take the
      // short loop; the others (at the edges) the general one.
      int whole_begin = 0, whole_end = 0;
      const bool whole_rows = d->channels == 1 && ye - ys == p.filter_height &&
                              full_reciprocal != 0 && full_count < kShortLoopMaxCount;
      if (whole_rows) {
        whole_begin = std::min(d->out_w, (d->pad_left + p.stride_width - 1) / p.stride_width);
        const int limit = d->in_w - p.filter_width + d->pad_left;
        whole_end = limit < 0 ? whole_begin
                              : std::max(whole_begin, std::min(d->out_w, limit / p.stride_width + 1));
      }
#if defined(__x86_64__)
      // uint8 windows four wide, side by side, with a power-of-two count:
      // straight from the image's rows (AVX2 or SSE2), without column sums
      // when every window of the row is whole.
      if constexpr (std::is_same_v<T, uint8_t>) {
        if (whole_rows && whole_end > whole_begin && p.filter_width == 4 &&
            p.stride_width == 4 && (full_count & (full_count - 1)) == 0 &&
            (d->avx2 || (d->sse2 && ye - ys <= kSse2QuadRows))) {
          int log2 = 0;
          while ((int64_t{1} << log2) < full_count) ++log2;
          const uint8_t* first = image + static_cast<size_t>(ys) * row + whole_begin * 4 - d->pad_left;
          (d->avx2 ? AverageQuadsAvx2 : AverageQuadsSse2)(first, ye - ys, static_cast<size_t>(row),
                                                          whole_end - whole_begin, log2, lo, hi,
                                                          clamp, o + whole_begin);
          if (whole_begin == 0 && whole_end == d->out_w) continue;
          SumRows(image + static_cast<size_t>(ys) * row, ye - ys, row, clamp, sums);
          for (int ox = 0; ox < d->out_w; ++ox) {
            if (ox >= whole_begin && ox < whole_end) continue;
            edge(ox);
          }
          continue;
        }
      }
#endif
      SumRows(image + static_cast<size_t>(ys) * row, ye - ys, row, clamp, sums);
      if (whole_rows) {
        if (whole_end > whole_begin) AverageWholeWindows(sums + whole_begin * p.stride_width - d->pad_left,
                            whole_end - whole_begin, p.stride_width, p.filter_width,
                            static_cast<int>(full_count), full_reciprocal, lo, hi,
                            o + whole_begin);
      }
      for (int ox = 0; ox < d->out_w; ++ox) {
        if (ox == whole_begin && whole_end > whole_begin) {
          ox = whole_end - 1;
          continue;
        }
        edge(ox);
      }
    }
  }
}

template <Kind kKind>
TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  auto* d = static_cast<OpData*>(node->user_data);
  const auto* p = static_cast<const TfLitePoolParams*>(node->builtin_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  if (kKind == Kind::kAverage && input->type != kTfLiteFloat32) {
    // A code map keeps its source's type and size.
    const TfLiteTensor* source = &context->tensors[d->read_tensor];
    TF_LITE_ENSURE(context, source->type == input->type && source->bytes == input->bytes);
    input = source;
  }
  switch (input->type) {
    case kTfLiteFloat32:
      Run<kKind, float, float>(*d, *p, input->data.f, output->data.f, d->f_min,
                               d->f_max);
      return kTfLiteOk;
    case kTfLiteUInt8:
      if (kKind == Kind::kAverage) {
        RunAverageRows(d, *p, input->data.uint8, output->data.uint8);
        return kTfLiteOk;
      }
      Run<kKind, uint8_t, int32_t>(*d, *p, input->data.uint8,
                                   output->data.uint8, d->act_min, d->act_max);
      return kTfLiteOk;
    case kTfLiteInt8:
      if (kKind == Kind::kAverage) {
        RunAverageRows(d, *p, input->data.int8, output->data.int8);
        return kTfLiteOk;
      }
      Run<kKind, int8_t, int32_t>(*d, *p, input->data.int8, output->data.int8,
                                  d->act_min, d->act_max);
      return kTfLiteOk;
    default:
      return kTfLiteError;
  }
}

}  // namespace
}  // namespace pooling

TfLiteRegistration* Register_MAX_POOL_2D() {
  static TfLiteRegistration r = {pooling::Init, pooling::Free,
                                 pooling::Prepare<pooling::Kind::kMax>,
                                 pooling::Eval<pooling::Kind::kMax>, nullptr,
                                 0, nullptr, 1};
  return &r;
}

TfLiteRegistration* Register_AVERAGE_POOL_2D() {
  static TfLiteRegistration r = {pooling::Init, pooling::Free,
                                 pooling::Prepare<pooling::Kind::kAverage>,
                                 pooling::Eval<pooling::Kind::kAverage>,
                                 nullptr, 0, nullptr, 1};
  return &r;
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
