// The read fuzzer's pass over the job, result and clusterer handles: the
// input is read as a job, a result and a clusterer. A job or result that
// reads writes again to as many bytes as it reports, which read back to the
// same size; a refused read must leave the handle empty. Modest jobs (at
// most 64 records, computed without threads) are cut into a partial job
// and computed, with a plug-in for relators that wait for one; a clusterer
// that reads answers its settings and clusters a few sound templates. Every
// operation may refuse, none may crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Clustering/DistributedClustererJob.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Toolkit/Clusterer.h"
#include "Kernel/common/src/Toolkit/Job.h"
#include "Kernel/common/src/Toolkit/Relator.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"
#include "Kernel/common/src/Toolkit/testing/TableJob.h"

namespace {

template <class F>
void tryTo(F callA) {
  try {
    callA();
  } catch (const vtk_Error&) {
  } catch (const ert_Error&) {
  }
}

// Writes the handle's stream into a buffer of the size it reports; the
// bytes read back into a new handle write again to the same size.
template <class Handle>
void roundTrip(const Handle& handleA) {
  const int size = handleA.write(static_cast<unsigned char**>(nullptr));
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  if (handleA.write(bytes.data(), size) != size) std::abort();
  Handle back;
  back.read(bytes.data(), size);
  if (back.write(static_cast<unsigned char**>(nullptr)) != size) std::abort();
}

void fuzzJob(const uint8_t* dataA, size_t sizeA) {
  vtk_Job job;
  try {
    job.read(dataA, static_cast<vtk_int64>(sizeA));
  } catch (const vtk_Error&) {
    if (!job.ref().empty()) std::abort();
    return;
  }
  roundTrip(job);
  job.jobId();
  const auto* kernel =
      dynamic_cast<const vcr_DistributedClustererJob*>(&job.job());
  if (kernel == nullptr || kernel->threads() != 0) return;
  const double records = job.cost() * static_cast<double>(kernel->jobParts());
  if (!(records >= 0 && records <= 64 * 64)) return;
  static vcv_RelatorPluginRelator plugin = [] {
    vcv_RelatorPluginRelator p;
    e20_testing::attachHost(p);
    return p;
  }();
  tryTo([&] {
    vtk_Job part;
    job.createPartialJob(0, 2, &part);
    part.setPlugin(&plugin);
    vtk_Result result, merged;
    part.createResult(&result);
    result.mergeTo(&merged);
    roundTrip(merged);
  });
}

void fuzzResult(const uint8_t* dataA, size_t sizeA) {
  vtk_Result result;
  try {
    result.read(dataA, static_cast<vtk_int64>(sizeA));
  } catch (const vtk_Error&) {
    if (!result.ref().empty()) std::abort();
    return;
  }
  roundTrip(result);
  result.jobId();
  result.complete();
  tryTo([&] {
    vtk_Result copy(result), target;
    copy.mergeTo(&target);
    copy.migrateTo(&target);
    result.clear();
  });
}

void fuzzClusterer(const uint8_t* dataA, size_t sizeA) {
  vtk_Clusterer clusterer;
  try {
    clusterer.read(dataA, static_cast<unsigned>(sizeA));
  } catch (const vtk_Error&) {
  }
  tryTo([&] {
    clusterer.getThreads();
    clusterer.getMemoryLimit();
    clusterer.getMemoryUsed();
    clusterer.getMinEfficiency();
    clusterer.getEfficiency();
    clusterer.supportsProcessor();
  });
  static const std::vector<uint32> t[4] = {
      e20_testing::tableTemplate(1), e20_testing::tableTemplate(2),
      e20_testing::tableTemplate(40), e20_testing::tableTemplate(41, 6)};
  static e20_TableRelator table;
  vtk_Relator relator;
  relator.setPlugin(&table);
  vtk_ClusterInfo infos[4];
  for (int i = 0; i < 4; ++i) infos[i].templatePtr = t[i].data();
  infos[1].inClusterId = 3;
  tryTo([&] {
    // The work stays on this thread.
    clusterer.setThreads(0);
    vtk_Clusterer copy(clusterer);
    copy.createClusters(relator, -1, 4, infos);
    copy.assignClusters(relator, 0.4f, 4, infos);
    copy.mergeClusters(relator, 0.4f, 4, infos);
  });
}

}  // namespace

void vtk_fuzzJobHandles(const uint8_t* dataA, size_t sizeA) {
  fuzzJob(dataA, sizeA);
  fuzzResult(dataA, sizeA);
  fuzzClusterer(dataA, sizeA);
}
