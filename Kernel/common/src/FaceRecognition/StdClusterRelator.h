#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_STDCLUSTERRELATOR_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_STDCLUSTERRELATOR_H_

#include <cmath>

#include "Kernel/common/src/Basic/Random.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/FaceRecognition/Types.h"
#include "Kernel/common/src/VisualCue/Clusterer.h"

// Cluster similarities folded from template similarities: the largest (not
// below 0), the mean or the root mean square. Shared with the deprecated
// advanced relator, which compares with the templates' own similarity.
namespace vfr_clusterSim {

// Folds what accumulate() saw; a norm outside the three gives 0.
class Fold {
 public:
  void add(float simA) {
    if (simA > maxE) maxE = simA;
    sumE += simA;
    sum2E += double(simA) * simA;
  }
  float result(vfr_SimNorm normA, int64 countA) const {
    if (countA <= 0) return 0.0f;
    switch (normA) {
      case vfr_SIM_NORM_MAX: return maxE;
      case vfr_SIM_NORM_AVG: return float(sumE / double(countA));
      case vfr_SIM_NORM_RMS: return float(std::sqrt(sum2E / double(countA)));
    }
    return 0.0f;
  }

 private:
  float maxE = 0;
  double sumE = 0;
  double sum2E = 0;
};

// Two clusters of nA and nB templates, simA(i, j) comparing template i of
// the first with template j of the second: every pair when capA is -1 or
// nA x nB is below it, else capA pairs drawn by the minimal-standard
// generator from seed 0 (the same clusters always give the same sample).
template <class SimF>
float compareClusters(int32 capA, vfr_SimNorm normA, int32 nA, int32 nB,
                      SimF simA) {
  const int64 pairs = int64(nA) * nB;
  if (pairs == 0) return 0.0f;
  Fold fold;
  if (capA == -1 || pairs < capA) {
    for (int32 i = 0; i < nA; ++i) {
      for (int32 j = 0; j < nB; ++j) fold.add(simA(i, j));
    }
    return fold.result(normA, pairs);
  }
  uint32 r = 0;
  for (int32 k = 0; k < capA; ++k) {
    const uint32 r1 = ebs_random32(r);
    const int32 i = int32(int64(nA) * r1 / 2147483647);
    const uint32 r2 = ebs_random32(r1);
    const int32 j = int32(int64(nB) * r2 / 2147483647);
    r = r2;
    fold.add(simA(i, j));
  }
  return fold.result(normA, capA);
}

// One template against every member of a cluster of nA.
template <class SimF>
float compareToCluster(vfr_SimNorm normA, int32 nA, SimF simA) {
  if (nA <= 0) return 0.0f;
  Fold fold;
  for (int32 i = 0; i < nA; ++i) fold.add(simA(i));
  return fold.result(normA, nA);
}

// Pairs caps are -1 (every pair) or positive; others throw.
void checkCap(const char* signatureA, int32 capA);

}  // namespace vfr_clusterSim

// A norm field: the label padded to widthA and the name in text streams, an
// int32 in binary; reading refuses a value outside the three norms.
void vfr_writeNorm(esm_OutStream& outA, const char* labelA, int32 widthA,
                   vfr_SimNorm normA);
void vfr_readNorm(esm_InStream& inA, const char* labelA, vfr_SimNorm& normA);

// Compares clusters through a template relator (stored form 1.00: "compare
// clusters pairs cap =" (-1: every pair), "compare clusters norm =",
// "compare to cluster norm =", labels padded to 29; norms by name in text,
// as int32 in binary, a value outside the three refused, as is a pairs cap
// other than -1 or positive).
class vfr_StdClusterRelator
    : public ebs_Stored<vfr_StdClusterRelator, vfr_STD_CLUSTER_RELATOR_ID,
                        evc_ClusterRelator> {
 public:
  static constexpr int32 kVersion = 100;
  int32 compareClustersPairsCapE = 10000;
  vfr_SimNorm compareClustersNormE = vfr_SIM_NORM_RMS;
  vfr_SimNorm compareToClusterNormE = vfr_SIM_NORM_MAX;

  vfr_StdClusterRelator() {}
  vfr_StdClusterRelator(const vfr_StdClusterRelator& relatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit vfr_StdClusterRelator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  using ebs_Stored::operator=;
  evc_ClusterRelator& operator=(const evc_ClusterRelator& relatorA) override {
    ebs_Object& self = *this;
    self = relatorA;
    return *this;
  }
  virtual vfr_StdClusterRelator& operator=(
      const vfr_StdClusterRelator& relatorA);
  void free() override {}

  float compareClusters(const evc_Relator& relatorA,
                        const ebs_ObjectCollection& cluster1A,
                        const ebs_ObjectCollection& cluster2A) const override;
  float compareToCluster(const evc_Relator& relatorA, const evc_Cue& cueA,
                         const ebs_ObjectCollection& clusterA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_STDCLUSTERRELATOR_H_
