#ifndef TFLITE_FUZZ_UTIL_H_
#define TFLITE_FUZZ_UTIL_H_

// What the model fuzz targets share: a reporter that drops every message,
// and building, allocating and (for small graphs) running a loaded model.

#include <cstddef>
#include <cstring>
#include <memory>

#include "tflite/interpreter.h"
#include "tflite/kernels/register.h"
#include "tflite/model.h"

namespace tflite {
namespace fuzzing {

class SilentReporter : public ErrorReporter {
 public:
  int Report(const char*, va_list) override { return 0; }
};

// Graphs whose activations exceed this are loaded and allocated but not run:
// a model may legitimately ask for work quadratic in its tensor sizes (a
// pooling window as large as its input, at stride 1), which would only slow
// the search down.
constexpr size_t kMaxBytesToRun = size_t{16} << 10;

// Builds an interpreter for the model, allocates it and, when its
// activations are small, runs it on inputs filled with one byte. Every
// failure simply ends the attempt.
inline void BuildAndRun(const FlatBufferModel& model) {
  static ops::builtin::BuiltinOpResolver resolver;
  std::unique_ptr<Interpreter> interpreter;
  if (InterpreterBuilder(model, resolver)(&interpreter) != kTfLiteOk) return;
  if (interpreter->AllocateTensors() != kTfLiteOk) return;
  size_t total = 0;
  for (size_t i = 0; i < interpreter->tensors_size(); ++i) {
    const TfLiteTensor* t = interpreter->tensor(static_cast<int>(i));
    if (t->allocation_type != kTfLiteMmapRo) total += t->bytes;
  }
  if (total > kMaxBytesToRun) return;
  for (int index : interpreter->inputs()) {
    TfLiteTensor* t = interpreter->tensor(index);
    if (t->data.raw != nullptr) memset(t->data.raw, 0x5a, t->bytes);
  }
  interpreter->Invoke();
}

}  // namespace fuzzing
}  // namespace tflite

#endif  // TFLITE_FUZZ_UTIL_H_
