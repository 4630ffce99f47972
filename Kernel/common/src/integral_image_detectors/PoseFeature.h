#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_POSEFEATURE_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_POSEFEATURE_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"
#include "Kernel/common/src/integral_image_detectors/Feature.h"
#include "Kernel/common/src/integral_image_detectors/SatScanner.h"

// The feature of one pose channel: n pyramid SAT features trained at the
// rolls i 90/n. A scan over a roll interval scans the features covering it
// (trained ones shared, others turned copies by quarter turns), merges
// overlapping detections of the same pan and tilt, and refines each
// detection's roll with an optional roll estimator. It also carries the
// channel's reference graph and node ids (the detector's scale range), its
// hit limit, whether the detector adds a mirrored copy, and a factor on the
// channel's minimum scale.
//
// Stored form: bare version 1.02, "pyramid feature list = ", "roll
// estimator ref = ", "ref id 1 = ", "ref id 2 = ", "ref graph = ", "hit
// limit = ", "mirror X flag = ", "ref distance scale factor = " (the last
// two not before 1.02, keeping their values).
class vpf_PoseFeature
    : public ebs_Stored<vpf_PoseFeature, vpf_POSE_FEATURE_ID, vpf_Feature> {
 public:
  static const int32 kVersion = 102;

  ebs_ObjectList pyramidFeatureListE;
  ebs_ObjectRef rollEstimatorRefE;
  int32 refId1E = 0;
  int32 refId2E = 1;
  egp_SpatialGraph refGraphE;
  int32 hitLimitE = 3;
  bool mirrorXFlagE = false;
  float refDistanceScaleFactorE = 1.0f;

  vpf_PoseFeature() {}
  vpf_PoseFeature(const vpf_PoseFeature& featureA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(featureA);
  }
  explicit vpf_PoseFeature(const ebs_Object& objectA) { operator=(objectA); }
  ~vpf_PoseFeature() override {}

  using ebs_Stored::operator=;
  vpf_Feature& operator=(const vpf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  // The stored fields (copies) and the roll interval; the active features
  // are rebuilt at the next init.
  virtual vpf_PoseFeature& operator=(const vpf_PoseFeature& featureA);
  void free() override {}

  // Those of the first pyramid feature.
  int32 patchWidth() const override;
  int32 patchHeight() const override;
  bool supportsRoll() const override { return pyramidFeatureListE.size() > 0; }
  using vpf_Feature::activity;
  float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                 float invDevA) const override;
  // Mirrors every pyramid feature and the reference graph, swaps ref id 1
  // between 0 and 1 when ref id 2 is 45, clears the mirror flag.
  void mirrorX() override;

  // The active features of the present roll interval, once.
  void init() const;
  // Every active feature over the scanner's current scale into hitsA (one
  // best record for all); then overlaps of the same pan and tilt merged and
  // the rolls refined by the estimator.
  void scan(vpf_SatScanner& scannerA, float rollStartA, float rollRangeA,
            float overlapThrA, float varianceFloorA, vde_DetInfoArr& hitsA,
            vde_DetInfo& bestA) const;
  void compactFeatures();
  // The graphs of every pyramid feature appended to the one list.
  void setGraphId(ebs_ObjectList& graphListA);
  const ebs_ObjectArr& activeFeatures() const { return activeE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable float rollStartE = 0.0f;
  mutable float rollRangeE = 0.0f;
  mutable ebs_ObjectArr activeE;
  mutable bool initializedE = false;
};

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_POSEFEATURE_H_
