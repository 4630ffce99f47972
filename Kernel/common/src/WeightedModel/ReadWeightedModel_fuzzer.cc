// Reads one object of any registered class, with the weighted-model table
// registered, as text and as binary; a size-dependent map that reads is
// also mapped forward and back.
#include <cstddef>
#include <cstdint>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/WeightedModel/ClassRegistry.h"
#include "Kernel/common/src/WeightedModel/LogSizeSimMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vmm_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      const ebs_ObjectPtr object =
          kernel_testing::readRewritten(dataA, sizeA, kind);
      if (!object.isNull() && object->is(vmm_MODEL_SIM_MAP_ID)) {
        const auto& map = dynamic_cast<const vmm_ModelSimMap&>(*object);
        for (double size : {-1.0, 1.0, 1e9}) {
          map.bwdMap(map.fwdMap(0.5, size), size);
        }
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
