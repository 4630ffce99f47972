// Reads one object of any registered class with the face-recognition table
// and everything it starts registered, then the module's four enumerations
// through the checked reader, as text and as binary.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/FaceRecognition/Types.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vfr_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      kernel_testing::readRewritten(dataA, sizeA, kind);
    } catch (const ert_Error&) {
    }
    kernel_testing::ByteInStream in(
        std::string(reinterpret_cast<const char*>(dataA), sizeA), kind);
    try {
      vfr_SimType simType = vfr_RAW_SIM;
      vfr_SimNorm simNorm = vfr_SIM_NORM_MAX;
      vfr_CmplVecDataType parts = vfr_ABS_ONLY;
      vfr_GroupSimType group = vfr_GS_AVG;
      vfr_readChecked(in, simType);
      vfr_readChecked(in, simNorm);
      vfr_readChecked(in, parts);
      vfr_readChecked(in, group);
      vfr_read(in, simNorm);
      vfr_name(simNorm);
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
