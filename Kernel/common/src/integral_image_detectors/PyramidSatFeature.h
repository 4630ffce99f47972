#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_PYRAMIDSATFEATURE_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_PYRAMIDSATFEATURE_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"
#include "Kernel/common/src/integral_image_detectors/SatFeature.h"

// The scanning unit of one pose channel: main features, one per pose
// (tilt, pan, roll in degrees) with a landmark graph and an activity
// weight each, searched over one scale of a SAT scanner, optionally only in
// the cells of a coarse pre scan. A channel turned by quarter turns
// (rotate) reports its roll. The feature arrays share the stored features.
//
// Stored form: bare version 1.02, "pre scan stride =   ",
// "pre scan activity = ", "pre feature ref =   ", "main feature ref =  ",
// "main pose list =    ", "main graph list =   ", "main weight arr =   "
// (not before 1.02; init then sets every weight to 1).
class vpf_PyramidSatFeature
    : public ebs_Stored<vpf_PyramidSatFeature, vpf_PYRAMID_SAT_FEATURE_ID,
                        vpf_Feature> {
 public:
  static const int32 kVersion = 102;

  int32 preScanStrideE = 1;
  float preScanActivityE = 0.0f;
  ebs_ObjectRef preFeatureRefE;
  ebs_ObjectRef mainFeatureRefE;
  ets_Float3DVecArr mainPoseListE;
  ebs_ObjectList mainGraphListE;
  // Sized by init (to 1s) when it does not hold one weight per feature.
  mutable ebs_FloatArr mainWeightArrE;

  vpf_PyramidSatFeature() {}
  vpf_PyramidSatFeature(const vpf_PyramidSatFeature& featureA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(featureA);
  }
  explicit vpf_PyramidSatFeature(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vpf_PyramidSatFeature() override {}

  using ebs_Stored::operator=;
  vpf_Feature& operator=(const vpf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  // Stored fields, roll, graph ids and feature arrays; init runs again.
  virtual vpf_PyramidSatFeature& operator=(
      const vpf_PyramidSatFeature& featureA);

  int32 patchWidth() const override;
  int32 patchHeight() const override;
  bool supportsRoll() const override;
  using vpf_Feature::activity;
  float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                 float invDevA) const override;
  // Mirrored left to right; each feature then turned back to its pose's
  // roll, pans negated, graphs mirrored. A failure leaves the flag cleared,
  // so the next init rebuilds.
  void mirrorX() override;

  // Builds the feature arrays once: one main feature per pose and graph.
  void init() const;
  // Appends a record per scored window (act = weight activity, hit 1) and
  // keeps the strongest in bestA, compared by raw activity.
  void scan(const vpf_SatScanner& scannerA, float varianceFloorA,
            vde_DetInfoArr& hitsA, vde_DetInfo& bestA) const;
  // Turns the feature arrays by quarter turns (right positive); rollA in
  // degrees goes into the records.
  void rotate(int32 turnsA, float rollA);
  // Appends the main graphs to graphListA and keeps their indices.
  void setGraphId(ebs_ObjectList& graphListA);
  void convertToCompactRectFeature();
  float roll() const { return rollE; }
  const ebs_IntArr& graphIds() const { return graphIdArrE; }
  const ebs_ObjectArr& mainArr() const { return mainArrE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable ebs_ObjectArr preArrE;
  mutable ebs_ObjectArr mainArrE;
  float rollE = 0.0f;
  ebs_IntArr graphIdArrE;
  mutable bool initializedE = false;
};

void vpf_PyramidSatFeature_readFeature(esm_InStream& inA, ebs_ObjectRef& refA);

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_PYRAMIDSATFEATURE_H_
