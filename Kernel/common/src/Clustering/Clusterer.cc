/*
 * Runs the clustering operations on an array of templates in two layers. The outer layer, a frame
 * shared through a callback, copies the templates into a working table, settles the threshold,
 * runs one operation and writes the resulting cluster indices back as ids. The inner layer fills a
 * similarity cache for that table, wraps its rows and hands both to the clustering steps; it gives
 * up with -1, before any step runs, when the cache covers too small a share of the records.
 * Merging runs the inner creation a second time, on a table of cluster representatives.
 */
#include "Kernel/common/src/Clustering/Clusterer.h"

#include <algorithm>

#include "Kernel/common/src/Basic/Int64Arr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Clustering/ClusterSteps.h"
#include "Kernel/common/src/Clustering/CueInfoBase.h"
#include "Kernel/common/src/Clustering/SimCache.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/VisualCue/CueInfoArr.h"

namespace {

const char kTemplateCreateSig[] =
    "int32 vcr_Clusterer::createClusters( float thrA, vcr_CueInfoBase& cueInfoBaseA ) const";
const char kTemplateAssignSig[] =
    "int32 vcr_Clusterer::assignClusters( float thrA, vcr_CueInfoBase& cueInfoBaseA ) const";
const char kTemplateMergeSig[] =
    "int32 vcr_Clusterer::mergeClusters( float thrA, vcr_CueInfoBase& cueInfoBaseA ) const";

}  // namespace

int32 vcr_clusterFrame(
    vcr_Operation kindA, const evc_Relator& relatorA, float thrA,
    float minSimThrA, evc_CueInfoArr& cueInfoArrA,
    const std::function<int32(float, vcr_CueInfoBase&)>& operationA) {
  for (int32 i = 0; i < cueInfoArrA.size(); ++i) {
    evc_CueInfo& info = cueInfoArrA[i];
    info.outClusterIdE = info.inClusterIdE;
    info.outConfidenceE = info.inClusterIdE != 0 ? 1.0f : 0.0f;
  }
  vcr_CueInfoBase table;
  table.relatorPtrE = &relatorA;
  // Indexed by the operation's enum value, so the order must follow vcr_Operation: creating takes
  // entry 0, assigning 1, merging 2.
  const vcr_IdInclusionMode modes[] = {vcr_EMPTY_IDS, vcr_ALL_IDS, vcr_VALID_IDS};
  table.create(cueInfoArrA, modes[kindA]);
  // Assigning loads clustered and unclustered templates alike, so the table size cannot tell
  // whether a cluster exists; the source id table is asked instead. Returning here leaves the
  // preset out values in place.
  if (kindA == vcr_ASSIGN ? table.srcIdFrqE.size() == 0 : table.size() == 0) return 0;
  // A threshold of -1 with a minimum of 0.7 gives 0.7, and 1.5 gives 1. The negated test also
  // turns a NaN into 0, which a plain "less than 0" would let through.
  float thr = thrA >= 0.0f ? thrA : minSimThrA;
  if (!(thr >= 0.0f)) thr = 0.0f;
  if (thr > 1.0f) thr = 1.0f;
  // Counted before the operation changes the cluster indices, because the merge result is the
  // difference: 5 clusters before and 3 after return 2.
  const int32 before = kindA == vcr_MERGE ? table.clusters() : 0;
  const int32 result = operationA(thr, table);
  if (result < 0) return -1;

  ebs_Int64Arr idMap;
  int64 offset = 0;
  // New ids are the dense cluster indices shifted by one offset, so with offset 10 index 2 becomes
  // id 12. The other operations translate each index through the map of the caller's ids.
  if (kindA == vcr_CREATE) {
    offset = table.newIdOffset(table.maxId());
  } else {
    table.getIdMap(idMap);
    table.testIdMap(idMap);
  }
  for (int32 i = 0; i < table.size(); ++i) {
    const vcr_CueInfo& record = table[i];
    // Table rows need not line up with the caller's array, so the source index leads back to the
    // entry. Entries that were not loaded keep their preset values.
    evc_CueInfo& info = cueInfoArrA[record.sourceIndexE];
    // Must be tested before the lookup: a record in no cluster has a negative index, which idMap
    // cannot take.
    if (record.idE < 0) {
      info.outClusterIdE = 0;
    } else {
      info.outClusterIdE = kindA == vcr_CREATE ? record.idE + offset : idMap[record.idE];
    }
    info.outConfidenceE = record.confidenceE;
  }
  if (kindA == vcr_CREATE) return result;
  if (kindA == vcr_ASSIGN) return cueInfoArrA.assignedCues();
  return before - table.clusters();
}

int32 vcr_fallbackSubSet(const ebs_ObjectRef& fallbackA, const char* signatureA,
                         const ebs_ObjectCollection& cuesA,
                         const evc_Relator& relatorA, int32 countA,
                         ebs_IntArr& indexA) {
  if (fallbackA.empty()) {
    throw ert_Error(
        "%s:\nNo fallback clusterer was defined. Function is not available "
        "with this clusterer module.",
        signatureA);
  }
  const ebs_Object& object = *fallbackA.get();
  // Both a foreign class id and a failed cast end as null and so raise the same error.
  const evc_Clusterer* fallback =
      object.is(evc_CLUSTERER_ID) ? dynamic_cast<const evc_Clusterer*>(&object) : nullptr;
  if (fallback == nullptr) {
    throw ert_Error("%s:\nInvalid fallback clusterer (%s)", signatureA, object.pid().nameE);
  }
  fallback->createClusterSubSet(cuesA, relatorA, countA, indexA);
  return 0;
}

// The copy constructor and readData both go through here, so a stored setting missing from this
// list is lost in copies and after reading.
vcr_Clusterer& vcr_Clusterer::operator=(const vcr_Clusterer& clustererA) {
  if (this == &clustererA) return *this;
  evc_Clusterer::operator=(static_cast<const evc_Clusterer&>(clustererA));
  minSimThrE = clustererA.minSimThrE;
  maxSimThrE = clustererA.maxSimThrE;
  threadsE = clustererA.threadsE;
  memoryLimitE = clustererA.memoryLimitE;
  minCacheCoverageE = clustererA.minCacheCoverageE;
  cacheE = clustererA.cacheE;
  fallbackClustererE = clustererA.fallbackClustererE;
  return *this;
}

int32 vcr_Clusterer::createClusterSubSet(const ebs_ObjectCollection& cuesA,
                                         const evc_Relator& relatorA, int32 countA,
                                         ebs_IntArr& indexA) const {
  return vcr_fallbackSubSet(fallbackClustererE,
                            "int32 vcr_Clusterer::createClusterSubSet( .... ) const",
                            cuesA, relatorA, countA, indexA);
}

int32 vcr_Clusterer::createClusters(const evc_Relator& relatorA, float thrA,
                                    evc_CueInfoArr& cueInfoArrA) const {
  // The lambda's two arguments select the overload that works on a table, not this one.
  return vcr_clusterFrame(vcr_CREATE, relatorA, thrA, minSimThrE, cueInfoArrA,
                          [this](float tA, vcr_CueInfoBase& tableA) {
                            return createClusters(tA, tableA);
                          });
}

int32 vcr_Clusterer::assignClusters(const evc_Relator& relatorA, float thrA,
                                    evc_CueInfoArr& cueInfoArrA) const {
  return vcr_clusterFrame(vcr_ASSIGN, relatorA, thrA, minSimThrE, cueInfoArrA,
                          [this](float tA, vcr_CueInfoBase& tableA) {
                            return assignClusters(tA, tableA);
                          });
}

int32 vcr_Clusterer::mergeClusters(const evc_Relator& relatorA, float thrA,
                                   evc_CueInfoArr& cueInfoArrA) const {
  return vcr_clusterFrame(vcr_MERGE, relatorA, thrA, minSimThrE, cueInfoArrA,
                          [this](float tA, vcr_CueInfoBase& tableA) {
                            return mergeClusters(tA, tableA);
                          });
}

bool vcr_Clusterer::fillCache(vcr_Operation kindA, float thrA,
                              const vcr_CueInfoBase& tableA, const char* signatureA,
                              vcr_SimCache& cacheA) const {
  if (!cacheE.empty()) {
    const ebs_Object& object = *cacheE.get();
    const vcr_SimCache* settings =
        object.is(vcr_SIM_CACHE_ID) ? dynamic_cast<const vcr_SimCache*>(&object) : nullptr;
    if (settings == nullptr) {
      throw ert_Error("%s:\ninvalid cache object (%s)", signatureA, object.pid().nameE);
    }
    // The working cache is a copy, so filling it leaves the configured object alone. The limit and
    // skip flags are set afterwards so that the copy cannot overwrite them.
    cacheA = *settings;
  }
  cacheA.maxCacheBytesE = memoryLimitE;
  if (kindA == vcr_ASSIGN) cacheA.skipBothClusteredE = true;
  if (kindA == vcr_MERGE) cacheA.skipUnequalClusterIdE = true;
  if (threadsE != 0) {
    cacheA.createCache(poolE, threadsE, thrA, tableA);
  } else {
    cacheA.createCache(thrA, tableA);
  }
  memoryUsedE = cacheA.cacheBytes();
  // The max avoids dividing by zero for an empty table. With 150 rows for 200 records the coverage
  // is 0.75, and a minimum of exactly 0.75 still passes.
  const float coverage = float(cacheA.cachedRows()) / float(std::max(1, tableA.size()));
  // A merge gets its efficiency from the nested creation on the representatives, which comes
  // through here as vcr_CREATE.
  if (kindA != vcr_MERGE) efficiencyE = coverage;
  return !(minCacheCoverageE > coverage);
}

int32 vcr_Clusterer::createClusters(float thrA, vcr_CueInfoBase& cueInfoBaseA) const {
  vcr_SimCache cache;
  if (!fillCache(vcr_CREATE, thrA, cueInfoBaseA, kTemplateCreateSig, cache)) return -1;
  // The rows keep a reference to the cache, so the cache must outlive them and the steps.
  const vcr_SimCacheRows rows(cache);
  return vcr_ClusterSteps(cueInfoBaseA, rows, thrA, maxSimThrE).create();
}

int32 vcr_Clusterer::assignClusters(float thrA, vcr_CueInfoBase& cueInfoBaseA) const {
  vcr_SimCache cache;
  if (!fillCache(vcr_ASSIGN, thrA, cueInfoBaseA, kTemplateAssignSig, cache)) return -1;
  const vcr_SimCacheRows rows(cache);
  vcr_ClusterSteps(cueInfoBaseA, rows, thrA, maxSimThrE).assign();
  return 0;
}

// Clusters are compared through one representative each. Densities come first because they decide
// which record represents its cluster; join then carries the grouping of the representatives back,
// using records to find their rows in the full table.
int32 vcr_Clusterer::mergeClusters(float thrA, vcr_CueInfoBase& cueInfoBaseA) const {
  vcr_SimCache cache;
  if (!fillCache(vcr_MERGE, thrA, cueInfoBaseA, kTemplateMergeSig, cache)) return -1;
  const vcr_SimCacheRows rows(cache);
  vcr_ClusterSteps steps(cueInfoBaseA, rows, thrA, maxSimThrE);
  steps.clusterDensities();
  const ebs_IntArr representatives = steps.representatives(kTemplateMergeSig);
  vcr_CueInfoBase repTable;
  ebs_IntArr records;
  steps.representativeTable(representatives, records, repTable);
  // The nested creation overwrites memoryUsedE, so the first fill is kept aside and the larger one
  // reported: 800 and then 300 bytes give 800. If that creation returns -1, join is skipped and
  // the clusters stay unmerged.
  const int64 used = memoryUsedE;
  if (createClusters(thrA, repTable) < 0) return -1;
  memoryUsedE = std::max(used, memoryUsedE);
  steps.join(records, repTable);
  return 0;
}

// The cache must have been filled for this same table, since its rows are looked up by record
// index.
int32 vcr_Clusterer::growClusters(int32 membersA, const vcr_SimCache& cacheA, float thrA,
                                  vcr_CueInfoBase& cueInfoBaseA,
                                  ebs_IntArr& candidatesA) const {
  const vcr_SimCacheRows rows(cacheA);
  return vcr_ClusterSteps(cueInfoBaseA, rows, thrA, maxSimThrE).grow(membersA, candidatesA);
}

// With minA 0.7 and maxA 0.98, a similarity of 0.8 adds 0.1 and one of 0.6 adds nothing.
float vcr_Clusterer::proximity(float sA, float minA, float maxA) {
  return vcr_ClusterSteps::proximity(sA, minA, maxA);
}

// The labels, without their padding, must match the keys in readData.
esm_OutStream& vcr_Clusterer::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, false);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "min sim thr =        ", minSimThrE);
  esm_writeAligned(outA, "max sim thr =        ", maxSimThrE);
  esm_writeAligned(outA, "threads =            ", threadsE);
  esm_writeAligned(outA, "memory limit =       ", memoryLimitE);
  esm_writeAligned(outA, "min cache coverage = ", minCacheCoverageE);
  esm_writeAligned(outA, "cache =              ", cacheE);
  esm_writeAligned(outA, "fallback clusterer = ", fallbackClustererE);
  esm_endKeyedBlock(outA);
  return outA;
}

// Values are read into a copy and taken over at the end, so an exception midway leaves this
// object's settings as they were.
esm_InStream& vcr_Clusterer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, false);
  vcr_Clusterer read(*this);
  esm_readKeyedBlock(inA, {esm_key("min sim thr", read.minSimThrE),
                           esm_key("max sim thr", read.maxSimThrE),
                           esm_key("threads", read.threadsE),
                           esm_key("memory limit", read.memoryLimitE),
                           esm_key("min cache coverage", read.minCacheCoverageE),
                           esm_key("cache", read.cacheE),
                           esm_key("fallback clusterer", read.fallbackClustererE)});
  *this = read;
  return inA;
}
