/*
 * Records tensors and operators in plain lists, then turns them into one FlatBuffer in `Finish`.
 * The index returned by each add call is a position in its list, and operators refer to their
 * tensors by it. Options tables cannot be built early, since their offsets mean something only
 * inside the builder that made them, so each operator carries a function that `Finish` runs.
 * `Finish` leaves the lists untouched. Indices are stored as given, without a range check.
 */
#include "tflite/writer/model_writer.h"

#include <map>
#include <utility>

namespace tflite {

int ModelWriter::AddTensor(TensorType type, std::vector<int> shape,
                           const std::string& name, Quantization quantization,
                           std::vector<uint8_t> data) {
  tensors_.push_back(TensorDef{type, std::move(shape), name,
                               std::move(quantization), std::move(data)});
  // Entries are only ever appended, so an index stays valid; the first tensor gets 0.
  return static_cast<int>(tensors_.size()) - 1;
}

int ModelWriter::AddOperator(BuiltinOperator op, std::vector<int> inputs,
                             std::vector<int> outputs,
                             BuiltinOptions options_type, OptionsFn options,
                             int version) {
  operators_.push_back(OperatorDef{op, version, std::move(inputs),
                                   std::move(outputs), options_type,
                                   std::move(options)});
  return static_cast<int>(operators_.size()) - 1;
}

int ModelWriter::AddConv2D(int input, int filter, int bias, int output,
                           Padding padding, int stride_w, int stride_h,
                           ActivationFunctionType activation, int dilation_w,
                           int dilation_h) {
  return AddOperator(
      BuiltinOperator_CONV_2D, {input, filter, bias}, {output},
      BuiltinOptions_Conv2DOptions,
      [=](flatbuffers::FlatBufferBuilder& b) {
        return CreateConv2DOptions(b, padding, stride_w, stride_h, activation,
                                   dilation_w, dilation_h)
            .Union();
      });
}

int ModelWriter::AddDepthwiseConv2D(int input, int filter, int bias,
                                    int output, Padding padding, int stride_w,
                                    int stride_h, int depth_multiplier,
                                    ActivationFunctionType activation,
                                    int dilation_w, int dilation_h) {
  return AddOperator(
      BuiltinOperator_DEPTHWISE_CONV_2D, {input, filter, bias}, {output},
      BuiltinOptions_DepthwiseConv2DOptions,
      [=](flatbuffers::FlatBufferBuilder& b) {
        return CreateDepthwiseConv2DOptions(b, padding, stride_w, stride_h,
                                            depth_multiplier, activation,
                                            dilation_w, dilation_h)
            .Union();
      });
}

int ModelWriter::AddPool2D(BuiltinOperator op, int input, int output,
                           Padding padding, int stride_w, int stride_h,
                           int filter_w, int filter_h,
                           ActivationFunctionType activation) {
  // The caller picks the pooling operator; the options table is the same for each kind.
  return AddOperator(op, {input}, {output}, BuiltinOptions_Pool2DOptions,
                     [=](flatbuffers::FlatBufferBuilder& b) {
                       return CreatePool2DOptions(b, padding, stride_w,
                                                  stride_h, filter_w, filter_h,
                                                  activation)
                           .Union();
                     });
}

std::string ModelWriter::Finish() {
  flatbuffers::FlatBufferBuilder b(1024);

  // Operator codes: one per distinct (operator, version).
  std::map<std::pair<int, int>, uint32_t> code_index;
  std::vector<flatbuffers::Offset<OperatorCode>> codes;
  for (const OperatorDef& op : operators_) {
    auto key = std::make_pair(static_cast<int>(op.op), op.version);
    // Two version 1 convolutions share one code, while a version 2 convolution gets its own.
    if (code_index.count(key)) continue;
    code_index[key] = static_cast<uint32_t>(codes.size());
    // The older code field is only 8 bits wide, so operators from 127 up store 127 there and their
    // real value in the wider field: 150 is written as 127 and 150.
    int8_t deprecated = static_cast<int>(op.op) < 127
                            ? static_cast<int8_t>(op.op)
                            : static_cast<int8_t>(127);
    codes.push_back(CreateOperatorCode(b, deprecated, 0, op.version, op.op));
  }

  // Buffers: 0 is the empty sentinel; each constant gets its own.
  std::vector<flatbuffers::Offset<Buffer>> buffers;
  buffers.push_back(CreateBuffer(b));
  std::vector<flatbuffers::Offset<Tensor>> tensors;
  for (const TensorDef& t : tensors_) {
    uint32_t buffer_index = 0;
    // A tensor without data keeps index 0, so a constant with no elements is written just like a
    // non-constant tensor.
    if (!t.data.empty()) {
      // Has to come directly before the vector is created, as it pads the builder's current
      // position so that the data lands on a 16-byte boundary.
      b.ForceVectorAlignment(t.data.size(), sizeof(uint8_t), 16);
      auto data = b.CreateVector(t.data);
      // Taken before the push, so it equals the slot the buffer is about to fill; the first
      // constant gets 1.
      buffer_index = static_cast<uint32_t>(buffers.size());
      buffers.push_back(CreateBuffer(b, data));
    }
    flatbuffers::Offset<QuantizationParameters> q = 0;
    // The scale alone decides: a zero point given without a scale is dropped. A zero offset leaves
    // the field out of the table.
    if (!t.quantization.scale.empty()) {
      q = CreateQuantizationParameters(
          b, 0, 0, b.CreateVector(t.quantization.scale),
          b.CreateVector(t.quantization.zero_point), QuantizationDetails_NONE,
          0, t.quantization.quantized_dimension);
    }
    // The shape and name are complete before the tensor's table is started, as they are arguments;
    // FlatBuffers does not allow a vector or string to be created while a table is open.
    tensors.push_back(CreateTensor(b, b.CreateVector(t.shape), t.type,
                                   buffer_index, b.CreateString(t.name), q));
  }

  std::vector<flatbuffers::Offset<Operator>> ops;
  for (const OperatorDef& op : operators_) {
    flatbuffers::Offset<void> options = 0;
    // Run before `CreateOperator` for the same reason: the options table must be finished before
    // the operator's table opens.
    if (op.options) options = op.options(b);
    // The code lookup always finds an entry, since the first loop went over the same operators.
    // Without an options function the type is written as NONE, whatever type was passed in, so
    // type and table stay in step.
    ops.push_back(CreateOperator(
        b, code_index[{static_cast<int>(op.op), op.version}],
        b.CreateVector(op.inputs), b.CreateVector(op.outputs),
        op.options ? op.options_type : BuiltinOptions_NONE, options));
  }

  auto subgraph = CreateSubGraph(b, b.CreateVector(tensors),
                                 b.CreateVector(inputs_),
                                 b.CreateVector(outputs_), b.CreateVector(ops),
                                 b.CreateString("main"));
  auto model = CreateModel(b, 3, b.CreateVector(codes),
                           b.CreateVector(std::vector<flatbuffers::Offset<SubGraph>>{subgraph}),
                           b.CreateString(description_), b.CreateVector(buffers));
  // Also stamps the schema's file identifier; the buffer pointer may be read only after this call.
  FinishModelBuffer(b, model);
  // Copies the bytes out, because the builder frees its memory on return. The explicit size
  // matters, as the binary data contains zero bytes.
  return std::string(reinterpret_cast<const char*>(b.GetBufferPointer()),
                     b.GetSize());
}

}  // namespace tflite
