#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_ADVANCEDSOWGROWRELATOR_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_ADVANCEDSOWGROWRELATOR_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/FaceRecognition/SowGrow.h"
#include "Kernel/common/src/FaceRecognition/Types.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// A deprecated relator that clusters as the sow-and-grow clusterer does
// (SowGrow.h, no stamps) and compares clusters as the standard cluster
// relator does, but with the templates' own similarity. It compares
// templates as the base relator does. Stored form, written only (1.00):
// the clusterer's five settings, "compare clusters pairs cap =", "compare
// clusters norm =", "compare to cluster norm =", labels padded to 29;
// reading always fails, naming the relator module to use instead.
class vfr_AdvancedSowGrowRelator
    : public ebs_Stored<vfr_AdvancedSowGrowRelator,
                        vfr_ADVANCED_SOW_GROW_RELATOR_ID, evc_Relator> {
 public:
  static constexpr int32 kVersion = 100;
  vfr_SowGrowSettings settingsE;
  int32 compareClustersPairsCapE = 10000;
  vfr_SimNorm compareClustersNormE = vfr_SIM_NORM_RMS;
  vfr_SimNorm compareToClusterNormE = vfr_SIM_NORM_MAX;

  vfr_AdvancedSowGrowRelator() {}
  vfr_AdvancedSowGrowRelator(const vfr_AdvancedSowGrowRelator& relatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit vfr_AdvancedSowGrowRelator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  using ebs_Stored::operator=;
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    ebs_Object& self = *this;
    self = relatorA;
    return *this;
  }
  void free() override {}
  virtual vfr_AdvancedSowGrowRelator& operator=(
      const vfr_AdvancedSowGrowRelator& relatorA);

  virtual bool supportsCreateClusters() const { return true; }
  virtual int32 createClusters(const ebs_ObjectCollection& cueArrA,
                               const evc_Relator& relatorA, ebs_IntArr& idArrA,
                               float thrA, int32 maxClusterSizeA) const;
  virtual bool supportsAssignClusters() const { return true; }
  virtual int32 assignClusters(const ebs_ObjectCollection& cueArrA,
                               const evc_Relator& relatorA, ebs_IntArr& idArrA,
                               float thrA) const;
  virtual bool supportsCreateClusterSubSet() const { return false; }
  virtual bool supportsCompareClusters() const { return true; }
  virtual float compareClusters(const ebs_ObjectCollection& cluster1A,
                                const ebs_ObjectCollection& cluster2A) const;
  virtual bool supportsCompareToCluster() const { return true; }
  virtual float compareToCluster(const evc_Cue& cueA,
                                 const ebs_ObjectCollection& clusterA) const;

  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Stored::read;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA) { return read(inA); }
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_ADVANCEDSOWGROWRELATOR_H_
