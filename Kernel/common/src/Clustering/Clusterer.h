#ifndef KERNEL_COMMON_SRC_CLUSTERING_CLUSTERER_H_
#define KERNEL_COMMON_SRC_CLUSTERING_CLUSTERER_H_

#include <functional>

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Clustering/ClassRegistry.h"
#include "Kernel/common/src/Clustering/ThreadPool.h"
#include "Kernel/common/src/VisualCue/Clusterer.h"

class vcr_CueInfoBase;
class vcr_SimCache;

// The clustering frame both clusterers share around their own operations:
// out values preset (out id = in id, confidence 1 for clustered templates,
// else 0), a working table per operation, the threshold (negative: the
// clusterer's minimum) clamped into [0, 1], and the write-back of cluster
// indices as new ids (creating) or through the caller's ids (assigning,
// merging). An operation returning -1 leaves the preset out values.
enum vcr_Operation : int32 { vcr_CREATE = 0, vcr_ASSIGN = 1, vcr_MERGE = 2 };

// The public result of an operation on cueInfoArrA, running operationA
// (threshold, table) on the working table: creating, the number of new
// clusters; assigning, the templates that received a cluster; merging, the
// clusters that merged away; -1 when the operation returns a negative value.
int32 vcr_clusterFrame(
    vcr_Operation kindA, const evc_Relator& relatorA, float thrA,
    float minSimThrA, evc_CueInfoArr& cueInfoArrA,
    const std::function<int32(float, vcr_CueInfoBase&)>& operationA);

// createClusterSubSet through the fallback clusterer held in fallbackA
// (refused without one, or with another class); returns 0.
int32 vcr_fallbackSubSet(const ebs_ObjectRef& fallbackA, const char* signatureA,
                         const ebs_ObjectCollection& cuesA,
                         const evc_Relator& relatorA, int32 countA,
                         ebs_IntArr& indexA);

// Groups templates by their pairwise similarities: creates new clusters
// among the templates without one, assigns templates to existing clusters,
// merges similar clusters. Templates sharing a repel id never share a
// cluster; templates sharing an attract id count as more similar by 1.0.
// The similarities above the threshold are cached row by row within the
// memory limit; the other rows are computed when needed, with the same
// result. Clustering returns -1 when the cached share of rows is below the
// min cache coverage. Memory used and efficiency describe the last call.
// Any clusterer of this class equals any other.
//
// Stored form (vcr_Clusterer version = 1.00): a keyed block of "min sim
// thr", "max sim thr", "threads", "memory limit", "min cache coverage",
// "cache" and "fallback clusterer" (references); binary float, float,
// int32, int64, float and the two references.
class vcr_Clusterer
    : public ebs_Stored<vcr_Clusterer, vcr_CLUSTERER_ID, evc_Clusterer> {
 public:
  static const int32 kVersion = 100;

  // Used for a negative threshold.
  float minSimThrE = 0.7f;
  // Similarities above it count less in densities.
  float maxSimThrE = 0.98f;
  // 0: the plain cache fill; else the pool form with this count (the same
  // result).
  int32 threadsE = 0;
  // Byte budget of the similarity cache; -1: none.
  int64 memoryLimitE = -1;
  float minCacheCoverageE = 0.0f;
  // Optional vcr_SimCache whose settings the working caches take.
  ebs_ObjectRef cacheE;
  // Optional evc_Clusterer that serves cluster subsets.
  ebs_ObjectRef fallbackClustererE;

  vcr_Clusterer() {}
  vcr_Clusterer(const vcr_Clusterer& clustererA) : ert_RefCounter(), ebs_Stored() {
    operator=(clustererA);
  }
  explicit vcr_Clusterer(const ebs_Object& objectA) { operator=(objectA); }
  ~vcr_Clusterer() override {}

  // The stored values and the references (cloned); not the pool, memory
  // used or efficiency.
  virtual vcr_Clusterer& operator=(const vcr_Clusterer& clustererA);
  using ebs_Stored::operator=;
  evc_Clusterer& operator=(const evc_Clusterer& clustererA) override {
    operator=(static_cast<const ebs_Object&>(clustererA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vcr_CLUSTERER_ID);
  }
  void free() override { poolE.free(); }

  bool supportsCueInfoInterface() const override { return true; }
  int32 getThreads() const override { return threadsE; }
  int64 getMemoryLimit() const override { return memoryLimitE; }
  int64 getMemoryUsed() const override { return memoryUsedE; }
  float getMinEfficiency() const override { return minCacheCoverageE; }
  float getEfficiency() const override { return efficiencyE; }
  void setThreads(int32 threadsA) override { threadsE = threadsA; }
  void setMemoryLimit(int64 bytesA) override { memoryLimitE = bytesA; }
  void setMinEfficiency(float coverageA) override { minCacheCoverageE = coverageA; }

  using evc_Clusterer::assignClusters;
  using evc_Clusterer::createClusters;
  int32 createClusterSubSet(const ebs_ObjectCollection& cuesA,
                            const evc_Relator& relatorA, int32 countA,
                            ebs_IntArr& indexA) const override;
  // The number of new clusters; 0 when every template has one.
  int32 createClusters(const evc_Relator& relatorA, float thrA,
                       evc_CueInfoArr& cueInfoArrA) const override;
  // The number of templates that received a cluster; 0 when none has one.
  int32 assignClusters(const evc_Relator& relatorA, float thrA,
                       evc_CueInfoArr& cueInfoArrA) const override;
  // The number of clusters that merged away; 0 when none has one.
  int32 mergeClusters(const evc_Relator& relatorA, float thrA,
                      evc_CueInfoArr& cueInfoArrA) const override;

  // The operations on a working table at threshold thrA: the number of
  // clusters (creating), 0 (assigning, merging), or -1 when the cache
  // covers too few rows.
  int32 createClusters(float thrA, vcr_CueInfoBase& cueInfoBaseA) const;
  int32 assignClusters(float thrA, vcr_CueInfoBase& cueInfoBaseA) const;
  int32 mergeClusters(float thrA, vcr_CueInfoBase& cueInfoBaseA) const;
  // The grow step over the filled cache; the number of leading members.
  int32 growClusters(int32 membersA, const vcr_SimCache& cacheA, float thrA,
                     vcr_CueInfoBase& cueInfoBaseA, ebs_IntArr& candidatesA) const;
  static float proximity(float sA, float minA, float maxA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // Fills cacheA for the table at thrA with the configured settings, the
  // memory limit and the operation's skip rule; false when it covers fewer
  // rows than min cache coverage asks.
  bool fillCache(vcr_Operation kindA, float thrA, const vcr_CueInfoBase& tableA,
                 const char* signatureA, vcr_SimCache& cacheA) const;

  mutable vcr_ThreadPool poolE;
  mutable int64 memoryUsedE = 0;
  mutable float efficiencyE = 0.0f;
};

#endif  // KERNEL_COMMON_SRC_CLUSTERING_CLUSTERER_H_
