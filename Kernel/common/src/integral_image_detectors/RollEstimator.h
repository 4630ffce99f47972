#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_ROLLESTIMATOR_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_ROLLESTIMATOR_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/integral_image_detectors/ClassRegistry.h"

// Estimates the in-plane rotation of a window. Its n features are trained
// at rolls 0, 90/n, 2 90/n, ... degrees; quarter-turned copies cover the
// circle, so roll index i (0 <= i < 4n) stands for i 90/n degrees, taken
// minus 360 from 180 on (rolls are reported in [-180, 180)). Turned copies
// are evaluated in one scratch feature that is created once and reused.
//
// Stored form: bare version 1.00, "feature arr = ". Reading is all or
// nothing and takes only features.
class vpf_RollEstimator
    : public ebs_Stored<vpf_RollEstimator, vpf_ROLL_ESTIMATOR_ID> {
 public:
  static const int32 kVersion = 100;

  ebs_ObjectArr featureArrE;

  vpf_RollEstimator() {}
  vpf_RollEstimator(const vpf_RollEstimator& estimatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(estimatorA);
  }
  explicit vpf_RollEstimator(const ebs_Object& objectA) { operator=(objectA); }
  ~vpf_RollEstimator() override {}

  using ebs_Stored::operator=;
  // The features (cloned); not the scratch.
  virtual vpf_RollEstimator& operator=(const vpf_RollEstimator& estimatorA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vpf_ROLL_ESTIMATOR_ID);
  }
  void free() override {}

  // The roll in degrees of index indexA.
  float rollDeg(int32 indexA) const;
  // The summed-area activity of roll index indexA at the window whose
  // upper-left table entry is satA; 0 for an index outside [0, 4n) and for
  // an estimator without features.
  float activity(int32 indexA, const uint32* satA, int32 satWidthA,
                 float invDevA) const;
  // The roll of the highest activity among the rolls strictly closer than
  // half the range to the mid roll (circular distance; the first of equal
  // maxima wins); 0 when none is, with the most negative float as activity.
  virtual float angleDeg(const uint32* satA, int32 satWidthA, float invDevA,
                         float rollMidDegA, float rollRangeDegA,
                         float* actA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable ebs_ObjectRef scratchE;
};

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_ROLLESTIMATOR_H_
