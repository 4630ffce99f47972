// Builds a one-operator (or small) model in memory, runs it through the
// interpreter and reads the results. For kernel and interpreter tests.
#ifndef TFLITE_TESTING_OP_TESTER_H_
#define TFLITE_TESTING_OP_TESTER_H_

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tflite/interpreter.h"
#include "tflite/kernels/register.h"
#include "tflite/model.h"
#include "tflite/writer/model_writer.h"

namespace tflite {
namespace testing {

// Assembles a small model tensor by tensor, serialises it, and runs it through a real interpreter
// with the builtin kernels. A test declares tensors, adds operators through `writer()`, then calls
// `Build`, `SetInput`, `Invoke` and `GetOutput` in that order, because the interpreter exists only
// once `Build` has created it. The declaring calls return tensor indices for wiring operators,
// whereas `SetInput`, `GetOutput` and `OutputShape` take positions in the order the inputs or
// outputs were declared.
class OpTester {
 public:
  // A graph input.
  int Input(TensorType type, std::vector<int> shape,
            TensorQuantization q = {}) {
    int t = writer_.AddTensor(type, std::move(shape), "in" + Count(), q);
    inputs_.push_back(t);
    return t;
  }
  template <class T>
  int Const(TensorType type, std::vector<int> shape, const std::vector<T>& v,
            TensorQuantization q = {}) {
    return writer_.AddConstant<T>(type, std::move(shape), "c" + Count(), v, q);
  }
  // An intermediate or output tensor (shape as stored in the model).
  int Tensor(TensorType type, std::vector<int> shape,
             TensorQuantization q = {}) {
    return writer_.AddTensor(type, std::move(shape), "t" + Count(), q);
  }
  int Output(TensorType type, std::vector<int> shape,
             TensorQuantization q = {}) {
    int t = Tensor(type, std::move(shape), q);
    outputs_.push_back(t);
    return t;
  }
  ModelWriter& writer() { return writer_; }

  // Builds and allocates; false (with the errors in `errors()`) on failure.
  bool Build(int num_threads = 1) {
    // Replaces whatever lists were set directly through `writer()`, so graph inputs and outputs
    // have to be declared with `Input` and `Output`.
    writer_.SetInputs(inputs_);
    writer_.SetOutputs(outputs_);
    bytes_ = writer_.Finish();
    model_ = FlatBufferModel::BuildFromBuffer(bytes_.data(), bytes_.size(),
                                              &reporter_);
    if (!model_) return false;
    if (InterpreterBuilder(*model_, resolver_)(&interpreter_, num_threads) !=
        kTfLiteOk) {
      return false;
    }
    // Tensor memory is assigned here, so inputs can be filled only after this succeeds.
    return interpreter_->AllocateTensors() == kTfLiteOk;
  }

  template <class T>
  void SetInput(int index, const std::vector<T>& v) {
    TfLiteTensor* t = interpreter_->input_tensor(index);
    // A mismatch ends only this function, leaving the input unwritten while the calling test
    // carries on.
    ASSERT_EQ(t->bytes, v.size() * sizeof(T));
    memcpy(t->data.raw, v.data(), t->bytes);
  }
  bool Invoke() { return interpreter_->Invoke() == kTfLiteOk; }

  template <class T>
  std::vector<T> GetOutput(int index) {
    const TfLiteTensor* t = interpreter_->output_tensor(index);
    const T* p = reinterpret_cast<const T*>(t->data.raw_const);
    // The element count comes from the byte size: 12 bytes read as float give 3 values. `T` is not
    // compared with the tensor's type.
    return std::vector<T>(p, p + t->bytes / sizeof(T));
  }
  std::vector<int> OutputShape(int index) {
    const TfLiteTensor* t = interpreter_->output_tensor(index);
    return std::vector<int>(t->dims->data, t->dims->data + t->dims->size);
  }

  Interpreter* interpreter() { return interpreter_.get(); }
  const std::string& errors() const { return reporter_.messages; }
  const std::string& model_bytes() const { return bytes_; }

 private:
  class Reporter : public ErrorReporter {
   public:
    int Report(const char* format, va_list args) override {
      char buf[1024];
      // Longer messages are cut to 1023 characters plus the terminator, while the return value is
      // the untruncated length.
      int n = vsnprintf(buf, sizeof(buf), format, args);
      messages += buf;
      messages += "\n";
      return n;
    }
    std::string messages;
  };
  // One counter serves all name prefixes, giving for example in0, c1, t2.
  std::string Count() { return std::to_string(counter_++); }

  ModelWriter writer_;
  std::vector<int> inputs_, outputs_;
  int counter_ = 0;
  // The model reads these bytes in place, so they are declared before `model_` and `interpreter_`:
  // members are destroyed in reverse order, which tears down the users first.
  std::string bytes_;
  Reporter reporter_;
  std::unique_ptr<FlatBufferModel> model_;
  ops::builtin::BuiltinOpResolver resolver_;
  std::unique_ptr<Interpreter> interpreter_;
};

}  // namespace testing
}  // namespace tflite

#endif  // TFLITE_TESTING_OP_TESTER_H_
