// Runs a model: tensors, inputs and outputs, allocation, invocation,
// threads, cancellation and delegates.
#ifndef TFLITE_INTERPRETER_H_
#define TFLITE_INTERPRETER_H_

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "tflite/c/common.h"
#include "tflite/core/subgraph.h"
#include "tflite/error_reporter.h"

namespace tflite {

class Interpreter {
 public:
  explicit Interpreter(ErrorReporter* error_reporter = DefaultErrorReporter());
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Tensor indices of the main graph's inputs and outputs.
  const std::vector<int>& inputs() const { return primary().inputs(); }
  const std::vector<int>& outputs() const { return primary().outputs(); }
  size_t tensors_size() const { return primary().tensors_size(); }
  size_t nodes_size() const { return primary().nodes_size(); }
  const std::vector<int>& execution_plan() const {
    return primary().execution_plan();
  }

  // Null when the index is out of range.
  TfLiteTensor* tensor(int tensor_index) {
    return primary().tensor(tensor_index);
  }
  const TfLiteTensor* tensor(int tensor_index) const {
    return primary().tensor(tensor_index);
  }
  // The tensor of input / output number `index` (not a tensor index); null
  // when out of range.
  TfLiteTensor* input_tensor(size_t index);
  const TfLiteTensor* input_tensor(size_t index) const;
  TfLiteTensor* output_tensor(size_t index);
  const TfLiteTensor* output_tensor(size_t index) const;

  // Typed element data of a tensor; null when the index is out of range or
  // the tensor is not allocated.
  template <class T>
  T* typed_tensor(int tensor_index) {
    TfLiteTensor* t = tensor(tensor_index);
    return t == nullptr ? nullptr : reinterpret_cast<T*>(t->data.raw);
  }
  template <class T>
  T* typed_input_tensor(int index) {
    TfLiteTensor* t = input_tensor(static_cast<size_t>(index));
    return t == nullptr ? nullptr : reinterpret_cast<T*>(t->data.raw);
  }
  template <class T>
  T* typed_output_tensor(int index) {
    TfLiteTensor* t = output_tensor(static_cast<size_t>(index));
    return t == nullptr ? nullptr : reinterpret_cast<T*>(t->data.raw);
  }

  const std::pair<TfLiteNode, TfLiteRegistration>* node_and_registration(
      int node_index) const {
    return primary().node_and_registration(node_index);
  }

  // Gives input `tensor_index` (a tensor index) a new shape; every tensor
  // downstream takes its new shape on the next AllocateTensors.
  TfLiteStatus ResizeInputTensor(int tensor_index,
                                 const std::vector<int>& dims);
  TfLiteStatus AllocateTensors();
  TfLiteStatus Invoke();

  // Threads the kernels may use; values below 1 mean one thread.
  TfLiteStatus SetNumThreads(int num_threads);
  // `check_cancelled_func(data)` is polled before each node of an Invoke;
  // when it returns true the Invoke stops and returns kTfLiteError.
  void SetCancellationFunction(void* data,
                               bool (*check_cancelled_func)(void*));

  // Lets `delegate` claim nodes of the main graph, then prepares and
  // allocates the graph again, so that a successful call leaves the
  // interpreter ready to Invoke. On failure the graph is left as it was
  // before the call. The delegate must outlive the interpreter.
  TfLiteStatus ModifyGraphWithDelegate(TfLiteDelegate* delegate);

  size_t subgraphs_size() const { return subgraphs_.size(); }
  Subgraph* subgraph(int subgraph_index);
  const Subgraph* subgraph(int subgraph_index) const;
  Subgraph& primary_subgraph() { return *subgraphs_.front(); }
  const Subgraph& primary_subgraph() const { return *subgraphs_.front(); }

  ErrorReporter* error_reporter() const { return error_reporter_; }

 private:
  friend class InterpreterBuilder;
  Subgraph& primary() { return *subgraphs_.front(); }
  const Subgraph& primary() const { return *subgraphs_.front(); }

  ErrorReporter* error_reporter_;
  std::vector<std::unique_ptr<Subgraph>> subgraphs_;
};

}  // namespace tflite

#endif  // TFLITE_INTERPRETER_H_
