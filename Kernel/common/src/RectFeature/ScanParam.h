#ifndef KERNEL_COMMON_SRC_RECTFEATURE_SCANPARAM_H_
#define KERNEL_COMMON_SRC_RECTFEATURE_SCANPARAM_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/RectFeature/ClassRegistry.h"

// The parameters of a multi-scale scan, in units of a feature's reference
// distance d (the distance between its first two reference points).
// Stored form 1.00: four labelled floats.
class erf_ScanParam
    : public ebs_Stored<erf_ScanParam, erf_SCAN_PARAM_ID> {
 public:
  // Grid step: refGridBase x scale x d pixels, rounded, at least 1.
  float refGridBaseE = 0.0f;
  // The range of reference distances (image pixels) looked for.
  float minRefDistanceE = 0.0f;
  float maxRefDistanceE = 0.0f;
  // Factor between successive scales.
  float scaleStepFactorE = 0.0f;

  erf_ScanParam() {}
  erf_ScanParam(float refGridBaseA, float minRefDistanceA,
                float maxRefDistanceA, float scaleStepFactorA)
      : refGridBaseE(refGridBaseA),
        minRefDistanceE(minRefDistanceA),
        maxRefDistanceE(maxRefDistanceA),
        scaleStepFactorE(scaleStepFactorA) {}
  erf_ScanParam(const erf_ScanParam& paramA) : ert_RefCounter(), ebs_Stored() {
    operator=(paramA);
  }
  explicit erf_ScanParam(const ebs_Object& objectA) { operator=(objectA); }
  ~erf_ScanParam() override {}

  using ebs_Stored::operator=;
  virtual erf_ScanParam& operator=(const erf_ScanParam& paramA);
  // True for any object registered as a scan parameter set.
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(erf_SCAN_PARAM_ID);
  }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_RECTFEATURE_SCANPARAM_H_
