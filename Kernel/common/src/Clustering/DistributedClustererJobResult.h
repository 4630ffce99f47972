#ifndef KERNEL_COMMON_SRC_CLUSTERING_DISTRIBUTEDCLUSTERERJOBRESULT_H_
#define KERNEL_COMMON_SRC_CLUSTERING_DISTRIBUTEDCLUSTERERJOBRESULT_H_

#include "Kernel/common/src/Basic/Job.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Clustering/ClassRegistry.h"
#include "Kernel/common/src/Clustering/ClustererCache.h"

// The similarities a distributed clustering job computed: the job's id and
// function name and a clusterer cache, its own or one shared with the
// caller (init), so that what is computed into the result lands in the
// caller's cache. An empty result has job id 0; results of one job merge
// into each other. Copies carry the id, the name and the cache's contents.
// Any result equals any other.
//
// Stored form (vcr_DistributedClustererJobResult version = 1.00): a keyed
// block of "job id", "function name" (a string block) and "cache" (read
// into the result's cache); binary int64, string, cache.
class vcr_DistributedClustererJobResult
    : public ebs_Stored<vcr_DistributedClustererJobResult,
                        vcr_DISTRIBUTED_CLUSTERER_JOB_RESULT_ID, ebs_JobResult> {
 public:
  static const int32 kVersion = 100;

  int64 jobIdE = 0;
  ebs_String functionNameE;

  vcr_DistributedClustererJobResult();
  explicit vcr_DistributedClustererJobResult(vcr_ClustererCache& cacheA);
  vcr_DistributedClustererJobResult(const vcr_DistributedClustererJobResult& resultA);
  explicit vcr_DistributedClustererJobResult(const ebs_Object& objectA);
  ~vcr_DistributedClustererJobResult() override {}

  virtual vcr_DistributedClustererJobResult& operator=(
      const vcr_DistributedClustererJobResult& resultA);
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vcr_DISTRIBUTED_CLUSTERER_JOB_RESULT_ID);
  }
  void free() override {}

  // Clears the result and shares cacheA as its cache.
  void init(vcr_ClustererCache& cacheA);
  vcr_ClustererCache& cache() const { return *cacheE; }

  int64 jobId() const override { return jobIdE; }
  bool complete() const override { return cacheE->complete(); }
  // Resets the cache; id 0, no name.
  void clear() override;
  // Merges a copy of the cache into resultA's (which takes this id and
  // name when empty; otherwise both must agree).
  void mergeTo(ebs_JobResult& resultA) const override;
  // As mergeTo, handing over this cache's rows, then clears this result.
  void migrateTo(ebs_JobResult& resultA) override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // The target of mergeTo and migrateTo after their checks.
  vcr_DistributedClustererJobResult& mergeTarget(ebs_JobResult& resultA) const;

  ert_TmplPtr<vcr_ClustererCache> cacheE;
};

#endif  // KERNEL_COMMON_SRC_CLUSTERING_DISTRIBUTEDCLUSTERERJOBRESULT_H_
