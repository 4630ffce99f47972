// Reads one object of any registered class with the similarity table
// registered, as text and as binary, and takes the bytes as a file name and
// as the file name of a sample record for the person-id functions.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/SimilarityMaps/ClassRegistry.h"
#include "Kernel/common/src/SimilarityMaps/Functions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vfs_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      kernel_testing::readRewritten(dataA, sizeA, kind);
    } catch (const ert_Error&) {
    }
  }
  const ebs_String name(
      std::string(reinterpret_cast<const char*>(dataA), sizeA).c_str());
  ebs_ObjectSet sample;
  sample.set(vfs_SAMPLE_FILE_NAME, ebs_StringObj(name));
  ebs_ObjectArr samples;
  samples.size(1);
  samples.object(0, sample);
  vfs_idArr(samples);
  vfs_idStringArr(samples, true);
  return 0;
}
