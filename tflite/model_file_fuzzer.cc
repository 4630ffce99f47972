// libFuzzer target: arbitrary bytes in a model file. Reading the file,
// building an interpreter, allocating and (for small graphs) running must
// never crash, whatever the file holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "tflite/interpreter.h"
#include "tflite/kernels/register.h"
#include "tflite/model.h"

namespace {

class SilentReporter : public tflite::ErrorReporter {
 public:
  int Report(const char*, va_list) override { return 0; }
};

// As in the buffer target: larger graphs are loaded and allocated only.
constexpr size_t kMaxBytesToRun = size_t{16} << 10;

// The model file lives in memory, under a path of this process.
std::string WriteFile(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("model", 0);
  if (fd < 0) return "";
  if (ftruncate(fd, 0) != 0 ||
      pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    return "";
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentReporter reporter;
  static tflite::ops::builtin::BuiltinOpResolver resolver;
  const std::string path = WriteFile(data, size);
  if (path.empty()) return 0;
  auto model = tflite::FlatBufferModel::BuildFromFile(path.c_str(), &reporter);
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
