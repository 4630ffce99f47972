/*
 * Forwards work on a model to its first subgraph, which holds the tensors and carries out
 * resizing, allocation, invocation and delegation. Thread count and cancellation go to every
 * subgraph in the list instead. A changed input shape takes effect through AllocateTensors, which
 * has to come before the next Invoke.
 */
#include "tflite/interpreter.h"

namespace tflite {

Interpreter::Interpreter(ErrorReporter* error_reporter)
    : error_reporter_(error_reporter ? error_reporter : DefaultErrorReporter()) {
  // primary() dereferences the front of this list unchecked, so one subgraph must exist before any
  // other method runs.
  subgraphs_.push_back(std::make_unique<Subgraph>(error_reporter_));
}

Interpreter::~Interpreter() = default;

TfLiteTensor* Interpreter::input_tensor(size_t index) {
  // Also catches a negative index from typed_input_tensor, whose cast to size_t makes it huge.
  // With inputs {7, 3}, index 1 yields tensor 3.
  if (index >= inputs().size()) return nullptr;
  return tensor(inputs()[index]);
}

const TfLiteTensor* Interpreter::input_tensor(size_t index) const {
  if (index >= inputs().size()) return nullptr;
  return tensor(inputs()[index]);
}

TfLiteTensor* Interpreter::output_tensor(size_t index) {
  if (index >= outputs().size()) return nullptr;
  return tensor(outputs()[index]);
}

const TfLiteTensor* Interpreter::output_tensor(size_t index) const {
  if (index >= outputs().size()) return nullptr;
  return tensor(outputs()[index]);
}

TfLiteStatus Interpreter::ResizeInputTensor(int tensor_index,
                                            const std::vector<int>& dims) {
  return primary().ResizeInputTensor(tensor_index, dims);
}

TfLiteStatus Interpreter::AllocateTensors() {
  return primary().AllocateTensors();
}

TfLiteStatus Interpreter::Invoke() { return primary().Invoke(); }

TfLiteStatus Interpreter::SetNumThreads(int num_threads) {
  // Reaches the subgraphs present at the time of the call.
  for (auto& s : subgraphs_) s->SetNumThreads(num_threads);
  return kTfLiteOk;
}

void Interpreter::SetCancellationFunction(void* data,
                                          bool (*check_cancelled_func)(void*)) {
  for (auto& s : subgraphs_) s->SetCancellationFunction(data, check_cancelled_func);
}

TfLiteStatus Interpreter::ModifyGraphWithDelegate(TfLiteDelegate* delegate) {
  return primary().ModifyGraphWithDelegate(delegate);
}

Subgraph* Interpreter::subgraph(int subgraph_index) {
  if (subgraph_index < 0 ||
      static_cast<size_t>(subgraph_index) >= subgraphs_.size()) {
    return nullptr;
  }
  // The interpreter keeps ownership of the returned subgraph.
  return subgraphs_[subgraph_index].get();
}

const Subgraph* Interpreter::subgraph(int subgraph_index) const {
  if (subgraph_index < 0 ||
      static_cast<size_t>(subgraph_index) >= subgraphs_.size()) {
    return nullptr;
  }
  return subgraphs_[subgraph_index].get();
}

}  // namespace tflite
