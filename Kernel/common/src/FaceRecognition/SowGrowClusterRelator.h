#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_SOWGROWCLUSTERRELATOR_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_SOWGROWCLUSTERRELATOR_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// A deprecated relator that clusters by its own sow and grow over the full
// similarity matrix of the free templates (no pairs cap). It compares
// templates as the base relator does. Stored form, written only (1.00):
// "min sow sim thr =", "max sow sim thr =", "grow sim thr =", labels padded
// to 18; reading always fails, naming the relator module to use instead.
class vfr_SowGrowClusterRelator
    : public ebs_Stored<vfr_SowGrowClusterRelator,
                        vfr_SOW_GROW_CLUSTER_RELATOR_ID, evc_Relator> {
 public:
  static constexpr int32 kVersion = 100;
  float minSowSimThrE = 0.7f;
  float maxSowSimThrE = 0.98f;
  float growSimThrE = 0.7f;

  vfr_SowGrowClusterRelator() {}
  vfr_SowGrowClusterRelator(const vfr_SowGrowClusterRelator& relatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit vfr_SowGrowClusterRelator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  using ebs_Stored::operator=;
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    ebs_Object& self = *this;
    self = relatorA;
    return *this;
  }
  void free() override {}
  virtual vfr_SowGrowClusterRelator& operator=(
      const vfr_SowGrowClusterRelator& relatorA);

  // Seeds sown over the free templates by their summed damped excess over
  // the sowing threshold, grown along the strongest member links above the
  // growing threshold (a negative thrA takes the stored ones), single
  // members dropped, clusters split above maxClusterSizeA (when positive),
  // numbers compacted and placed after the largest number present. Returns
  // the number of new clusters.
  virtual int32 createClusters(const ebs_ObjectCollection& cueArrA,
                               const evc_Relator& relatorA, ebs_IntArr& idArrA,
                               float thrA, int32 maxClusterSizeA) const;
  // Free templates join the cluster of their most similar clustered one
  // while that similarity is at least the threshold; the number joined.
  virtual int32 assignClusters(const ebs_ObjectCollection& cueArrA,
                               const evc_Relator& relatorA, ebs_IntArr& idArrA,
                               float thrA) const;

  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Stored::read;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA) { return read(inA); }
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_SOWGROWCLUSTERRELATOR_H_
