// libFuzzer target: arbitrary bytes as a model. Loading, building an
// interpreter, allocating and (for small graphs) running must never crash,
// whatever the bytes.
#include <cstddef>
#include <cstdint>

#include "tflite/fuzz_util.h"
#include "tflite/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tflite::fuzzing::SilentReporter reporter;
  auto model = tflite::FlatBufferModel::BuildFromBuffer(
      reinterpret_cast<const char*>(data), size, &reporter);
  if (model) tflite::fuzzing::BuildAndRun(*model);
  return 0;
}
