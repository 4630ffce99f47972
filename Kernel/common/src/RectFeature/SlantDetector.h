#ifndef KERNEL_COMMON_SRC_RECTFEATURE_SLANTDETECTOR_H_
#define KERNEL_COMMON_SRC_RECTFEATURE_SLANTDETECTOR_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/StringList.h"
#include "Kernel/common/src/RectFeature/Feature.h"
#include "Kernel/common/src/RectFeature/ScanParam.h"

// The slant of a patch from a bank of features, one per angle class: the
// angle of the best-scoring feature, with the margin of the best score over
// the mean as its confidence, mapped back through the mirror code. Its
// registry row names erf_Feature as parent, so registry tests do not see a
// scan feature in it. Stored form 1.00.
class erf_SlantDetector
    : public ebs_Stored<erf_SlantDetector, erf_SLANT_DETECTOR_ID,
                        erf_ScanFeature> {
 public:
  ebs_ObjectArr featureArrE;  // one erf_Feature an angle class
  ebs_FloatArr thrArrE;       // stored and copied only
  ebs_FloatArr angleArrE;     // radians, one a feature
  ebs_StringList tagArrE;     // stored and copied only
  ege_Cluster2D refClusterE;
  ebs_IntArr refIdArrE;
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  erf_ScanParam preferredScanParamE;

  erf_SlantDetector() {}
  erf_SlantDetector(const erf_SlantDetector& detectorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(detectorA);
  }
  explicit erf_SlantDetector(const ebs_Object& objectA) { operator=(objectA); }
  ~erf_SlantDetector() override {}

  using ebs_Stored::operator=;
  erf_Feature& operator=(const erf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  erf_ScanFeature& operator=(const erf_ScanFeature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  virtual erf_SlantDetector& operator=(const erf_SlantDetector& detectorA);

  // Empties the reference points and ids and the patch size; features,
  // thresholds, angles, tags and scan parameters stay.
  void free() override;
  const ege_Cluster2D& refCluster() const override { return refClusterE; }
  const ebs_IntArr& refIdArr() const override { return refIdArrE; }
  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  const erf_ScanParam& preferredScanParam() const override {
    return preferredScanParamE;
  }
  // Not offered: both throw ert_Error (as the inherited mirror-code form).
  using erf_ScanFeature::activity;
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA,
                 float scaleA) const override;
  float activity(const eim_IntImage& patchA, float scaleA) const override;

  // The slant of the patch at (xA, yA) (which must end strictly inside the
  // image, else angle 0 and confidence 0), mapped by the mirror code; a
  // detector without features gives the mapped 0 with confidence 0, one
  // with fewer angles than features throws ert_Error.
  float slantAngle(const eim_IntImage& imageA, int32 xA, int32 yA,
                   float scaleA, uint32 mirrorA, float* confidenceA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_RECTFEATURE_SLANTDETECTOR_H_
