// Reads one object of any registered class, with the operator table
// registered, as text and as binary; vector maps read map a vector of up to
// 40 values taken from the input.
#include <cstddef>
#include <cstdint>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vop_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (auto* map = dynamic_cast<ets_VectorMap*>(object.ptr())) {
        ets_FloatVec in;
        for (size_t i = 0; i < sizeA && i < 40; ++i) in.add(float(dataA[i]) - 100.0f);
        ets_FloatVec out;
        map->map(in, out);
        // Again in place, unless the first result is large (expansions grow
        // fast; a cubic one of 1140 values is a gigabyte).
        if (out.size() <= 64) map->map(out, out);
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
