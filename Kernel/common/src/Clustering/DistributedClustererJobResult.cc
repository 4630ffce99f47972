/*
 * Holds what one clustering job computed and gathers the results of its parts into one. Both merge
 * paths go through mergeTarget, which checks the class, the job id and the function name before
 * the target changes; an empty target (id 0) then takes over the id and the name, and the rows go
 * into its cache. The cache may be shared with the caller, so assigning, reading and clearing work
 * on the cache object in place and leave the pointer alone.
 */
#include "Kernel/common/src/Clustering/DistributedClustererJobResult.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

// migrateTo shares these checks, so its refusals also carry the mergeTo signature.
const char kResultMergeToSig[] =
    "void vcr_DistributedClustererJobResult::mergeTo( ebs_JobResult& resultA ) const";

}  // namespace

vcr_DistributedClustererJobResult::vcr_DistributedClustererJobResult() {
  cacheE.adopt(new vcr_ClustererCache());
}

vcr_DistributedClustererJobResult::vcr_DistributedClustererJobResult(
    vcr_ClustererCache& cacheA) {
  init(cacheA);
}

vcr_DistributedClustererJobResult::vcr_DistributedClustererJobResult(
    const vcr_DistributedClustererJobResult& resultA)
    : ert_RefCounter(), ebs_Stored() {
  // operator= assigns through cacheE, so a cache has to exist first.
  cacheE.adopt(new vcr_ClustererCache());
  operator=(resultA);
}

vcr_DistributedClustererJobResult::vcr_DistributedClustererJobResult(
    const ebs_Object& objectA) {
  cacheE.adopt(new vcr_ClustererCache());
  operator=(objectA);
}

vcr_DistributedClustererJobResult& vcr_DistributedClustererJobResult::operator=(
    const vcr_DistributedClustererJobResult& resultA) {
  if (this == &resultA) return *this;
  jobIdE = resultA.jobIdE;
  functionNameE = resultA.functionNameE;
  *cacheE = *resultA.cacheE;
  return *this;
}

void vcr_DistributedClustererJobResult::init(vcr_ClustererCache& cacheA) {
  // The pointer is null only while a constructor runs; otherwise the previous cache is emptied
  // before it is let go, even if a caller shares it.
  if (cacheE.ptr() != nullptr) clear();
  cacheE.ptr(&cacheA);
  // Whatever rows cacheA held on entry are dropped here.
  clear();
}

void vcr_DistributedClustererJobResult::clear() {
  cacheE->reset();
  jobIdE = 0;
  functionNameE = ebs_String();
}

vcr_DistributedClustererJobResult& vcr_DistributedClustererJobResult::mergeTarget(
    ebs_JobResult& resultA) const {
  auto* target = resultA.is(vcr_DISTRIBUTED_CLUSTERER_JOB_RESULT_ID)
                     ? dynamic_cast<vcr_DistributedClustererJobResult*>(&resultA)
                     : nullptr;
  if (target == nullptr) {
    throw ert_Error("%s:\nresultA (%s) must be %s.\n", kResultMergeToSig, resultA.pid().nameE,
                    "vcr_DistributedClustererJobResult");
  }
  // A target with id 0 takes any job; one with id 7 refuses a result with id 9.
  if (target->jobIdE != 0) {
    if (target->jobIdE != jobIdE) {
      throw ert_Error("%s:\njob ids differ (%lli vs. %lli)\n", kResultMergeToSig, (long long)jobIdE,
                      (long long)target->jobIdE);
    }
    if (!(target->functionNameE == functionNameE)) {
      throw ert_Error("%s:\nfunction names differ (%s vs. %s)\n", kResultMergeToSig,
                      functionNameE.cStr(), target->functionNameE.cStr());
    }
  }
  return *target;
}

void vcr_DistributedClustererJobResult::mergeTo(ebs_JobResult& resultA) const {
  vcr_DistributedClustererJobResult& target = mergeTarget(resultA);
  // mergeFrom moves the rows out of its argument, so a const source has to hand over a copy.
  vcr_ClustererCache copy(*cacheE);
  if (target.jobIdE == 0) {
    target.jobIdE = jobIdE;
    target.functionNameE = functionNameE;
  }
  target.cacheE->mergeFrom(copy);
}

void vcr_DistributedClustererJobResult::migrateTo(ebs_JobResult& resultA) {
  vcr_DistributedClustererJobResult& target = mergeTarget(resultA);
  // Into itself: the rows are already where they belong.
  if (&target == this) return;
  if (target.jobIdE == 0) {
    target.jobIdE = jobIdE;
    target.functionNameE = functionNameE;
  }
  // Going on to clear() would reset the cache the target still uses, so only the id and the name
  // are dropped.
  if (target.cacheE.ptr() == cacheE.ptr()) {
    // One cache shared by both: it already holds the rows.
    jobIdE = 0;
    functionNameE = ebs_String();
    return;
  }
  target.cacheE->mergeFrom(*cacheE);
  clear();
}

esm_OutStream& vcr_DistributedClustererJobResult::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, false);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "job id = ", jobIdE);
  esm_writeAligned(outA, "function name = ", functionNameE);
  esm_writeAligned(outA, "cache = ", *cacheE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vcr_DistributedClustererJobResult::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, false);
  // Reading goes into locals, so a block that fails halfway leaves the result as it was.
  int64 id = jobIdE;
  ebs_String name = functionNameE;
  vcr_ClustererCache cache(*cacheE);
  esm_readKeyedBlock(inA, {esm_key("job id", id), esm_key("function name", name),
                           esm_key("cache", cache)});
  jobIdE = id;
  functionNameE = name;
  *cacheE = cache;
  return inA;
}
