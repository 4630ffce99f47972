#ifndef KERNEL_COMMON_SRC_GENDERCLASSIFIER_LOGLOSSGABORFEATURE_H_
#define KERNEL_COMMON_SRC_GENDERCLASSIFIER_LOGLOSSGABORFEATURE_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/GaborCue/APhHomCueArr.h"
#include "Kernel/common/src/GaborCue/APhSpcCueImg.h"
#include "Kernel/common/src/GaborCue/GaborParam.h"
#include "Kernel/common/src/GenderClassifier/ClassRegistry.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"

// A weighted sum of Gabor magnitudes and products of two magnitudes at
// trained points of the face normalised into a work image, times the score
// adjust factor (no logistic map). Magnitude k is coefficient k mod
// (levels x orientations) of the jet at location k / (levels x
// orientations). init() checks the sizes and indices; reading runs it, so
// an inconsistent stream fails while read. One object serves one caller at
// a time.
//
// Stored form 1.00 (long version line; the bare one reads too): thirteen
// labelled fields from "feature dimension" to "score adjust factor".
class vgc_LogLossGaborFeature
    : public ebs_Stored<vgc_LogLossGaborFeature, vgc_LOG_LOSS_GABOR_FEATURE_ID> {
 public:
  static const int32 kVersion = 100;

  int32 featureDimensionE = 0;
  ets_Int2DVecArr featureIndicesE;
  ebs_FloatArr featureWeightsE;
  ege_Cluster2D gaborLocationsE;
  egp_SpatialGraph refGraphE;
  int32 levelsE = 8;
  int32 orientationsE = 8;
  float maximumE = 1.4f;
  float factorE = 0.8333f;
  float sigmaE = 4.63f;
  float precisionE = 6.0f;
  int32 workSizeE = 128;
  float scoreAdjustFactorE = 0.1f;

  vgc_LogLossGaborFeature() {}
  vgc_LogLossGaborFeature(const vgc_LogLossGaborFeature& featureA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(featureA);
  }
  explicit vgc_LogLossGaborFeature(const ebs_Object& objectA) { operator=(objectA); }
  ~vgc_LogLossGaborFeature() override {}
  using ebs_Stored::operator=;
  virtual vgc_LogLossGaborFeature& operator=(const vgc_LogLossGaborFeature& featureA);
  void free() override {}

  void init() const;
  float calculateGenderScore(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA) const;
  // The score of the given magnitudes (featureDimensionE of them).
  float score(const float* magnitudesA) const;
  // The magnitudes of the last score.
  const ebs_FloatArr& magnitudes() const { return magnitudesE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable bool initializedE = false;
  mutable eim_ByteImage workE;
  mutable egc_GaborParam paramE;
  mutable egc_APhSpcCueImg cueImageE;
  mutable egc_APhHomCueArr jetsE;
  mutable ebs_FloatArr magnitudesE;
};

#endif  // KERNEL_COMMON_SRC_GENDERCLASSIFIER_LOGLOSSGABORFEATURE_H_
