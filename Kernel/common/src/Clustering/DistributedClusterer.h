#ifndef KERNEL_COMMON_SRC_CLUSTERING_DISTRIBUTEDCLUSTERER_H_
#define KERNEL_COMMON_SRC_CLUSTERING_DISTRIBUTEDCLUSTERER_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Clustering/ClassRegistry.h"
#include "Kernel/common/src/Clustering/ThreadPool.h"
#include "Kernel/common/src/VisualCue/Clusterer.h"

class vcr_ClustererCache;
class vcr_CueInfoBase;

// Clusters like the template clusterer, but on a complete symmetric
// clusterer cache that it obtains as a distributed clustering job: an
// external processor decides how the job is computed (it may cut it into
// parts computed elsewhere) or declines it, and without one the clusterer
// computes it itself. No similarity is computed while clustering. Without
// repel groups the clusters grow through a buffer of the 64 strongest
// waiting templates. Memory used is 8 bytes per similarity of the last
// cache. Equal to any clusterer.
//
// Stored form (vcr_DistributedClusterer version = 1.00): a keyed block of
// "min sim thr", "max sim thr", "threads", "cache" and "fallback clusterer";
// binary float, float, int32 and the two references.
class vcr_DistributedClusterer
    : public ebs_Stored<vcr_DistributedClusterer, vcr_DISTRIBUTED_CLUSTERER_ID,
                        evc_Clusterer> {
 public:
  static const int32 kVersion = 100;

  float minSimThrE = 0.7f;
  float maxSimThrE = 0.98f;
  // Handed to the job; 0 computes without the pool (the same result).
  int32 threadsE = 0;
  // Optional vcr_ClustererCache assigned to the working cache of each job.
  ebs_ObjectRef cacheE;
  ebs_ObjectRef fallbackClustererE;

  vcr_DistributedClusterer() {}
  vcr_DistributedClusterer(const vcr_DistributedClusterer& clustererA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(clustererA);
  }
  explicit vcr_DistributedClusterer(const ebs_Object& objectA) { operator=(objectA); }
  ~vcr_DistributedClusterer() override {}

  // The parameters, the processor and the references (cloned); not the
  // pool or memory used.
  virtual vcr_DistributedClusterer& operator=(const vcr_DistributedClusterer& clustererA);
  using ebs_Stored::operator=;
  evc_Clusterer& operator=(const evc_Clusterer& clustererA) override {
    operator=(static_cast<const ebs_Object&>(clustererA));
    return *this;
  }
  void free() override {}
  void lock() const {}
  void unlock() const {}

  bool supportsCueInfoInterface() const override { return true; }
  int32 getThreads() const override { return threadsE; }
  int64 getMemoryUsed() const override { return memoryUsedE; }
  float getMinEfficiency() const override { return 1.0f; }
  float getEfficiency() const override { return 1.0f; }
  void setThreads(int32 threadsA) override { threadsE = threadsA; }
  bool supportsProcessor() const override { return true; }
  // Not owned; null computes the jobs here.
  void setProcessor(ebs_Processor* processorA) override { processorE = processorA; }
  ebs_Processor* processor() const { return processorE; }

  using evc_Clusterer::assignClusters;
  using evc_Clusterer::createClusters;
  int32 createClusterSubSet(const ebs_ObjectCollection& cuesA,
                            const evc_Relator& relatorA, int32 countA,
                            ebs_IntArr& indexA) const override;
  // As the template clusterer's; -1 when the processor declines the job.
  int32 createClusters(const evc_Relator& relatorA, float thrA,
                       evc_CueInfoArr& cueInfoArrA) const override;
  int32 assignClusters(const evc_Relator& relatorA, float thrA,
                       evc_CueInfoArr& cueInfoArrA) const override;
  int32 mergeClusters(const evc_Relator& relatorA, float thrA,
                      evc_CueInfoArr& cueInfoArrA) const override;

  // Obtains the complete symmetric cache of the function for the table;
  // false when the processor declines.
  bool createCache(float thrA, const vcr_CueInfoBase& cueInfoBaseA,
                   const ebs_String& cacheFunctionA, vcr_ClustererCache& cacheA) const;
  int32 createClusters(float thrA, vcr_CueInfoBase& cueInfoBaseA,
                       const vcr_ClustererCache& cacheA) const;
  int32 assignClusters(float thrA, vcr_CueInfoBase& cueInfoBaseA,
                       const vcr_ClustererCache& cacheA) const;
  int32 mergeClusters(float thrA, vcr_CueInfoBase& cueInfoBaseA,
                      const vcr_ClustererCache& cacheA) const;
  // The seeding, the grow step (through fastGrowClusters without repel
  // groups) and the fast grow step on a filled cache; see vcr_ClusterSteps.
  int32 sowClusters(const vcr_ClustererCache& cacheA, float thrA,
                    vcr_CueInfoBase& cueInfoBaseA, ebs_IntArr& candidatesA) const;
  int32 growClusters(int32 membersA, const vcr_ClustererCache& cacheA, float thrA,
                     vcr_CueInfoBase& cueInfoBaseA, ebs_IntArr& candidatesA) const;
  int32 fastGrowClusters(int32 membersA, const vcr_ClustererCache& cacheA, float thrA,
                         vcr_CueInfoBase& cueInfoBaseA, ebs_IntArr& candidatesA) const;
  static float proximity(float sA, float minA, float maxA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable vcr_ThreadPool poolE;
  mutable int64 memoryUsedE = 0;
  ebs_Processor* processorE = nullptr;
};

#endif  // KERNEL_COMMON_SRC_CLUSTERING_DISTRIBUTEDCLUSTERER_H_
