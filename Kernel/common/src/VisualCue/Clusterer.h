#ifndef KERNEL_COMMON_SRC_VISUALCUE_CLUSTERER_H_
#define KERNEL_COMMON_SRC_VISUALCUE_CLUSTERER_H_

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Basic/Job.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/VisualCue/CueInfoArr.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// Groups cues into clusters with a relator. The main form works on cue
// infos; the older form on a cue collection and 0-based cluster ids (-1:
// none) goes through it. The base is a clusterer without settings: one
// thread, no memory limit, no external processor, and it refuses every
// clustering of its own. Stored as its class header; equal to any
// clusterer.
class evc_Clusterer : public ebs_Stored<evc_Clusterer, evc_CLUSTERER_ID> {
 public:
  evc_Clusterer() {}
  evc_Clusterer(const evc_Clusterer& clustererA)
      : ert_RefCounter(), ebs_Stored(clustererA) {}
  ~evc_Clusterer() override {}
  using ebs_Stored::operator=;

  virtual evc_Clusterer& operator=(const evc_Clusterer&) { return *this; }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(evc_CLUSTERER_ID);
  }
  virtual bool supportsCueInfoInterface() const { return false; }
  virtual int32 getThreads() const { return 1; }
  virtual int64 getMemoryLimit() const { return -1; }
  virtual int64 getMemoryUsed() const { return -1; }
  virtual float getMinEfficiency() const { return 0.0f; }
  virtual float getEfficiency() const { return -1.0f; }
  virtual void reservedOperation() {}
  // Values below 2 are accepted.
  virtual void setThreads(int32 threadsA);
  // Only -1 (no limit) is accepted.
  virtual void setMemoryLimit(int64 bytesA);
  virtual void setMinEfficiency(float efficiencyA);
  virtual bool supportsProcessor() const { return false; }
  virtual void setProcessor(ebs_Processor* processorA);
  // Through the cue-info form: in cluster ids idsA + 1, the out cluster ids
  // - 1 back into idsA once it succeeded. A maximum cluster size of 0 or
  // more is refused before any work.
  virtual int32 createClusters(const ebs_ObjectCollection& cuesA,
                               const evc_Relator& relatorA, ebs_IntArr& idsA,
                               float thrA = -1, int32 maxClusterSizeA = -1) const;
  virtual int32 assignClusters(const ebs_ObjectCollection& cuesA,
                               const evc_Relator& relatorA, ebs_IntArr& idsA,
                               float thrA) const;
  // At most countA representative cues, their indices into indexA.
  virtual int32 createClusterSubSet(const ebs_ObjectCollection& cuesA,
                                    const evc_Relator& relatorA, int32 countA,
                                    ebs_IntArr& indexA) const = 0;
  virtual int32 createClusters(const evc_Relator& relatorA, float thrA,
                               evc_CueInfoArr& infosA) const;
  virtual int32 assignClusters(const evc_Relator& relatorA, float thrA,
                               evc_CueInfoArr& infosA) const;
  virtual int32 mergeClusters(const evc_Relator& relatorA, float thrA,
                              evc_CueInfoArr& infosA) const;
};

// Compares a cue with a cluster of cues, or two clusters, from the
// relator's comparisons of single cues. Stored as its class header; equal
// to any cluster relator.
class evc_ClusterRelator
    : public ebs_Stored<evc_ClusterRelator, evc_CLUSTER_RELATOR_ID> {
 public:
  evc_ClusterRelator() {}
  evc_ClusterRelator(const evc_ClusterRelator& relatorA)
      : ert_RefCounter(), ebs_Stored(relatorA) {}
  ~evc_ClusterRelator() override {}
  using ebs_Stored::operator=;

  virtual evc_ClusterRelator& operator=(const evc_ClusterRelator&) { return *this; }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(evc_CLUSTER_RELATOR_ID);
  }
  virtual float compareClusters(const evc_Relator& relatorA,
                                const ebs_ObjectCollection& cluster1A,
                                const ebs_ObjectCollection& cluster2A) const = 0;
  virtual float compareToCluster(const evc_Relator& relatorA,
                                 const evc_Cue& cueA,
                                 const ebs_ObjectCollection& clusterA) const = 0;
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_CLUSTERER_H_
