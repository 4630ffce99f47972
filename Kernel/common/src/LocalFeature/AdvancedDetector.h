#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_ADVANCEDDETECTOR_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_ADVANCEDDETECTOR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/LocalFeature/ChannelArr.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/LocalFeature/DetectorCore.h"
#include "Kernel/common/src/LocalFeature/PatchSize.h"
#include "Kernel/common/src/LocalFeature/ScanImages.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"
#include "Kernel/common/src/detector_interfaces/Detector.h"

class vlf_Specs;

// A multi-scale, multi-roll face detector over two channel arrays: pre
// channels on a coarse grid behind a variance test (skipping blind
// regions), the associated main channels at every pixel around a passing
// grid point, or, without pre channels, the main channels on the grid.
// Accepted answers are clustered and merged (activity-weighted, outliers
// around the strongest member left out), optionally refined in roll, given
// a logit confidence and corrected by the pan and tilt angle maps; a scan
// without detections reports its best answer with activity -1.
//
// Refused with clear errors: a scale step not above 1, a reference distance
// of 0 or a missing reference node, channel patch sizes other than the
// detector's, sides of 65536 pixels or more. A failed init is retried.
//
// Stored form 1.02 (labels padded to 30 columns); 1.01 has one
// "sensitivity =" line (the external part); "local detector" from 1.01.
class vlf_AdvancedDetector
    : public ebs_Stored<vlf_AdvancedDetector, vlf_ADVANCED_DETECTOR_ID, vde_Detector>,
      public vlf_OpinionSink {
 public:
  static constexpr int32 kVersion = 102;

  vlf_PatchSize patchSizeE;
  float minDistanceE = 15.0f;
  float maxDistanceE = 1e20f;
  // Set by the (const) roll-range setter too.
  mutable float minRollE = -45.0f;
  mutable float maxRollE = 45.0f;
  int32 internalSensitivityE = 0;
  mutable int32 externalSensitivityE = -1;
  float minVarianceE = 0.0f;
  float scaleStepE = 0.0f;
  int32 borderWidthE = 0;
  int32 borderHeightE = 0;
  float borderSofteningE = 0.0f;
  bool useBorderInEffMaxScaleE = false;
  int32 sectionHeightE = 0;
  float overlapThrE = 0.0f;
  float outlierRollDevE = 0.0f;
  float outlierLogScaleDevE = 0.0f;
  float outlierCenterDevE = 0.0f;
  bool rollRefinementE = true;
  ebs_ObjectRef refGraphE;
  int32 refId1E = 0;
  int32 refId2E = 0;
  vlf_ChannelArr preChannelsE;
  vlf_ChannelArr mainChannelsE;
  ebs_ObjectRef panMapE;
  ebs_ObjectRef tiltMapE;
  ebs_ObjectRef localDetectorE;

  vlf_AdvancedDetector() {}
  vlf_AdvancedDetector(const vlf_AdvancedDetector& detectorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(detectorA);
  }
  explicit vlf_AdvancedDetector(const ebs_Object& objectA) { operator=(objectA); }
  ~vlf_AdvancedDetector() override {}
  using ebs_Stored::operator=;
  vde_Detector& operator=(const vde_Detector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  virtual vlf_AdvancedDetector& operator=(const vlf_AdvancedDetector& detectorA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vde_DETECTOR_ID);
  }
  void free() override {}

  int32 patchWidth() const override { return patchSizeE.widthE; }
  int32 patchHeight() const override { return patchSizeE.heightE; }
  const egp_SpatialGraph& refGraph() const override;
  using vde_Detector::process;
  int32 process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override;
  bool setRange(float minDistA, float maxDistA) override;
  bool setRollRange(float startA, float spanA) const override;
  bool setSensitivity(float sensitivityA) const override;
  bool addBlindRegion(const ets_IntRect& rectA) const override;
  bool clearBlindRegions() const override;
  using vde_Detector::createGraph;
  bool createGraph(const vde_DetInfo& infoA, egp_SpatialGraph& graphA) const override;
  bool createGraph(const vde_DetInfo& infoA, const eim_Image& imageA,
                   egp_SpatialGraph& graphA, float* confidenceA) const override;

  void init() const;
  // One cascade answer for a window (called by the channel arrays).
  void feed(const vlf_Patch& patchA, const vlf_Opinion& opinionA, const vlf_Specs& specsA,
            int32 channelA) const override;
  vde_DetInfo weightedAverage(const vde_DetInfoArr& hitsA, const ebs_IntArr& orderA,
                              int32 offsetA, int32 sizeA) const;
  vde_DetInfo refine(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                     const vde_DetInfo& infoA) const;
  vlf_Opinion opinion(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                      const ets_Float3DVec& ulsA, float rollA) const;

  float minScale() const { return minScaleE; }
  float maxScale() const { return maxScaleE; }
  int32 minClusterSize() const { return minClusterSizeE; }
  int32 clippedStages() const { return clippedStagesE; }
  const vlf_ScanImages& scanImages() const { return scanE; }
  const vde_DetInfoArr& hits() const { return hitsE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable bool initialisedE = false;
  mutable float minScaleE = -1.0f;
  mutable float maxScaleE = -1.0f;
  mutable int32 minClusterSizeE = -1;
  mutable int32 clippedStagesE = 0;
  mutable vde_DetInfoArr hitsE;
  mutable vde_DetInfo bestE;
  mutable vlf_RollRefiner refinerE;
  mutable vlf_ScanImages scanE;
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_ADVANCEDDETECTOR_H_
