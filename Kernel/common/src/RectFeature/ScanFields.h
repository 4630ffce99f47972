#ifndef KERNEL_COMMON_SRC_RECTFEATURE_SCANFIELDS_H_
#define KERNEL_COMMON_SRC_RECTFEATURE_SCANFIELDS_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/RectFeature/Feature.h"
#include "Kernel/common/src/RectFeature/ScanParam.h"

// What a stored scan feature carries for the scans: reference points and
// their ids, the patch size and the preferred scan parameters, with the
// operations that return them. The inherited typed assignments forward to
// the converting one.
template <class Self, uint32 IdA>
class erf_ScanFieldsT : public ebs_Stored<Self, IdA, erf_ScanFeature> {
 public:
  typedef ebs_Stored<Self, IdA, erf_ScanFeature> Stored;

  ege_Cluster2D refClusterE;
  ebs_IntArr refIdArrE;
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  erf_ScanParam preferredScanParamE;

  erf_ScanFieldsT() {}
  ~erf_ScanFieldsT() override {}

  using Stored::operator=;
  erf_Feature& operator=(const erf_Feature& featureA) override {
    this->operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  erf_ScanFeature& operator=(const erf_ScanFeature& featureA) override {
    this->operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }

  const ege_Cluster2D& refCluster() const override { return refClusterE; }
  const ebs_IntArr& refIdArr() const override { return refIdArrE; }
  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  const erf_ScanParam& preferredScanParam() const override {
    return preferredScanParamE;
  }

 protected:
  void assignScanFields(const erf_ScanFieldsT& otherA) {
    refClusterE = otherA.refClusterE;
    refIdArrE = otherA.refIdArrE;
    patchWidthE = otherA.patchWidthE;
    patchHeightE = otherA.patchHeightE;
    preferredScanParamE = otherA.preferredScanParamE;
  }
  // Empties the points and ids and the patch size; the scan parameters
  // stay.
  void freeScanFields() {
    refClusterE.free();
    refIdArrE.size(0, false);
    patchWidthE = patchHeightE = 0;
  }
};

#endif  // KERNEL_COMMON_SRC_RECTFEATURE_SCANFIELDS_H_
