// Reads one object of any registered class, with the binary-cue table
// registered, as text and as binary.
#include <cstddef>
#include <cstdint>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/BinaryCue/ClassRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vfh_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      kernel_testing::readRewritten(dataA, sizeA, kind);
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
