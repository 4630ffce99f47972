// libFuzzer target: reads one object of any registered class from arbitrary
// bytes, as text and as a binary stream. Errors are expected; crashes, hangs
// and leaks are not.
#include <cstddef>
#include <cstdint>

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Stream/InMemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  ebs_init();
  static const uint8_t kEmpty = 0;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      esm_InMemStream in(sizeA > 0 ? dataA : &kEmpty, static_cast<int64>(sizeA),
                         kind);
      ebs_ObjectPtr object;
      object.load(in);
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
