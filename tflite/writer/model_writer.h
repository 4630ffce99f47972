// Writes .tflite models with the FlatBuffers builder: tensors (with constant
// data and quantisation), operators with their options, graph inputs and
// outputs. Used by tests and by the model-making tool.
#ifndef TFLITE_WRITER_MODEL_WRITER_H_
#define TFLITE_WRITER_MODEL_WRITER_H_

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "tflite/schema/schema_generated.h"

namespace tflite {

// Quantisation of one tensor: one scale and zero point, or one per index
// along `quantized_dimension`.
struct TensorQuantization {
  std::vector<float> scale;
  std::vector<int64_t> zero_point;
  int quantized_dimension = 0;
};

class ModelWriter {
 public:
  using Quantization = TensorQuantization;
  // Builds an options table into the builder at Finish time.
  using OptionsFn =
      std::function<flatbuffers::Offset<void>(flatbuffers::FlatBufferBuilder&)>;

  // A tensor; non-empty `data` makes it a constant. Returns its index.
  int AddTensor(TensorType type, std::vector<int> shape,
                const std::string& name, Quantization quantization = {},
                std::vector<uint8_t> data = {});

  template <class T>
  int AddConstant(TensorType type, std::vector<int> shape,
                  const std::string& name, const std::vector<T>& values,
                  Quantization quantization = {}) {
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return AddTensor(type, std::move(shape), name, std::move(quantization),
                     std::move(bytes));
  }

  // An operator appended to the execution order. Returns its index.
  int AddOperator(BuiltinOperator op, std::vector<int> inputs,
                  std::vector<int> outputs,
                  BuiltinOptions options_type = BuiltinOptions_NONE,
                  OptionsFn options = nullptr, int version = 1);

  // Shorthands for the operators the runtime implements.
  int AddConv2D(int input, int filter, int bias, int output, Padding padding,
                int stride_w, int stride_h,
                ActivationFunctionType activation = ActivationFunctionType_NONE,
                int dilation_w = 1, int dilation_h = 1);
  int AddDepthwiseConv2D(
      int input, int filter, int bias, int output, Padding padding,
      int stride_w, int stride_h, int depth_multiplier,
      ActivationFunctionType activation = ActivationFunctionType_NONE,
      int dilation_w = 1, int dilation_h = 1);
  int AddPool2D(BuiltinOperator op, int input, int output, Padding padding,
                int stride_w, int stride_h, int filter_w, int filter_h,
                ActivationFunctionType activation = ActivationFunctionType_NONE);

  void SetInputs(std::vector<int> inputs) { inputs_ = std::move(inputs); }
  void SetOutputs(std::vector<int> outputs) { outputs_ = std::move(outputs); }
  void SetDescription(std::string d) { description_ = std::move(d); }

  // The serialised model ("TFL3", version 3, buffer 0 empty).
  std::string Finish();

 private:
  struct TensorDef {
    TensorType type;
    std::vector<int> shape;
    std::string name;
    Quantization quantization;
    std::vector<uint8_t> data;
  };
  struct OperatorDef {
    BuiltinOperator op;
    int version;
    std::vector<int> inputs;
    std::vector<int> outputs;
    BuiltinOptions options_type;
    OptionsFn options;
  };
  std::vector<TensorDef> tensors_;
  std::vector<OperatorDef> operators_;
  std::vector<int> inputs_;
  std::vector<int> outputs_;
  std::string description_ = "written by tflite::ModelWriter";
};

}  // namespace tflite

#endif  // TFLITE_WRITER_MODEL_WRITER_H_
