#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_QUALITYFILTER_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_QUALITYFILTER_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/FaceRecognition/FaceAlignment.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Judges how usable a face image is: the grey-value range and histogram
// inside the landmark polygon, the 3x3 contrast around the feature nodes of
// the face warped into the work image (by the rigid-with-mirror fit onto
// the scaled reference graph), the share of the spectrum of the zero-mean
// face in the ring between the middle and the high band radius, and
// over-exposure. quality = band ratio x 100 / feature variance. The carrier
// passes unchanged; the results stay in the module's result fields until
// the next run. The band map is built on the first run after construction
// or reset. Degenerate measures (no feature node, a flat face) follow
// floating-point rules.
//
// Stored form: the module part, short version header 1.00, then the
// parameters with their tab-padded labels.
class vfr_QualityFilter
    : public ebs_Stored<vfr_QualityFilter, vfr_QUALITY_FILTER_ID, epi_Module> {
 public:
  // Parameters (stored).
  ebs_ObjectRef refGraphE;  // egp_SpatialGraph in work-image pixels
  float scaleFactorE = 1.3f;
  int32 workWidthE = 128;
  int32 lowFrequencyBandE = 0;
  int32 middleFrequencyBandE = 20;
  int32 highFrequencyBandE = 60;
  int32 saturationRangeE = 10;
  ebs_IntArr featureNodeOnOffE;  // one entry per reference node; 1 selects
  int32 saturationIntensityThresholdE = 200;
  int32 saturationAreaThresholdE = 20;
  bool outputFurtherInfoE = false;

  // Results of the last run (not stored, not copied).
  mutable bool initializedE = false;
  mutable float bandRatioE = 0.0f;
  mutable int32 rangeBitsE = 0;
  mutable float featureMeanE = 0.0f;
  mutable float featureVarianceE = 0.0f;
  mutable int32 faceMinE = 0;
  mutable int32 faceMaxE = 0;
  mutable int32 saturatedPixelCountE = 0;
  mutable bool saturatedE = false;
  mutable float qualityE = 0.0f;
  mutable int32 histogramBitsE = 0;
  mutable eim_ByteImage bandMapE;
  mutable egp_SpatialGraph infoGraphE;
  mutable eim_ByteImage saturationMaskE;
  mutable ebs_IntArr nodeFlagsE;
  mutable ebs_IntArr histogramE;

  vfr_QualityFilter() {}
  vfr_QualityFilter(const vfr_QualityFilter& filterA);
  explicit vfr_QualityFilter(const ebs_Object& objectA);
  ~vfr_QualityFilter() override {}

  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  // The module part and every parameter (the reference graph cloned).
  virtual vfr_QualityFilter& operator=(const vfr_QualityFilter& filterA);
  void collectivate() override;

  // A run without a reference graph, with a feature-node array of another
  // count than the reference's nodes, or with fewer landmarks than
  // reference nodes throws ert_Error before any result changes.
  void inProcess() const override;
  // The next run builds the band map anew.
  void reset() const override { initializedE = false; }
  // Builds the band map once.
  void init() const;
  // The face of the last run, warped to work width x work width.
  const eim_ByteImage& workImage() const { return alignE.imageE; }
  // Band 0 where low < r < middle, 1 where middle < r < high, else 2, with
  // r the distance from (W/2, W/2).
  void frequencyMapSetUp() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable vfr_FaceAlignment alignE;
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_QUALITYFILTER_H_
