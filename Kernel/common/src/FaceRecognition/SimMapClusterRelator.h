#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_SIMMAPCLUSTERRELATOR_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_SIMMAPCLUSTERRELATOR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Clusterer.h"

// A cluster relator that shifts the result of the one it wraps by an
// offset that shrinks with the cluster size: a at size 1, b less per decade
// up to the size cap, and ramped down to nothing below t min (towards
// similarity 0) and above t max (towards 1). Stored form 1.00: "cluster
// relator =", "apply to compareClusters =", "apply to compareToCluster =",
// "cluster size cap =" (labels padded to 28), "a =", "b =", "t min =", "t
// max =" (padded to 8); reading checks the settings (checkConsistency).
// Comparing without a wrapped cluster relator throws.
class vfr_SimMapClusterRelator
    : public ebs_Stored<vfr_SimMapClusterRelator,
                        vfr_SIM_MAP_CLUSTER_RELATOR_ID, evc_ClusterRelator> {
 public:
  static constexpr int32 kVersion = 100;
  ebs_ObjectRef clusterRelatorE;
  bool applyToCompareClustersE = false;
  bool applyToCompareToClusterE = false;
  int32 clusterSizeCapE = 1000;
  float aE = 1.0f;
  float bE = 0.0f;
  float tMinE = 0.0f;
  float tMaxE = 1.0f;

  vfr_SimMapClusterRelator() {}
  vfr_SimMapClusterRelator(const vfr_SimMapClusterRelator& relatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit vfr_SimMapClusterRelator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  using ebs_Stored::operator=;
  evc_ClusterRelator& operator=(const evc_ClusterRelator& relatorA) override {
    ebs_Object& self = *this;
    self = relatorA;
    return *this;
  }
  virtual vfr_SimMapClusterRelator& operator=(
      const vfr_SimMapClusterRelator& relatorA);
  void free() override {}

  float compareClusters(const evc_Relator& relatorA,
                        const ebs_ObjectCollection& cluster1A,
                        const ebs_ObjectCollection& cluster2A) const override;
  float compareToCluster(const evc_Relator& relatorA, const evc_Cue& cueA,
                         const ebs_ObjectCollection& clusterA) const override;

  // simA plus the offset for a cluster of sizeA templates. A t min of 0 or
  // a t max of 1 leaves no room for a ramp: the offset is kept whole.
  float map(double simA, double sizeA) const;
  // Throws on the first broken rule: a wrapped cluster relator, a size cap
  // of 1 or more, b not negative, t max + a at most 1, the offset at the
  // cap not below 0 at t min.
  void checkConsistency() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  const evc_ClusterRelator& wrapped(const char* signatureA) const;
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_SIMMAPCLUSTERRELATOR_H_
