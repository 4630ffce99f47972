#ifndef KERNEL_COMMON_SRC_RECTFEATURE_SLANTDETECTOR_H_
#define KERNEL_COMMON_SRC_RECTFEATURE_SLANTDETECTOR_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/StringList.h"
#include "Kernel/common/src/RectFeature/Feature.h"
#include "Kernel/common/src/RectFeature/ScanFields.h"

// The slant of a patch from a bank of features, one per angle class: the
// angle of the best-scoring feature, with the margin of the best score over
// the mean as its confidence, mapped back through the mirror code. Its
// registry row names erf_Feature as parent, so registry tests do not see a
// scan feature in it. Stored form 1.00.
class erf_SlantDetector
    : public erf_ScanFieldsT<erf_SlantDetector, erf_SLANT_DETECTOR_ID> {
 public:
  ebs_ObjectArr featureArrE;  // one erf_Feature an angle class
  ebs_FloatArr thrArrE;       // stored and copied only
  ebs_FloatArr angleArrE;     // radians, one a feature
  ebs_StringList tagArrE;     // stored and copied only

  erf_SlantDetector() {}
  erf_SlantDetector(const erf_SlantDetector& detectorA)
      : ert_RefCounter(), erf_ScanFieldsT() {
    operator=(detectorA);
  }
  explicit erf_SlantDetector(const ebs_Object& objectA) { operator=(objectA); }
  ~erf_SlantDetector() override {}

  using erf_ScanFieldsT::operator=;
  virtual erf_SlantDetector& operator=(const erf_SlantDetector& detectorA);

  // Empties the reference points and ids and the patch size; features,
  // thresholds, angles, tags and scan parameters stay.
  void free() override { freeScanFields(); }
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
