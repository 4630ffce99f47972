// Reads one object of any registered class, with the gender-classifier
// table registered, as text and as binary (a Gabor feature read builds its
// grid and bank, a log-loss feature checks its sizes).
#include <cstddef>
#include <cstdint>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/GenderClassifier/ClassRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vgc_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      kernel_testing::readRewritten(dataA, sizeA, kind);
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
