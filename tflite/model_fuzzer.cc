// libFuzzer target: arbitrary bytes as a model. Loading, building an
// interpreter, allocating and (for small graphs) running must never crash,
// whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "tflite/interpreter.h"
#include "tflite/kernels/register.h"
#include "tflite/model.h"

namespace {

class SilentReporter : public tflite::ErrorReporter {
 public:
  int Report(const char*, va_list) override { return 0; }
};

// Graphs whose activations exceed this are loaded and allocated but not run:
// a model may legitimately ask for work quadratic in its tensor sizes (a
// pooling window as large as its input, at stride 1), which would only slow
// the search down.
constexpr size_t kMaxBytesToRun = size_t{16} << 10;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentReporter reporter;
  static tflite::ops::builtin::BuiltinOpResolver resolver;
  auto model = tflite::FlatBufferModel::BuildFromBuffer(
      reinterpret_cast<const char*>(data), size, &reporter);
  if (!model) return 0;
  std::unique_ptr<tflite::Interpreter> interpreter;
  if (tflite::InterpreterBuilder(*model, resolver)(&interpreter) != kTfLiteOk) {
    return 0;
  }
  if (interpreter->AllocateTensors() != kTfLiteOk) return 0;
  size_t total = 0;
  for (size_t i = 0; i < interpreter->tensors_size(); ++i) {
    const TfLiteTensor* t = interpreter->tensor(static_cast<int>(i));
    if (t->allocation_type != kTfLiteMmapRo) total += t->bytes;
  }
  if (total > kMaxBytesToRun) return 0;
  for (int index : interpreter->inputs()) {
    TfLiteTensor* t = interpreter->tensor(index);
    if (t->data.raw != nullptr) memset(t->data.raw, 0x5a, t->bytes);
  }
  interpreter->Invoke();
  return 0;
}
