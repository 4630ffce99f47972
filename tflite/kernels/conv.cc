// CONV_2D and DEPTHWISE_CONV_2D for float32 and uint8 / int8 quantised
// tensors. Constant weights run on XNNPACK (threaded through the graph's
// pool); other combinations run on the portable loops below.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tflite/kernels/kernel_util.h"
#include "tflite/kernels/ops.h"
#include "tflite/kernels/xnnpack_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace conv {
namespace {

enum class Kind { kConv, kDepthwise };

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
  std::vector<float> direct_filter;

  xnn_operator_t op = nullptr;
  int op_pads[4] = {-1, -1, -1, -1};
  const void* setup_in = nullptr;
  void* setup_out = nullptr;
  pthreadpool_t setup_pool = nullptr;
  int setup_dims[3] = {0, 0, 0};
  std::vector<uint8_t> scratch;

  ~OpData() { DeleteOp(); }
  void DeleteOp() {
    if (op != nullptr) xnn_delete_operator(op);
    op = nullptr;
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

void TryCreateXnnpack(OpData* d, const TfLiteTensor* input,
                      const TfLiteTensor* filter, const TfLiteTensor* bias,
                      const TfLiteTensor* output,
                      const std::vector<float>& filter_scales) {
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
      if (per_tensor) {
        status = xnn_create_convolution2d_nhwc_qu8(
            d->pad_top, d->pad_right, d->pad_bottom, d->pad_left, d->k_h,
            d->k_w, d->stride_h, d->stride_w, d->dil_h, d->dil_w, groups,
            group_in, group_out, d->in_c, d->out_c,
            static_cast<uint8_t>(d->in_zp), in_scale,
            static_cast<uint8_t>(d->filter_zp[0]), filter_scales[0],
            filter->data.uint8, b, static_cast<uint8_t>(d->out_zp), out_scale,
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
  } else if (op != nullptr) {
    xnn_delete_operator(op);
  }
}

// One input channel into few outputs leaves most lanes of XNNPACK's
// microkernels idle. Here the output channels of one position share a
// vector, eight positions are accumulated at once, and each tap adds its
// product to the running sum in the portable loop's order (bias first, taps
// by row then column, a multiply then an add), so the results equal
// RunFloat's to the bit on every CPU.
constexpr int kDirectChannels = 8;
typedef float Lanes __attribute__((vector_size(kDirectChannels * sizeof(float))));

bool UsesDirect(const OpData& d, const TfLiteTensor* input, const TfLiteTensor* filter) {
  return d.kind == Kind::kConv && input->type == kTfLiteFloat32 && IsConstant(filter) &&
         d.in_c == 1 && d.out_c <= kDirectChannels && d.dil_h == 1 && d.dil_w == 1 &&
         d.pad_top == 0 && d.pad_left == 0 && d.pad_bottom == 0 && d.pad_right == 0;
}

__attribute__((target_clones("avx2", "default"))) void RunDirect(
    const OpData& d, const float* __restrict in, const float* __restrict packed,
    const float* bias, float* __restrict out) {
  constexpr int kBlock = 8;
  Lanes start = {};
  for (int c = 0; c < d.out_c; ++c) start[c] = bias ? bias[c] : 0.0f;
  for (int b = 0; b < d.batches; ++b) {
    const float* image = in + static_cast<size_t>(b) * d.in_h * d.in_w;
    for (int oy = 0; oy < d.out_h; ++oy) {
      for (int ox0 = 0; ox0 < d.out_w; ox0 += kBlock) {
        const int m = std::min(kBlock, d.out_w - ox0);
        Lanes acc[kBlock];
#pragma GCC unroll 8
        for (int j = 0; j < kBlock; ++j) acc[j] = start;
        for (int ky = 0; ky < d.k_h; ++ky) {
          const float* row = image + static_cast<size_t>(oy * d.stride_h + ky) * d.in_w +
                             static_cast<size_t>(ox0) * d.stride_w;
          const float* wr = packed + static_cast<size_t>(ky) * d.k_w * kDirectChannels;
          if (m == kBlock) {
            for (int kx = 0; kx < d.k_w; ++kx) {
              Lanes wv;
              std::memcpy(&wv, wr + kx * kDirectChannels, sizeof(wv));
#pragma GCC unroll 8
              for (int j = 0; j < kBlock; ++j) acc[j] += row[j * d.stride_w + kx] * wv;
            }
          } else {
            for (int kx = 0; kx < d.k_w; ++kx) {
              Lanes wv;
              std::memcpy(&wv, wr + kx * kDirectChannels, sizeof(wv));
              for (int j = 0; j < m; ++j) acc[j] += row[j * d.stride_w + kx] * wv;
            }
          }
        }
        float* o = out + ((static_cast<size_t>(b) * d.out_h + oy) * d.out_w + ox0) * d.out_c;
        for (int j = 0; j < m; ++j) {
          for (int c = 0; c < d.out_c; ++c) {
            o[j * d.out_c + c] = std::max(d.f_min, std::min(d.f_max, acc[j][c]));
          }
        }
      }
    }
  }
}

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  auto* d = static_cast<OpData*>(node->user_data);
  TF_LITE_ENSURE(context, d != nullptr && node->builtin_data != nullptr);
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
  if (d->direct) {
    // Tap t's weights for every output channel, padded to whole vectors.
    const int taps = d->k_h * d->k_w;
    d->direct_filter.assign(static_cast<size_t>(taps) * kDirectChannels, 0.0f);
    for (int oc = 0; oc < d->out_c; ++oc) {
      for (int t = 0; t < taps; ++t) {
        d->direct_filter[static_cast<size_t>(t) * kDirectChannels + oc] =
            filter->data.f[static_cast<size_t>(oc) * taps + t];
      }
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
          output->data.uint8, pool);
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
  if (d->direct) {
    RunDirect(*d, input->data.f, d->direct_filter.data(), bias ? bias->data.f : nullptr,
              output->data.f);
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
