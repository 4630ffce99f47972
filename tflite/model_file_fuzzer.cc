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

#include "tflite/fuzz_util.h"
#include "tflite/model.h"

namespace {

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
  static tflite::fuzzing::SilentReporter reporter;
  const std::string path = WriteFile(data, size);
  if (path.empty()) return 0;
  auto model = tflite::FlatBufferModel::BuildFromFile(path.c_str(), &reporter);
  if (model) tflite::fuzzing::BuildAndRun(*model);
  return 0;
}
