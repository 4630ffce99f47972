#ifndef KERNEL_COMMON_SRC_CLUSTERING_DISTRIBUTEDCLUSTERERJOB_H_
#define KERNEL_COMMON_SRC_CLUSTERING_DISTRIBUTEDCLUSTERERJOB_H_

#include "Kernel/common/src/Basic/Job.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Clustering/ClassRegistry.h"
#include "Kernel/common/src/Clustering/ThreadPool.h"

class vcr_CueInfoBase;

// The similarity work of one clustering call, as a job that can be cut into
// partial jobs, stored, computed apart and merged back: for a cue-info base,
// a threshold and a clustering function ("createClusters": all pairs;
// "assignClusters": not two clustered templates; "mergeClusters": only
// pairs of one cluster index), the share job part of job parts of the
// clusterer cache. The job id digests the base, the threshold and the
// function; partial jobs keep it.
//
// A job made by a clusterer refers to the caller's base and thread pool,
// which must outlive it. A job read from a stream or copied owns its base,
// the base's cues and relator (its records point to them) and computes with
// a pool of its own. Any job equals any other.
//
// Stored form (vcr_DistributedClustererJob version = 1.00): a keyed block of
// "job id", "function name" (a string block), "cue info base" followed by
// one reference per record to its template, "relator" (a reference), "thr",
// "threads", "job part" and "job parts"; binary in that order. Read
// templates and relator must be given inline (no file names or file
// references); a job without a base stores an empty one.
class vcr_DistributedClustererJob
    : public ebs_Stored<vcr_DistributedClustererJob, vcr_DISTRIBUTED_CLUSTERER_JOB_ID,
                        ebs_Job> {
 public:
  static const int32 kVersion = 100;

  vcr_DistributedClustererJob() {}
  vcr_DistributedClustererJob(float thrA, const vcr_CueInfoBase& baseA,
                              const ebs_String& functionA, vcr_ThreadPool& poolA,
                              int threadsA) {
    create(thrA, baseA, functionA, poolA, threadsA);
  }
  vcr_DistributedClustererJob(const vcr_DistributedClustererJob& jobA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(jobA);
  }
  explicit vcr_DistributedClustererJob(const ebs_Object& objectA) { operator=(objectA); }
  ~vcr_DistributedClustererJob() override {}

  // The whole job (part 0 of 1) over the caller's base and pool.
  void create(float thrA, const vcr_CueInfoBase& baseA, const ebs_String& functionA,
              vcr_ThreadPool& poolA, int threadsA);

  int64 jobId() const override { return jobIdE; }
  // Records squared per part; -1 without a base.
  float cost() const override;
  const ebs_ClassId& resultPid() const override;
  int64 supportedPartialJobs() const override { return -1; }
  int64 supportedPartialResults() const override { return -1; }
  // jobA becomes this job's share partA of partsA (part this part * partsA
  // + partA of this parts * partsA).
  void createPartialJob(int64 partA, int64 partsA, ebs_Job& jobA) const override;
  // Fills resultA's cache with share partA of partsA of this job.
  void createPartialResult(int64 partA, int64 partsA,
                           ebs_JobResult& resultA) const override;
  // Hands pluginA to an owned relator that still needs its parent.
  void setPlugin(ebs_Object* pluginA) override;

  // Owned base, templates and relator copied (the copy's records point to
  // its own templates and relator when it owns them); not the pool.
  virtual vcr_DistributedClustererJob& operator=(const vcr_DistributedClustererJob& jobA);
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vcr_DISTRIBUTED_CLUSTERER_JOB_ID);
  }
  void free() override {}

  // The owned base; throws when the job owns none.
  vcr_CueInfoBase& cueInfoBase();
  const ebs_String& functionName() const { return functionNameE; }
  float thr() const { return thrE; }
  int32 threads() const { return threadsE; }
  int64 jobPart() const { return jobPartE; }
  int64 jobParts() const { return jobPartsE; }

  // The digest of the base, the threshold (in 1/65536) and the function.
  static int64 digest(const vcr_CueInfoBase& baseA, float thrA, const ebs_String& functionA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // The owned base's records point to the owned templates and relator.
  void pointToOwned();

  int64 jobIdE = 0;
  ebs_String functionNameE;
  float thrE = 0.0f;
  int32 threadsE = 0;
  int64 jobPartE = 0;
  int64 jobPartsE = 1;
  ebs_ObjectRef ownedBaseE;
  ebs_ObjectArr ownedCuesE;
  ebs_ObjectRef ownedRelatorE;
  mutable vcr_ThreadPool ownPoolE;
  vcr_ThreadPool* poolPtrE = nullptr;
  const vcr_CueInfoBase* basePtrE = nullptr;
};

#endif  // KERNEL_COMMON_SRC_CLUSTERING_DISTRIBUTEDCLUSTERERJOB_H_
