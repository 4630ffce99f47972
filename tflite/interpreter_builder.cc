/*
 * Turns the first subgraph of a model file into an interpreter that still needs AllocateTensors,
 * or reports why it can't. The build resolves operator codes to kernels, holds the declared
 * activation bytes to a limit, creates the tensors, then adds the operators in file order while
 * checking that no tensor is written twice or after it was read, and last sets the graph's inputs
 * and outputs. The helpers translate schema enums, option tables and quantization into the
 * runtime's C structs. Everything is assembled in a local interpreter, which reaches the caller
 * only after the last check passes.
 */
#include "tflite/interpreter_builder.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tflite/c/builtin_op_data.h"

namespace tflite {
namespace {

// Returns false for a type without a case here and leaves *out unwritten, so callers must test the
// result before they use the type.
bool ConvertTensorType(int type, TfLiteType* out) {
  switch (type) {
    case tflite::TensorType_FLOAT32: *out = kTfLiteFloat32; return true;
    case tflite::TensorType_FLOAT16: *out = kTfLiteFloat16; return true;
    case tflite::TensorType_INT32: *out = kTfLiteInt32; return true;
    case tflite::TensorType_UINT8: *out = kTfLiteUInt8; return true;
    case tflite::TensorType_INT64: *out = kTfLiteInt64; return true;
    case tflite::TensorType_BOOL: *out = kTfLiteBool; return true;
    case tflite::TensorType_INT16: *out = kTfLiteInt16; return true;
    case tflite::TensorType_COMPLEX64: *out = kTfLiteComplex64; return true;
    case tflite::TensorType_INT8: *out = kTfLiteInt8; return true;
    case tflite::TensorType_FLOAT64: *out = kTfLiteFloat64; return true;
    case tflite::TensorType_COMPLEX128: *out = kTfLiteComplex128; return true;
    case tflite::TensorType_UINT64: *out = kTfLiteUInt64; return true;
    case tflite::TensorType_UINT32: *out = kTfLiteUInt32; return true;
    case tflite::TensorType_UINT16: *out = kTfLiteUInt16; return true;
    default: return false;
  }
}

// The value is read from the file and may match no enumerator. Control then drops out of the
// switch to the final return, and *out keeps what it held.
bool ConvertPadding(tflite::Padding p, TfLitePadding* out) {
  switch (p) {
    case tflite::Padding_SAME: *out = kTfLitePaddingSame; return true;
    case tflite::Padding_VALID: *out = kTfLitePaddingValid; return true;
  }
  return false;
}

// Follows the same contract as ConvertPadding: false for an unknown value, with *out unchanged.
bool ConvertActivation(tflite::ActivationFunctionType a,
                       TfLiteFusedActivation* out) {
  switch (a) {
    case tflite::ActivationFunctionType_NONE: *out = kTfLiteActNone; return true;
    case tflite::ActivationFunctionType_RELU: *out = kTfLiteActRelu; return true;
    case tflite::ActivationFunctionType_RELU_N1_TO_1:
      *out = kTfLiteActReluN1To1;
      return true;
    case tflite::ActivationFunctionType_RELU6: *out = kTfLiteActRelu6; return true;
    case tflite::ActivationFunctionType_TANH: *out = kTfLiteActTanh; return true;
    case tflite::ActivationFunctionType_SIGN_BIT:
      *out = kTfLiteActSignBit;
      return true;
  }
  return false;
}

// The memory is zeroed, so a field that ParseOptions doesn't set reads as 0. It comes from calloc
// because the builder releases it with free(), which means T must be a plain C struct with no
// constructor or destructor to run.
template <class T>
T* NewParams() {
  T* p = static_cast<T*>(calloc(1, sizeof(T)));
  return p;
}

// Decodes the options of `op` into a malloc'ed struct (or null for
// operators without options). Accepts NONE in place of an options table
// whose fields all keep their defaults.
TfLiteStatus ParseOptions(int code, const tflite::Operator* op,
                          ErrorReporter* reporter, void** out) {
  *out = nullptr;
  // Returns the error status as well as reporting, so that a case can return the call directly.
  auto wrong_options = [&]() {
    reporter->Report("Operator %s carries options of the wrong kind (%d).",
                     tflite::EnumNameBuiltinOperator(
                         static_cast<tflite::BuiltinOperator>(code)),
                     static_cast<int>(op->builtin_options_type()));
    return kTfLiteError;
  };
  // When the kind is NONE, the builtin_options_as_ accessors below return null. Each case
  // therefore has to set its non-zero defaults before it looks at the table.
  auto expect = [&](tflite::BuiltinOptions type) {
    return op->builtin_options_type() == tflite::BuiltinOptions_NONE ||
           op->builtin_options_type() == type;
  };
  // Used when ConvertPadding or ConvertActivation rejects a value. By then *out already holds the
  // parameter struct, and freeing it is left to the caller.
  auto bad_enum = [&]() {
    reporter->Report("Operator %s has an invalid padding or activation.",
                     tflite::EnumNameBuiltinOperator(
                         static_cast<tflite::BuiltinOperator>(code)));
    return kTfLiteError;
  };
  switch (code) {
    case tflite::BuiltinOperator_CONV_2D: {
      if (!expect(tflite::BuiltinOptions_Conv2DOptions)) return wrong_options();
      // Stored in *out straight away, so that an early error return below doesn't lose the
      // allocation.
      auto* p = NewParams<TfLiteConvParams>();
      *out = p;
      // A dilation of 1 means adjacent filter taps, which the zeroed memory wouldn't give. With no
      // options table the node ends up with dilation 1, SAME padding and strides of 0.
      p->dilation_width_factor = p->dilation_height_factor = 1;
      p->padding = kTfLitePaddingSame;
      if (const auto* o = op->builtin_options_as_Conv2DOptions()) {
        if (!ConvertPadding(o->padding(), &p->padding) ||
            !ConvertActivation(o->fused_activation_function(), &p->activation)) {
          return bad_enum();
        }
        p->stride_width = o->stride_w();
        p->stride_height = o->stride_h();
        p->dilation_width_factor = o->dilation_w_factor();
        p->dilation_height_factor = o->dilation_h_factor();
      }
      return kTfLiteOk;
    }
    case tflite::BuiltinOperator_DEPTHWISE_CONV_2D: {
      if (!expect(tflite::BuiltinOptions_DepthwiseConv2DOptions)) {
        return wrong_options();
      }
      auto* p = NewParams<TfLiteDepthwiseConvParams>();
      *out = p;
      // The defaults match those of CONV_2D; without a table, depth_multiplier stays 0 along with
      // the strides.
      p->dilation_width_factor = p->dilation_height_factor = 1;
      p->padding = kTfLitePaddingSame;
      if (const auto* o = op->builtin_options_as_DepthwiseConv2DOptions()) {
        if (!ConvertPadding(o->padding(), &p->padding) ||
            !ConvertActivation(o->fused_activation_function(), &p->activation)) {
          return bad_enum();
        }
        p->stride_width = o->stride_w();
        p->stride_height = o->stride_h();
        p->depth_multiplier = o->depth_multiplier();
        p->dilation_width_factor = o->dilation_w_factor();
        p->dilation_height_factor = o->dilation_h_factor();
      }
      return kTfLiteOk;
    }
    case tflite::BuiltinOperator_AVERAGE_POOL_2D:
    // Both pooling operators share one options table and one struct. The registration found for
    // the operator code is what tells them apart later.
    case tflite::BuiltinOperator_MAX_POOL_2D: {
      if (!expect(tflite::BuiltinOptions_Pool2DOptions)) return wrong_options();
      auto* p = NewParams<TfLitePoolParams>();
      *out = p;
      p->padding = kTfLitePaddingSame;
      if (const auto* o = op->builtin_options_as_Pool2DOptions()) {
        if (!ConvertPadding(o->padding(), &p->padding) ||
            !ConvertActivation(o->fused_activation_function(), &p->activation)) {
          return bad_enum();
        }
        p->stride_width = o->stride_w();
        p->stride_height = o->stride_h();
        p->filter_width = o->filter_width();
        p->filter_height = o->filter_height();
      }
      return kTfLiteOk;
    }
    case tflite::BuiltinOperator_ADD: {
      if (!expect(tflite::BuiltinOptions_AddOptions)) return wrong_options();
      auto* p = NewParams<TfLiteAddParams>();
      *out = p;
      // True is the schema's default for this field, so a missing table gives the same result as a
      // table that omits the field.
      p->pot_scale_int16 = true;
      if (const auto* o = op->builtin_options_as_AddOptions()) {
        if (!ConvertActivation(o->fused_activation_function(), &p->activation)) {
          return bad_enum();
        }
        p->pot_scale_int16 = o->pot_scale_int16();
      }
      return kTfLiteOk;
    }
    case tflite::BuiltinOperator_MUL: {
      if (!expect(tflite::BuiltinOptions_MulOptions)) return wrong_options();
      auto* p = NewParams<TfLiteMulParams>();
      *out = p;
      // The activation is the one field taken from this table; without a table it keeps the zero
      // from calloc.
      if (const auto* o = op->builtin_options_as_MulOptions()) {
        if (!ConvertActivation(o->fused_activation_function(), &p->activation)) {
          return bad_enum();
        }
      }
      return kTfLiteOk;
    }
    case tflite::BuiltinOperator_CONCATENATION: {
      if (!expect(tflite::BuiltinOptions_ConcatenationOptions)) {
        return wrong_options();
      }
      auto* p = NewParams<TfLiteConcatenationParams>();
      *out = p;
      if (const auto* o = op->builtin_options_as_ConcatenationOptions()) {
        if (!ConvertActivation(o->fused_activation_function(), &p->activation)) {
          return bad_enum();
        }
        // Copied as it stands, so a negative axis reaches the kernel still negative.
        p->axis = o->axis();
      }
      return kTfLiteOk;
    }
    case tflite::BuiltinOperator_RESHAPE: {
      if (!expect(tflite::BuiltinOptions_ReshapeOptions)) return wrong_options();
      auto* p = NewParams<TfLiteReshapeParams>();
      *out = p;
      // Marks that the options give no shape, which differs from an empty one: a new_shape with no
      // entries sets 0, and {2, 3} sets 2.
      p->num_dimensions = -1;
      if (const auto* o = op->builtin_options_as_ReshapeOptions()) {
        if (const auto* shape = o->new_shape()) {
          // The loop below writes one entry of p->shape per dimension, so the count has to be
          // checked before anything is copied.
          if (shape->size() > kTfLiteReshapeMaxDimensions) {
            reporter->Report("RESHAPE asks for more than %d dimensions.",
                             kTfLiteReshapeMaxDimensions);
            return kTfLiteError;
          }
          p->num_dimensions = static_cast<int>(shape->size());
          for (size_t i = 0; i < shape->size(); ++i) p->shape[i] = shape->Get(i);
        }
      }
      return kTfLiteOk;
    }
    // PAD, QUANTIZE and DEQUANTIZE have nothing to decode. Only the kind of table is checked, and
    // *out stays null.
    case tflite::BuiltinOperator_PAD:
      return expect(tflite::BuiltinOptions_PadOptions) ? kTfLiteOk
                                                       : wrong_options();
    case tflite::BuiltinOperator_QUANTIZE:
      return expect(tflite::BuiltinOptions_QuantizeOptions) ? kTfLiteOk
                                                            : wrong_options();
    case tflite::BuiltinOperator_DEQUANTIZE:
      return expect(tflite::BuiltinOptions_DequantizeOptions) ? kTfLiteOk
                                                              : wrong_options();
    default:
      // Operators without an options table, and those of other resolvers,
      // whose kernels read the raw operator if they need to.
      return kTfLiteOk;
  }
}

// Without scales the result is kTfLiteNoQuantization with null params. Otherwise the struct and
// its two arrays are fresh heap allocations that travel with the returned value, and whoever
// receives it becomes responsible for them.
TfLiteQuantization ConvertQuantization(const tflite::Tensor* tensor) {
  TfLiteQuantization q;
  q.type = kTfLiteNoQuantization;
  q.params = nullptr;
  const tflite::QuantizationParameters* src = tensor->quantization();
  if (src == nullptr || src->scale() == nullptr || src->scale()->size() == 0) {
    return q;
  }
  const int n = static_cast<int>(src->scale()->size());
  auto* affine = static_cast<TfLiteAffineQuantization*>(
      calloc(1, sizeof(TfLiteAffineQuantization)));
  affine->scale = TfLiteFloatArrayCreate(n);
  // Sized by the number of scales, not of zero points, so that one index is valid in both arrays.
  affine->zero_point = TfLiteIntArrayCreate(n);
  for (int i = 0; i < n; ++i) {
    affine->scale->data[i] = src->scale()->Get(i);
    // The file's zero points count only when there is exactly one per scale. Three scales with
    // three zero points are copied pairwise, while three scales with a single zero point give
    // three zeros.
    affine->zero_point->data[i] =
        (src->zero_point() != nullptr &&
         static_cast<int>(src->zero_point()->size()) == n)
            ? static_cast<int>(src->zero_point()->Get(i))
            : 0;
  }
  affine->quantized_dimension = src->quantized_dimension();
  q.type = kTfLiteAffineQuantization;
  q.params = affine;
  return q;
}

}  // namespace

InterpreterBuilder::InterpreterBuilder(const FlatBufferModel& model,
                                       const OpResolver& op_resolver)
    : model_(model),
      op_resolver_(op_resolver),
      error_reporter_(model.error_reporter()) {}

TfLiteStatus InterpreterBuilder::operator()(
    std::unique_ptr<Interpreter>* interpreter) {
  // -1 fails the num_threads > 1 test at the end of the build, so the thread count stays at its
  // default.
  return (*this)(interpreter, -1);
}

TfLiteStatus InterpreterBuilder::operator()(
    std::unique_ptr<Interpreter>* interpreter, int num_threads) {
  if (interpreter == nullptr) {
    error_reporter_->Report("InterpreterBuilder: null interpreter slot.");
    return kTfLiteError;
  }
  // Clearing the slot here means each error return from this point on leaves it null, even if it
  // held an earlier interpreter.
  interpreter->reset();
  const tflite::Model* model = model_.GetModel();
  if (model == nullptr) {
    error_reporter_->Report("InterpreterBuilder: the model is not loaded.");
    return kTfLiteError;
  }
  // Owned locally until the build is complete, so an early return destroys the partly built graph.
  auto result = std::make_unique<Interpreter>(error_reporter_);
  Subgraph& graph = result->primary();

  // Resolve every operator code first.
  const auto* codes = model->operator_codes();
  const size_t num_codes = codes ? codes->size() : 0;
  std::vector<const TfLiteRegistration*> registrations(num_codes, nullptr);
  std::vector<int> builtin(num_codes, 0);
  // Operators, tensors, inputs and outputs are all taken from subgraph 0.
  const auto* sg = model->subgraphs()->Get(0);
  const size_t num_ops = sg->operators() ? sg->operators()->size() : 0;
  std::vector<bool> used(num_codes, false);
  for (size_t o = 0; o < num_ops; ++o) {
    // Codes that no operator refers to are skipped in the next loop. A model may thus list an
    // operator the resolver lacks and still build, as long as this subgraph doesn't use it.
    used[sg->operators()->Get(o)->opcode_index()] = true;
  }
  for (size_t c = 0; c < num_codes; ++c) {
    if (!used[c]) continue;
    const tflite::OperatorCode* code = codes->Get(c);
    // Older files fill only the deprecated field and leave the other at 0, while codes too large
    // for that one-byte field are stored in builtin_code with 127 in the old one. The larger value
    // is right in both cases: (3, 0) gives 3 and (127, 150) gives 150.
    int op = std::max<int>(code->deprecated_builtin_code(), code->builtin_code());
    // Kept for the operator loop, which needs the number to decode options and to recognize custom
    // operators.
    builtin[c] = op;
    if (op == tflite::BuiltinOperator_CUSTOM) {
      registrations[c] = op_resolver_.FindOp(code->custom_code()->c_str(),
                                             code->version());
      if (registrations[c] == nullptr) {
        error_reporter_->Report("Didn't find custom op '%s' version %d.",
                                code->custom_code()->c_str(), code->version());
        return kTfLiteError;
      }
    } else {
      registrations[c] = op_resolver_.FindOp(
          static_cast<tflite::BuiltinOperator>(op), code->version());
      if (registrations[c] == nullptr) {
        // A number outside the schema has an empty name, hence the UNKNOWN fallback in the
        // message.
        const char* name = tflite::EnumNameBuiltinOperator(
            static_cast<tflite::BuiltinOperator>(op));
        error_reporter_->Report(
            "Didn't find op for builtin opcode '%s' (%d) version %d.",
            (name && name[0]) ? name : "UNKNOWN", op, code->version());
        return kTfLiteError;
      }
    }
  }

  // Tensors. The shapes the activations declare are held to the budget
  // before anything is made for them.
  const auto* buffers = model->buffers();
  const size_t num_tensors = sg->tensors() ? sg->tensors()->size() : 0;
  // Stays at or below kMaxActivationBytes, because each size is tested before it is added. The
  // subtraction in that test therefore can't wrap around.
  size_t declared = 0;
  for (size_t t = 0; t < num_tensors; ++t) {
    const tflite::Tensor* tensor = sg->tensors()->Get(t);
    // Buffer 0 means no data, and missing or empty data counts as none too. The tensor loop below
    // draws the same line, so the tensors summed here are the ones made read-write there.
    if (tensor->buffer() != 0 && buffers != nullptr &&
        buffers->Get(tensor->buffer())->data() != nullptr &&
        buffers->Get(tensor->buffer())->data()->size() != 0) {
      continue;  // a constant: its data is in the file
    }
    TfLiteType type;
    if (!ConvertTensorType(tensor->type(), &type)) continue;  // refused below
    size_t bytes = 0;
    const auto* shape = tensor->shape();
    // A missing shape is passed as zero dimensions. The size is compared with what is left of the
    // budget because adding first could overflow: with a limit of 100 and 60 declared, 40 more
    // bytes pass and 41 are refused.
    if (!ActivationBytes(shape ? shape->data() : nullptr,
                          shape ? static_cast<int>(shape->size()) : 0,
                          TfLiteTypeGetSize(type), &bytes) ||
        bytes > kMaxActivationBytes - declared) {
      error_reporter_->Report(
          "The model's tensors ask for more than %zu bytes of activations "
          "(tensor %zu).", kMaxActivationBytes, t);
      return kTfLiteError;
    }
    declared += bytes;
  }
  // All tensors are added to the new graph at once so that their indices match the file's
  // numbering, which operators and the input and output lists refer to.
  graph.AddTensors(static_cast<int>(num_tensors));
  std::vector<bool> is_constant(num_tensors, false);
  for (size_t t = 0; t < num_tensors; ++t) {
    const tflite::Tensor* tensor = sg->tensors()->Get(t);
    TfLiteType type;
    if (!ConvertTensorType(tensor->type(), &type)) {
      error_reporter_->Report("Tensor %zu has unsupported type %d.", t,
                              static_cast<int>(tensor->type()));
      return kTfLiteError;
    }
    std::vector<int> dims;
    if (tensor->shape() != nullptr) {
      dims.assign(tensor->shape()->begin(), tensor->shape()->end());
    }
    const char* name = tensor->name() ? tensor->name()->c_str() : "";
    const flatbuffers::Vector<uint8_t>* data = nullptr;
    if (tensor->buffer() != 0 && buffers != nullptr) {
      data = buffers->Get(tensor->buffer())->data();
      // Folding empty data into null sends such a tensor down the read-write path.
      if (data != nullptr && data->size() == 0) data = nullptr;
    }
    TfLiteStatus status;
    if (data != nullptr) {
      is_constant[t] = true;
      // No copy of the ConvertQuantization result is kept here, so the graph receives the only
      // pointer to those allocations. The same holds for the read-write call.
      status = graph.SetTensorParametersReadOnly(
          static_cast<int>(t), type, name, dims, ConvertQuantization(tensor),
          reinterpret_cast<const char*>(data->data()), data->size());
    } else {
      status = graph.SetTensorParametersReadWrite(
          static_cast<int>(t), type, name, dims, ConvertQuantization(tensor),
          tensor->is_variable());
    }
    // The type and shape come from the file, so the graph may still refuse them, and its status is
    // passed on unchanged.
    if (status != kTfLiteOk) return status;
  }

  std::vector<int> inputs, outputs;
  if (sg->inputs()) inputs.assign(sg->inputs()->begin(), sg->inputs()->end());
  if (sg->outputs()) {
    outputs.assign(sg->outputs()->begin(), sg->outputs()->end());
  }
  // The caller fills the inputs before a run, whereas a constant has its contents fixed by the
  // file, so one tensor can't be both.
  for (int i : inputs) {
    if (is_constant[i]) {
      error_reporter_->Report("Graph input %d is a constant tensor.", i);
      return kTfLiteError;
    }
  }

  // Operators. Every tensor an operator reads must already hold its final
  // shape when the operator is prepared, and every tensor has one writer, so
  // that shapes and buffers stay consistent through resizes.
  std::vector<bool> written(num_tensors, false);
  std::vector<bool> is_input(num_tensors, false);
  for (int i : inputs) is_input[i] = true;
  // Holds the index of the first operator that reads each tensor, or -1 while none has.
  std::vector<int> first_reader(num_tensors, -1);
  for (size_t o = 0; o < num_ops; ++o) {
    const tflite::Operator* op = sg->operators()->Get(o);
    std::vector<int> op_inputs, op_outputs;
    if (op->inputs()) op_inputs.assign(op->inputs()->begin(), op->inputs()->end());
    if (op->outputs()) {
      op_outputs.assign(op->outputs()->begin(), op->outputs()->end());
    }
    for (int t : op_inputs) {
      // A negative index marks an omitted optional input and is skipped. Reads are recorded before
      // this operator's outputs are checked, so an operator that names one tensor as both input
      // and output is refused as well.
      if (t >= 0 && first_reader[t] < 0) first_reader[t] = static_cast<int>(o);
    }
    for (int t : op_outputs) {
      // If operator 0 reads tensor 5 and operator 1 lists it as an output, first_reader[5] is 0
      // and the build fails. An index repeated among one operator's outputs fails too, because
      // written[t] was set the first time.
      if (is_constant[t] || is_input[t] || written[t] || first_reader[t] >= 0) {
        error_reporter_->Report(
            "Operator %zu writes tensor %d, which is a constant, a graph "
            "input, written by another operator or read before it is "
            "written.", o, t);
        return kTfLiteError;
      }
      written[t] = true;
    }
    int code_index = static_cast<int>(op->opcode_index());
    void* builtin_data = nullptr;
    if (ParseOptions(builtin[code_index], op, error_reporter_, &builtin_data) !=
        kTfLiteOk) {
      // ParseOptions may fail before or after it has allocated the struct; free() accepts null, so
      // both cases are covered.
      free(builtin_data);
      return kTfLiteError;
    }
    const char* init_data = nullptr;
    size_t init_size = 0;
    // Custom operators get their options as raw bytes from the file. For the others init_data
    // stays null and any options travel in builtin_data.
    if (builtin[code_index] == tflite::BuiltinOperator_CUSTOM &&
        op->custom_options() != nullptr) {
      init_data = reinterpret_cast<const char*>(op->custom_options()->data());
      init_size = op->custom_options()->size();
    }
    // From this call on, builtin_data is left to the graph, on failure as well as on success, and
    // must not be freed here.
    if (graph.AddNodeWithParameters(op_inputs, op_outputs, init_data, init_size,
                                    builtin_data, registrations[code_index]) !=
        kTfLiteOk) {
      return kTfLiteError;
    }
  }
  // Either list may be empty, since the file can leave out its inputs or outputs.
  if (graph.SetInputs(inputs) != kTfLiteOk ||
      graph.SetOutputs(outputs) != kTfLiteOk) {
    return kTfLiteError;
  }
  // Values of 1 or less, including the -1 of the shorter overload, leave the subgraph's own
  // setting alone.
  if (num_threads > 1) result->SetNumThreads(num_threads);
  *interpreter = std::move(result);
  return kTfLiteOk;
}

}  // namespace tflite
