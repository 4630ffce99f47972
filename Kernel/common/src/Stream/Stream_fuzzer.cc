// Fuzz target for the kernel's stream readers: memory streams of any kind
// (recognised, text, binary) over arbitrary bytes, driven by a small
// program of reads: typed values, labelled fields, literals, raw blocks,
// strings and typed arrays. A read may fail only with the kernel's
// ert_Error, never crash, overrun or leak.
//
// Input layout: byte 0 the stream kind (mod 3: recognised, text, binary),
// byte 1 the program length n (mod 33), n program bytes, then the stream.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Stream/testing/ReadProgram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const esm_IOType kKinds[] = {esm_IO_DETECT, esm_IO_ASCII,
                                      esm_IO_BINARY};
  const esm_IOType kind = kKinds[data[0] % 3];
  const size_t program_length = data[1] % 33;
  if (size < 2 + program_length) return 0;
  const uint8_t* program = data + 2;
  const size_t stream_size = size - 2 - program_length;
  // An exact-size copy, so that a read past the end is caught.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[stream_size]);
  if (stream_size > 0) {
    std::memcpy(bytes.get(), program + program_length, stream_size);
  }
  try {
    esm_InMemStream in(bytes.get(), static_cast<int64>(stream_size), kind);
    for (size_t i = 0; i < program_length; ++i) {
      try {
        kernel_testing::runReadOp(in, program[i]);
      } catch (const ert_Error&) {
        // A refused read; the stream stays usable for the next one.
      }
    }
  } catch (const ert_Error&) {
  }
  return 0;
}
