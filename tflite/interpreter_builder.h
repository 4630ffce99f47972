// Builds an interpreter for a loaded model with a given set of kernels.
#ifndef TFLITE_INTERPRETER_BUILDER_H_
#define TFLITE_INTERPRETER_BUILDER_H_

#include <memory>

#include "tflite/c/common.h"
#include "tflite/interpreter.h"
#include "tflite/model_builder.h"
#include "tflite/op_resolver.h"

namespace tflite {

class InterpreterBuilder {
 public:
  // The model and the resolver must outlive the builder and every
  // interpreter it builds.
  InterpreterBuilder(const FlatBufferModel& model,
                     const OpResolver& op_resolver);
  InterpreterBuilder(const InterpreterBuilder&) = delete;
  InterpreterBuilder& operator=(const InterpreterBuilder&) = delete;

  // Builds a new interpreter into `interpreter`. On failure (an operator the
  // resolver lacks, options that don't fit the operator, ...) the slot is
  // set to null and an error is returned. A model whose activation tensors
  // declare more than kMaxActivationBytes together is refused before
  // anything is allocated for it.
  TfLiteStatus operator()(std::unique_ptr<Interpreter>* interpreter);
  TfLiteStatus operator()(std::unique_ptr<Interpreter>* interpreter,
                          int num_threads);

 private:
  const FlatBufferModel& model_;
  const OpResolver& op_resolver_;
  ErrorReporter* error_reporter_;
};

}  // namespace tflite

#endif  // TFLITE_INTERPRETER_BUILDER_H_
