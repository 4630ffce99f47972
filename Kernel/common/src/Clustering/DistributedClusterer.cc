/*
 * Clusters templates in two stages: a job first yields the cache of similarities, then the
 * clustering steps work from that cache alone. The operations that take a relator go through
 * onCache, which has the record array turned into a table, obtains the cache under the function's
 * name and runs the matching operation on both. createCache hands the job to the processor if one
 * is set and otherwise computes it here, checking the result either way. Merging needs a second,
 * smaller job for the cluster representatives. A declined job travels up as false and then as -1.
 * The const operations share memoryUsedE, which each obtained cache overwrites.
 */
#include "Kernel/common/src/Clustering/DistributedClusterer.h"

#include <algorithm>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Clustering/ClusterSteps.h"
#include "Kernel/common/src/Clustering/Clusterer.h"
#include "Kernel/common/src/Clustering/ClustererCache.h"
#include "Kernel/common/src/Clustering/CueInfoBase.h"
#include "Kernel/common/src/Clustering/DistributedClustererJob.h"
#include "Kernel/common/src/Clustering/DistributedClustererJobResult.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

// These signatures head the error texts; the called helpers also receive them, so that a failure
// there names the operation that was running.
const char kCreateCache[] =
    "bool vcr_DistributedClusterer::createCache( float thrA, const vcr_CueInfoBase& "
    "cueInfoBaseA, const ebs_String& cacheFunctionA, vcr_ClustererCache& cacheA ) const";
const char kDistributedMergeSig[] =
    "int32 vcr_DistributedClusterer::mergeClusters( float thrA, vcr_CueInfoBase& "
    "cueInfoBaseA, const vcr_ClustererCache& cacheA ) const";

}  // namespace

vcr_DistributedClusterer& vcr_DistributedClusterer::operator=(
    const vcr_DistributedClusterer& clustererA) {
  if (this == &clustererA) return *this;
  evc_Clusterer::operator=(static_cast<const evc_Clusterer&>(clustererA));
  minSimThrE = clustererA.minSimThrE;
  maxSimThrE = clustererA.maxSimThrE;
  threadsE = clustererA.threadsE;
  // Both clusterers now use the same processor object, which must outlive them both.
  processorE = clustererA.processorE;
  cacheE = clustererA.cacheE;
  fallbackClustererE = clustererA.fallbackClustererE;
  return *this;
}

// There is no subset method on a cache, so the request goes to the fallback clusterer; the
// signature is passed along for error texts.
int32 vcr_DistributedClusterer::createClusterSubSet(const ebs_ObjectCollection& cuesA,
                                                    const evc_Relator& relatorA,
                                                    int32 countA, ebs_IntArr& indexA) const {
  return vcr_fallbackSubSet(fallbackClustererE,
                            "int32 vcr_DistributedClusterer::createClusterSubSet( .... ) const",
                            cuesA, relatorA, countA, indexA);
}

// Settings are copied into cacheA first, then the job fills a result built on cacheA, and the
// result is checked before use. On false, cacheA may already hold the settings and should not be
// used.
bool vcr_DistributedClusterer::createCache(float thrA, const vcr_CueInfoBase& cueInfoBaseA,
                                           const ebs_String& cacheFunctionA,
                                           vcr_ClustererCache& cacheA) const {
  if (!cacheE.empty()) {
    const ebs_Object& object = *cacheE.get();
    const auto* settings = object.is(vcr_CLUSTERER_CACHE_ID)
                               ? dynamic_cast<const vcr_ClustererCache*>(&object)
                               : nullptr;
    // A reference to some other class is refused, not ignored, so a wrong configuration cannot
    // pass as default settings.
    if (settings == nullptr) {
      throw ert_Error("%s:\ninvalid cache object (%s)", kCreateCache, object.pid().nameE);
    }
    // This must come before the result is built on cacheA, so that the job finds the settings in
    // place. The job still sets the three skip flags itself, according to the function.
    cacheA = *settings;
  }
  const vcr_DistributedClustererJob job(thrA, cueInfoBaseA, cacheFunctionA, poolE, threadsE);
  vcr_DistributedClustererJobResult result(cacheA);
  if (processorE != nullptr) {
    if (!processorE->process(job, result)) return false;
  } else {
    // Part 0 of 1 is the whole job. It may still use several threads, since threadsE was handed to
    // the job.
    job.createPartialResult(0, 1, result);
  }
  // The id is a digest of table, threshold and function, so a result computed for another table or
  // threshold is refused here.
  if (result.jobId() != job.jobId()) {
    throw ert_Error("%s:\njob ids differ (%lli vs. %lli)\n", kCreateCache,
                    (long long)result.jobId(), (long long)job.jobId());
  }
  if (!(result.functionNameE == cacheFunctionA)) {
    throw ert_Error("%s:\nfunction names differ (%s vs. %s)\n", kCreateCache,
                    result.functionNameE.cStr(), cacheFunctionA.cStr());
  }
  // A processor may have computed the job in parts; if some are still lacking, clustering would
  // take the absent pairs for dissimilar ones.
  if (!result.cache().complete()) throw ert_Error("%s:\ncache is incomplete", kCreateCache);
  // A processor's cache may come from elsewhere: it must fit the table
  // before any step follows its rows.
  if (&result.cache() != &cacheA) cacheA = result.cache();
  cacheA.checkRows(cueInfoBaseA.size(), kCreateCache);
  // The rows are followed here for the first time, hence after checkRows. A cache that is already
  // symmetric is left as it is.
  if (!cacheA.symmetricE) cacheA.symmetrize();
  // Taken last, so it describes the cache as handed back: 1000 cached values count as 8000 bytes.
  memoryUsedE = cacheA.cachedValuesE * 8;
  return true;
}

// The order of the steps is fixed. Densities give the candidates, sowing picks seeds among them,
// and growing starts from that seed count; each step works on the table and candidate array the
// one before it left. The result is what renumber() returns, and mergeClusters treats a negative
// one as failure.
int32 vcr_DistributedClusterer::createClusters(float thrA, vcr_CueInfoBase& cueInfoBaseA,
                                               const vcr_ClustererCache& cacheA) const {
  const vcr_ClustererCacheRows rows(cacheA);
  vcr_ClusterSteps steps(cueInfoBaseA, rows, thrA, maxSimThrE);
  steps.densities();
  ebs_IntArr candidates = steps.densityCandidates();
  const int32 seeds = steps.sow(candidates);
  // The fast variant is taken only when the table has no repel groups; otherwise grow() has to do
  // the work.
  const int32 members = cueInfoBaseA.repelling() ? steps.grow(seeds, candidates)
                                                 : steps.fastGrow(seeds, candidates);
  steps.uncluster(members, candidates);
  steps.bestNeighbours(candidates);
  return steps.renumber();
}

// Unlike creation, this neither sows nor renumbers: growth starts from the members that
// assignMembers() finds in the existing clusters. It returns 0, not a cluster count.
int32 vcr_DistributedClusterer::assignClusters(float thrA, vcr_CueInfoBase& cueInfoBaseA,
                                               const vcr_ClustererCache& cacheA) const {
  const vcr_ClustererCacheRows rows(cacheA);
  vcr_ClusterSteps steps(cueInfoBaseA, rows, thrA, maxSimThrE);
  ebs_IntArr sorted;
  const int32 members = steps.assignMembers(sorted);
  // Growing runs first, as the argument, and its member count tells uncluster() where growth
  // ended.
  steps.uncluster(cueInfoBaseA.repelling() ? steps.grow(members, sorted)
                                           : steps.fastGrow(members, sorted),
                  sorted);
  return 0;
}

// Reduces the clusters to representatives, clusters those from scratch as a table of their own,
// and joins the original clusters according to the outcome. The records array links the rows of
// the small table to the records they stand for.
int32 vcr_DistributedClusterer::mergeClusters(float thrA, vcr_CueInfoBase& cueInfoBaseA,
                                              const vcr_ClustererCache& cacheA) const {
  // Kept because the nested createCache overwrites memoryUsedE. With 8000 bytes for the outer
  // cache and 240 for the inner one, the operation reports 8000.
  const int64 used = memoryUsedE;
  const vcr_ClustererCacheRows rows(cacheA);
  vcr_ClusterSteps steps(cueInfoBaseA, rows, thrA, maxSimThrE);
  steps.clusterDensities();
  const ebs_IntArr representatives = steps.representatives(kDistributedMergeSig);
  vcr_CueInfoBase repTable;
  ebs_IntArr records;
  steps.representativeTable(representatives, records, repTable);
  vcr_ClustererCache repCache;
  // The name asks for a cache with no pairs skipped. cacheA cannot serve here: it was made for
  // merging, with skipUnequalClusterIdE set, and the representatives come from different clusters.
  // The processor may decline this second job too; the clusters are then not joined.
  if (!createCache(thrA, repTable, "createClusters", repCache)) return -1;
  if (createClusters(thrA, repTable, repCache) < 0) return -1;
  memoryUsedE = std::max(used, memoryUsedE);
  steps.join(records, repTable);
  return 0;
}

namespace {

// The public operations: the cache of the function, then the operation.
template <class F>
int32 onCache(const vcr_DistributedClusterer& clustererA, vcr_Operation kindA,
              const char* functionA, const evc_Relator& relatorA, float thrA,
              evc_CueInfoArr& cueInfoArrA, F operationA) {
  // The threshold tA that the frame passes in serves both the cache and the operation. functionA
  // must name the operation that follows, because it decides which pairs the job leaves out of the
  // cache.
  return vcr_clusterFrame(kindA, relatorA, thrA, clustererA.minSimThrE, cueInfoArrA,
                          [&](float tA, vcr_CueInfoBase& tableA) {
                            vcr_ClustererCache cache;
                            if (!clustererA.createCache(tA, tableA, functionA, cache)) {
                              return -1;
                            }
                            return operationA(tA, tableA, cache);
                          });
}

}  // namespace

int32 vcr_DistributedClusterer::createClusters(const evc_Relator& relatorA, float thrA,
                                               evc_CueInfoArr& cueInfoArrA) const {
  return onCache(*this, vcr_CREATE, "createClusters", relatorA, thrA, cueInfoArrA,
                 [this](float tA, vcr_CueInfoBase& tableA, const vcr_ClustererCache& cA) {
                   // The argument types select the overload that works on a cache, so this does
                   // not call itself.
                   return createClusters(tA, tableA, cA);
                 });
}

int32 vcr_DistributedClusterer::assignClusters(const evc_Relator& relatorA, float thrA,
                                               evc_CueInfoArr& cueInfoArrA) const {
  return onCache(*this, vcr_ASSIGN, "assignClusters", relatorA, thrA, cueInfoArrA,
                 [this](float tA, vcr_CueInfoBase& tableA, const vcr_ClustererCache& cA) {
                   return assignClusters(tA, tableA, cA);
                 });
}

int32 vcr_DistributedClusterer::mergeClusters(const evc_Relator& relatorA, float thrA,
                                              evc_CueInfoArr& cueInfoArrA) const {
  return onCache(*this, vcr_MERGE, "mergeClusters", relatorA, thrA, cueInfoArrA,
                 [this](float tA, vcr_CueInfoBase& tableA, const vcr_ClustererCache& cA) {
                   return mergeClusters(tA, tableA, cA);
                 });
}

// Seeding alone. The caller supplies the candidates, which createClusters would get from
// densities() and densityCandidates().
int32 vcr_DistributedClusterer::sowClusters(const vcr_ClustererCache& cacheA, float thrA,
                                            vcr_CueInfoBase& cueInfoBaseA,
                                            ebs_IntArr& candidatesA) const {
  const vcr_ClustererCacheRows rows(cacheA);
  return vcr_ClusterSteps(cueInfoBaseA, rows, thrA, maxSimThrE).sow(candidatesA);
}

// membersA is the count returned by the step before, such as sowClusters, and candidatesA the
// array that step worked on.
int32 vcr_DistributedClusterer::growClusters(int32 membersA, const vcr_ClustererCache& cacheA,
                                             float thrA, vcr_CueInfoBase& cueInfoBaseA,
                                             ebs_IntArr& candidatesA) const {
  if (!cueInfoBaseA.repelling()) {
    return fastGrowClusters(membersA, cacheA, thrA, cueInfoBaseA, candidatesA);
  }
  const vcr_ClustererCacheRows rows(cacheA);
  return vcr_ClusterSteps(cueInfoBaseA, rows, thrA, maxSimThrE).grow(membersA, candidatesA);
}

// Does not look at repel groups; growClusters tests for them before coming here, and a direct
// caller has to do the same.
int32 vcr_DistributedClusterer::fastGrowClusters(int32 membersA,
                                                 const vcr_ClustererCache& cacheA, float thrA,
                                                 vcr_CueInfoBase& cueInfoBaseA,
                                                 ebs_IntArr& candidatesA) const {
  const vcr_ClustererCacheRows rows(cacheA);
  return vcr_ClusterSteps(cueInfoBaseA, rows, thrA, maxSimThrE)
      .fastGrow(membersA, candidatesA);
}

float vcr_DistributedClusterer::proximity(float sA, float minA, float maxA) {
  return vcr_ClusterSteps::proximity(sA, minA, maxA);
}

// The labels must stay in step with the keys in readData. The processor, the pool and the memory
// figure are not stored.
esm_OutStream& vcr_DistributedClusterer::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, false);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "min sim thr =        ", minSimThrE);
  esm_writeAligned(outA, "max sim thr =        ", maxSimThrE);
  esm_writeAligned(outA, "threads =            ", threadsE);
  esm_writeAligned(outA, "cache =              ", cacheE);
  esm_writeAligned(outA, "fallback clusterer = ", fallbackClustererE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vcr_DistributedClusterer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, false);
  // Reading goes into a copy, so a parse error leaves this clusterer unchanged and keys absent
  // from the block keep their present values.
  vcr_DistributedClusterer read(*this);
  esm_readKeyedBlock(inA, {esm_key("min sim thr", read.minSimThrE),
                           esm_key("max sim thr", read.maxSimThrE),
                           esm_key("threads", read.threadsE), esm_key("cache", read.cacheE),
                           esm_key("fallback clusterer", read.fallbackClustererE)});
  *this = read;
  return inA;
}
