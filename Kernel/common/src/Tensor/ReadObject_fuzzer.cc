// libFuzzer target: reads one object of any registered class, the tensor
// classes included, from arbitrary bytes, as text and as a binary stream.
// Errors are expected; crashes, hangs and leaks are not. A compact or sparse
// matrix that reads is also applied to a vector of its width, which must
// stay inside the runs it read.
#include <cstddef>
#include <cstdint>

#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Tensor/CompactAlt.h"
#include "Kernel/common/src/Tensor/SparseMat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  ets_init();
  static const uint8_t kEmpty = 0;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      esm_InMemStream in(sizeA > 0 ? dataA : &kEmpty, static_cast<int64>(sizeA),
                         kind);
      ebs_ObjectPtr object;
      object.load(in);
      const ets_VectorMap* map = nullptr;
      int32 width = 0;
      if (auto* c = dynamic_cast<const ets_CompactMat*>(object.ptr())) {
        map = c;
        width = c->width();
      } else if (auto* s = dynamic_cast<const ets_SparseMat*>(object.ptr())) {
        map = s;
        width = s->width();
      }
      if (map != nullptr && width <= 65536) {
        ets_FloatVec x;
        x.size(width, false);
        x.init(1.0f);
        map->map(x);
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
