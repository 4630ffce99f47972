// CONCATENATION, RESHAPE and PAD.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "tflite/kernels/kernel_util.h"
#include "tflite/kernels/ops.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace {

// ---------------------------------------------------------------------------
// CONCATENATION. Quantised inputs whose scale or zero point differ from the
// output's are requantised element by element.

struct ConcatData {
  int axis = 0;
  int64_t outer = 1;
  std::vector<int64_t> inner;  // elements per outer step, per input
  std::vector<bool> requantize;
  // Per 8-bit input that is requantised: the output code of every input
  // code, computed as the element loop would.
  std::vector<std::vector<uint8_t>> tables;
  int32_t act_min = 0, act_max = 0;
  float f_min = 0, f_max = 0;
  // Set by the only reader of the output, which reads the inputs itself.
  bool absorbed = false;
};

void* ConcatInit(TfLiteContext*, const char*, size_t) { return new ConcatData; }
void ConcatFree(TfLiteContext*, void* p) { delete static_cast<ConcatData*>(p); }

TfLiteStatus ConcatPrepare(TfLiteContext* context, TfLiteNode* node) {
  auto* d = static_cast<ConcatData*>(node->user_data);
  const auto* p =
      static_cast<const TfLiteConcatenationParams*>(node->builtin_data);
  TF_LITE_ENSURE(context, d != nullptr && p != nullptr);
  d->absorbed = false;
  TF_LITE_ENSURE(context, NumInputs(node) >= 1);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  const TfLiteTensor* first = GetInput(context, node, 0);
  TF_LITE_ENSURE(context, output && first);
  const int rank = NumDimensions(first);
  TF_LITE_ENSURE(context, rank >= 1);
  int axis = p->axis < 0 ? p->axis + rank : p->axis;
  TF_LITE_ENSURE(context, axis >= 0 && axis < rank);
  d->axis = axis;
  TF_LITE_ENSURE(context, output->type == first->type);
  TF_LITE_ENSURE(context, first->type == kTfLiteFloat32 ||
                              first->type == kTfLiteUInt8 ||
                              first->type == kTfLiteInt8 ||
                              first->type == kTfLiteInt32);
  std::vector<int> out_dims(first->dims->data, first->dims->data + rank);
  out_dims[axis] = 0;
  d->inner.clear();
  d->requantize.clear();
  d->tables.clear();
  float out_scale = 0;
  int32_t out_zp = 0;
  const bool quantized =
      first->type == kTfLiteUInt8 || first->type == kTfLiteInt8;
  if (quantized) {
    TF_LITE_ENSURE_OK(context,
                      GetPerTensorQuantization(context, output, &out_scale, &out_zp));
    TF_LITE_ENSURE_OK(context, CalculateActivationRangeQuantized(
                                   context, p->activation, output, &d->act_min,
                                   &d->act_max));
  } else if (first->type == kTfLiteFloat32) {
    TF_LITE_ENSURE_OK(context, CalculateActivationRangeFloat(
                                   context, p->activation, &d->f_min, &d->f_max));
  } else {
    TF_LITE_ENSURE_EQ(context, p->activation, kTfLiteActNone);
  }
  // The products below are of the inputs' extents: checked first.
  int64_t count = 0;
  for (int k = 0; k < NumInputs(node); ++k) {
    const TfLiteTensor* in = GetInput(context, node, k);
    TF_LITE_ENSURE(context, in != nullptr);
    TF_LITE_ENSURE_MSG(context, CheckedShapeProduct(in->dims->data, NumDimensions(in), &count),
                       "CONCATENATION input shape products overflow.");
  }
  d->outer = 1;
  for (int i = 0; i < axis; ++i) d->outer *= first->dims->data[i];
  int64_t trailing = 1;
  for (int i = axis + 1; i < rank; ++i) trailing *= first->dims->data[i];
  for (int k = 0; k < NumInputs(node); ++k) {
    const TfLiteTensor* in = GetInput(context, node, k);
    TF_LITE_ENSURE_EQ(context, in->type, first->type);
    TF_LITE_ENSURE_EQ(context, NumDimensions(in), rank);
    for (int i = 0; i < rank; ++i) {
      if (i != axis) TF_LITE_ENSURE_EQ(context, in->dims->data[i], out_dims[i]);
    }
    TF_LITE_ENSURE(context, out_dims[axis] <= (1 << 30) - in->dims->data[axis]);
    out_dims[axis] += in->dims->data[axis];
    d->inner.push_back(in->dims->data[axis] * trailing);
    bool requantize = false;
    if (quantized) {
      float s;
      int32_t zp;
      TF_LITE_ENSURE_OK(context, GetPerTensorQuantization(context, in, &s, &zp));
      requantize = s != out_scale || zp != out_zp;
    }
    d->requantize.push_back(requantize || p->activation != kTfLiteActNone);
    std::vector<uint8_t> table;
    if (quantized && d->requantize.back()) {
      table.resize(256);
      for (int code = 0; code < 256; ++code) {
        const int32_t q = first->type == kTfLiteUInt8 ? code : static_cast<int8_t>(code);
        const float ratio = in->params.scale / output->params.scale;
        const float v = std::round((q - in->params.zero_point) * ratio) +
                        output->params.zero_point;
        const float c = std::max<float>(d->act_min, std::min<float>(d->act_max, v));
        table[code] = first->type == kTfLiteUInt8
                          ? static_cast<uint8_t>(c)
                          : static_cast<uint8_t>(static_cast<int8_t>(c));
      }
    }
    d->tables.push_back(std::move(table));
  }
  TF_LITE_ENSURE_MSG(context, OutputShapeFits(out_dims),
                     "CONCATENATION output is too large.");
  return ResizeOutput(context, output, out_dims);
}

template <typename T>
void ConcatRun(TfLiteContext* context, TfLiteNode* node, const ConcatData& d,
               T* out) {
  // Input by input: each fills its slice of every outer step.
  int64_t stride = 0;
  for (int64_t n : d.inner) stride += n;
  int64_t offset = 0;
  for (int k = 0; k < NumInputs(node); ++k) {
    const TfLiteTensor* in = GetInput(context, node, k);
    const T* src = reinterpret_cast<const T*>(in->data.raw_const);
    T* dst = out + offset;
    const int64_t n = d.inner[k];
    offset += n;
    if (n == 0) continue;
    if (!d.requantize[k]) {
      if (n > 8) {
        for (int64_t o = 0; o < d.outer; ++o) memcpy(dst + o * stride, src + o * n, n * sizeof(T));
      } else {
        for (int64_t o = 0; o < d.outer; ++o) {
          for (int64_t i = 0; i < n; ++i) dst[o * stride + i] = src[o * n + i];
        }
      }
    } else if (!d.tables[k].empty()) {
      const uint8_t* table = d.tables[k].data();
      for (int64_t o = 0; o < d.outer; ++o) {
        for (int64_t i = 0; i < n; ++i) {
          dst[o * stride + i] = static_cast<T>(table[static_cast<uint8_t>(src[o * n + i])]);
        }
      }
    } else {
      // Float with a fused activation (8-bit inputs all have tables).
      for (int64_t o = 0; o < d.outer; ++o) {
        for (int64_t i = 0; i < n; ++i) {
          dst[o * stride + i] = static_cast<T>(std::max<float>(
              d.f_min, std::min<float>(d.f_max, static_cast<float>(src[o * n + i]))));
        }
      }
    }
  }
}

TfLiteStatus ConcatEval(TfLiteContext* context, TfLiteNode* node) {
  const auto* d = static_cast<const ConcatData*>(node->user_data);
  if (d->absorbed) return kTfLiteOk;
  TfLiteTensor* output = GetOutput(context, node, 0);
  switch (output->type) {
    case kTfLiteFloat32:
      ConcatRun<float>(context, node, *d, output->data.f);
      return kTfLiteOk;
    case kTfLiteUInt8:
      ConcatRun<uint8_t>(context, node, *d, output->data.uint8);
      return kTfLiteOk;
    case kTfLiteInt8:
      ConcatRun<int8_t>(context, node, *d, output->data.int8);
      return kTfLiteOk;
    case kTfLiteInt32:
      ConcatRun<int32_t>(context, node, *d, output->data.i32);
      return kTfLiteOk;
    default:
      return kTfLiteError;
  }
}

// ---------------------------------------------------------------------------
// RESHAPE. The new shape comes from a constant int32 shape input or, without
// one, from the options; one dimension may be -1 and is inferred.

TfLiteStatus ReshapePrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE(context, NumInputs(node) == 1 || NumInputs(node) == 2);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* shape = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input && output);
  TF_LITE_ENSURE_EQ(context, input->type, output->type);
  std::vector<int> dims;
  if (shape != nullptr) {
    TF_LITE_ENSURE_MSG(context,
                       shape->type == kTfLiteInt32 && IsConstant(shape) &&
                           NumDimensions(shape) <= 1,
                       "RESHAPE needs a constant int32 shape vector.");
    dims.assign(shape->data.i32, shape->data.i32 + NumElements(shape));
  } else {
    const auto* p = static_cast<const TfLiteReshapeParams*>(node->builtin_data);
    TF_LITE_ENSURE(context, p != nullptr && p->num_dimensions >= 0);
    dims.assign(p->shape, p->shape + p->num_dimensions);
  }
  TF_LITE_ENSURE(context, dims.size() <= 8);
  int64_t count = 0;
  TF_LITE_ENSURE_MSG(context,
                     CheckedShapeProduct(input->dims->data, NumDimensions(input), &count),
                     "RESHAPE input shape product overflows.");
  int infer = -1;
  int64_t known = 1;
  for (size_t i = 0; i < dims.size(); ++i) {
    if (dims[i] == -1) {
      TF_LITE_ENSURE_MSG(context, infer < 0, "RESHAPE allows one -1.");
      infer = static_cast<int>(i);
    } else {
      TF_LITE_ENSURE(context, dims[i] >= 0);
      TF_LITE_ENSURE_MSG(context, MultiplyExtent(&known, dims[i]),
                         "RESHAPE shape product overflows.");
      TF_LITE_ENSURE(context, known <= count || count == 0);
    }
  }
  if (infer >= 0) {
    TF_LITE_ENSURE(context, known > 0 && count % known == 0);
    dims[infer] = static_cast<int>(count / known);
    known = count;
  }
  TF_LITE_ENSURE_MSG(context, known == count,
                     "RESHAPE changes the number of elements.");
  // An empty input may take any shape of 0 elements, but the products of
  // its other extents must be formed safely, as any tensor's.
  TF_LITE_ENSURE_MSG(context, OutputShapeFits(dims), "RESHAPE output shape overflows.");
  if (input->type == kTfLiteUInt8 || input->type == kTfLiteInt8) {
    // The data is copied as is, so both sides must mean the same values.
    float si, so;
    int32_t zi, zo;
    TF_LITE_ENSURE_OK(context, GetPerTensorQuantization(context, input, &si, &zi));
    TF_LITE_ENSURE_OK(context, GetPerTensorQuantization(context, output, &so, &zo));
    TF_LITE_ENSURE(context, si == so && zi == zo);
  }
  return ResizeOutput(context, output, dims);
}

TfLiteStatus ReshapeEval(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE_EQ(context, input->bytes, output->bytes);
  if (output->data.raw != input->data.raw_const && input->bytes > 0) {
    memmove(output->data.raw, input->data.raw_const, input->bytes);
  }
  return kTfLiteOk;
}

// ---------------------------------------------------------------------------
// PAD with a constant [rank, 2] paddings input (int32 or int64), up to 6
// dimensions. Quantised tensors pad with the zero point (value 0).

constexpr int kPadMaxRank = 6;

struct PadData {
  int in_dims[kPadMaxRank];
  int out_dims[kPadMaxRank];
  int before[kPadMaxRank];
  // The padding of an output that only the graph's nodes see (not a graph
  // output) is written once per buffer: an activation's memory is its own,
  // and only this node writes it, so later runs copy the input rows alone.
  bool keep_padding = false;
  const char* padded = nullptr;  // the buffer whose padding is written
};

void* PadInit(TfLiteContext*, const char*, size_t) { return new PadData(); }
void PadFree(TfLiteContext*, void* p) { delete static_cast<PadData*>(p); }

TfLiteStatus PadPrepare(TfLiteContext* context, TfLiteNode* node) {
  auto* d = static_cast<PadData*>(node->user_data);
  TF_LITE_ENSURE(context, d != nullptr);
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 2);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* paddings = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input && paddings && output);
  TF_LITE_ENSURE_EQ(context, input->type, output->type);
  const int rank = NumDimensions(input);
  TF_LITE_ENSURE(context, rank <= kPadMaxRank);
  TF_LITE_ENSURE_MSG(context,
                     IsConstant(paddings) && NumDimensions(paddings) == 2 &&
                         SizeOfDimension(paddings, 0) == rank &&
                         SizeOfDimension(paddings, 1) == 2 &&
                         (paddings->type == kTfLiteInt32 ||
                          paddings->type == kTfLiteInt64),
                     "PAD needs constant [rank, 2] int32 or int64 paddings.");
  const size_t element = TfLiteTypeGetSize(input->type);
  TF_LITE_ENSURE(context, element > 0);
  if (input->type == kTfLiteUInt8 || input->type == kTfLiteInt8) {
    float si, so;
    int32_t zi, zo;
    TF_LITE_ENSURE_OK(context, GetPerTensorQuantization(context, input, &si, &zi));
    TF_LITE_ENSURE_OK(context, GetPerTensorQuantization(context, output, &so, &zo));
    TF_LITE_ENSURE(context, si == so && zi == zo);
  }
  std::vector<int> out_dims(rank);
  const int shift = kPadMaxRank - rank;
  for (int i = 0; i < kPadMaxRank; ++i) {
    d->in_dims[i] = d->out_dims[i] = 1;
    d->before[i] = 0;
  }
  for (int i = 0; i < rank; ++i) {
    int64_t lo, hi;
    if (paddings->type == kTfLiteInt32) {
      lo = paddings->data.i32[2 * i];
      hi = paddings->data.i32[2 * i + 1];
    } else {
      lo = paddings->data.i64[2 * i];
      hi = paddings->data.i64[2 * i + 1];
    }
    TF_LITE_ENSURE(context, lo >= 0 && hi >= 0 && lo <= (1 << 24) &&
                                hi <= (1 << 24));
    const int64_t o = input->dims->data[i] + lo + hi;
    TF_LITE_ENSURE_MSG(context, o <= INT_MAX, "PAD output extent is too large");
    out_dims[i] = static_cast<int>(o);
    d->in_dims[shift + i] = input->dims->data[i];
    d->out_dims[shift + i] = static_cast<int>(o);
    d->before[shift + i] = static_cast<int>(lo);
  }
  int64_t in_count = 0;
  TF_LITE_ENSURE_MSG(context,
                     CheckedShapeProduct(input->dims->data, rank, &in_count) &&
                         OutputShapeFits(out_dims),
                     "PAD output is too large.");
  // While the innermost axis is unpadded, consecutive rows of the axis
  // outside it are contiguous in both tensors: the two become one axis, so
  // that each copy takes whole blocks rather than single elements.
  int last = kPadMaxRank - 1;
  // An empty tensor can pair a zero extent with huge ones, so a merge whose
  // extent would not fit an int is not made (the copy then goes by rows).
  while (last > 0 && d->before[last] == 0 && d->in_dims[last] == d->out_dims[last] &&
         int64_t{d->out_dims[last - 1]} * d->in_dims[last] <= INT_MAX) {
    const int inner = d->in_dims[last];
    d->in_dims[last - 1] *= inner;
    d->out_dims[last - 1] *= inner;
    d->before[last - 1] *= inner;
    --last;
  }
  int readers = 0;
  bool graph_output = true;
  d->keep_padding = context->GetTensorReaders != nullptr &&
                    context->GetTensorReaders(context, node->outputs->data[0], &readers,
                                              &graph_output) == kTfLiteOk &&
                    !graph_output && output->allocation_type == kTfLiteArenaRw;
  d->padded = nullptr;
  const int moved = kPadMaxRank - 1 - last;
  for (int i = kPadMaxRank - 1; i >= 0; --i) {
    const int from = i - moved;
    d->in_dims[i] = from >= 0 ? d->in_dims[from] : 1;
    d->out_dims[i] = from >= 0 ? d->out_dims[from] : 1;
    d->before[i] = from >= 0 ? d->before[from] : 0;
  }
  return ResizeOutput(context, output, out_dims);
}

TfLiteStatus PadEval(TfLiteContext* context, TfLiteNode* node) {
  auto* d = static_cast<PadData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  const size_t element = TfLiteTypeGetSize(input->type);
  // The value that means 0 fills what no input row covers: the rows of the
  // last dimension are copied in increasing output order, each gap before
  // one filled just before it, so that every byte is written once.
  const int fill = input->type == kTfLiteUInt8 || input->type == kTfLiteInt8
                       ? static_cast<uint8_t>(output->params.zero_point)
                       : 0;
  char* dst = output->data.raw;
  // Whether the bytes between input rows (and after the last) are written.
  const bool pad = !d->keep_padding || d->padded != dst;
  size_t filled = 0;  // bytes of the output written so far
  if (NumElements(input) > 0) {
    // In locals: the copies' calls would otherwise have the node's fields
    // read again for every row.
    int in[kPadMaxRank], out[kPadMaxRank], before[kPadMaxRank];
    std::copy(d->in_dims, d->in_dims + kPadMaxRank, in);
    std::copy(d->out_dims, d->out_dims + kPadMaxRank, out);
    std::copy(d->before, d->before + kPadMaxRank, before);
    const size_t row = static_cast<size_t>(in[5]) * element;
    // Consecutive rows of the innermost loop lie this far apart.
    const size_t row_step = static_cast<size_t>(out[5]) * element;
    const char* src = input->data.raw_const;
    for (int a = 0; a < in[0]; ++a)
      for (int b = 0; b < in[1]; ++b)
        for (int c = 0; c < in[2]; ++c)
          for (int e = 0; e < in[3]; ++e) {
            size_t o = a + before[0];
            o = o * out[1] + b + before[1];
            o = o * out[2] + c + before[2];
            o = o * out[3] + e + before[3];
            o = o * out[4] + before[4];
            o = (o * out[5] + before[5]) * element;
            for (int f = 0; f < in[4]; ++f, o += row_step) {
              if (pad) memset(dst + filled, fill, o - filled);
              memcpy(dst + o, src, row);
              filled = o + row;
              src += row;
            }
          }
  }
  if (pad) memset(dst + filled, fill, output->bytes - filled);
  if (d->keep_padding) d->padded = dst;
  return kTfLiteOk;
}

}  // namespace

bool AbsorbLastAxisConcatenation(
    TfLiteContext* context, TfLiteNode* node, const TfLiteRegistration* registration,
    const std::function<bool(const std::vector<ConcatenatedChannel>&)>& accept) {
  if (registration->invoke != ConcatEval) return false;
  auto* d = static_cast<ConcatData*>(node->user_data);
  const TfLiteTensor* output = GetOutput(context, node, 0);
  if (d == nullptr || output == nullptr || output->type != kTfLiteUInt8 ||
      d->axis != NumDimensions(output) - 1) {
    return false;
  }
  std::vector<ConcatenatedChannel> channels;
  for (int k = 0; k < NumInputs(node); ++k) {
    // Along the last axis an input's elements per outer step are its
    // channels.
    const int n = static_cast<int>(d->inner[k]);
    for (int j = 0; j < n; ++j) {
      ConcatenatedChannel c;
      c.tensor = node->inputs->data[k];
      c.channels = n;
      c.offset = j;
      if (d->requantize[k]) c.table = d->tables[k];
      channels.push_back(std::move(c));
    }
  }
  if (!accept(channels)) return false;
  d->absorbed = true;
  return true;
}

TfLiteRegistration* Register_CONCATENATION() {
  static TfLiteRegistration r = {ConcatInit, ConcatFree, ConcatPrepare,
                                 ConcatEval, nullptr, 0, nullptr, 1};
  return &r;
}

TfLiteRegistration* Register_RESHAPE() {
  static TfLiteRegistration r = {nullptr, nullptr, ReshapePrepare, ReshapeEval,
                                 nullptr, 0, nullptr, 1};
  return &r;
}

TfLiteRegistration* Register_PAD() {
  static TfLiteRegistration r = {PadInit, PadFree, PadPrepare, PadEval,
                                 nullptr, 0, nullptr, 1};
  return &r;
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
