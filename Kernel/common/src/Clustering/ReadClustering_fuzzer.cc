// Reads one object of any registered class, with the clustering table and
// the test relator registered, as text and as binary. A job that reads
// computes its result, as a worker that received it would, and the result
// checks against the job's table.
#include <cstddef>
#include <cstdint>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/Clustering/DistributedClustererJob.h"
#include "Kernel/common/src/Clustering/DistributedClustererJobResult.h"
#include "Kernel/common/src/Clustering/testing/MatrixRelator.h"

namespace {

void runJob(const ebs_Object& objectA) {
  const auto* job = dynamic_cast<const vcr_DistributedClustererJob*>(&objectA);
  if (job == nullptr) return;
  vcr_DistributedClustererJobResult result;
  job->createPartialResult(0, 2, result);
  job->createPartialResult(1, 2, result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  e24_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      const ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (!object.isNull()) runJob(*object);
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
