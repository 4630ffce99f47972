#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_CHANNELDETECTOR_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_CHANNELDETECTOR_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/LocalFeature/DetectorCore.h"
#include "Kernel/common/src/LocalFeature/Opinion.h"
#include "Kernel/common/src/LocalFeature/PatchSize.h"
#include "Kernel/common/src/LocalFeature/ScanImages.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"
#include "Kernel/common/src/detector_interfaces/Detector.h"

class vlf_Feature;
class vlf_Specs;

// A face detector over named groups of boosted cascades. Each channel
// instruction (an ebs_StringListObj: a group name, then commands, each
// "reference;" or a vlf_configure command text) turns every cascade of its
// group into one channel, the commands building on each other; channels
// whose roll interval misses the current roll range are dropped. A group of
// several cascades gives pre-scan channels (all but the last) and main
// channels (the last): the pre-scan runs at every step-th position behind a
// variance test and the main channels only around passing positions;
// otherwise the main channels run at every step-th position. Accepted
// windows are clustered; clusters with enough members become detections
// (weighted average of the inliers around the strongest member, optional
// roll refinement, logit confidence, optional pan and tilt angle maps). A
// scan without detections reports its best window with activity -1.
//
// Refused with clear errors: a scale step not above 1, a minimum scale not
// above 0, a reference distance of 0, reference graphs and angle maps of
// other classes. A failed init may be retried.
//
// Stored form 1.03 (reads 1.00 to 1.02 with their gates; 1.01 and older
// halve the outlier center dev); text tables "feature table:" and "channel
// table:" may stand for the two lists.
class vlf_ChannelDetector
    : public ebs_Stored<vlf_ChannelDetector, vlf_CHANNEL_DETECTOR_ID,
                        vde_Detector> {
 public:
  static constexpr int32 kVersion = 103;

  vlf_PatchSize patchSizeE;
  float minDefaultScaleE = 1.0f;
  float maxDefaultScaleE = -1.0f;
  int32 defaultHitLimitE = 1;
  int32 defaultClippedStagesE = 0;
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
  ebs_ObjectList featureListE;
  ebs_ObjectList channelInstructionsE;
  ebs_ObjectRef panMapE;
  ebs_ObjectRef tiltMapE;

  vlf_ChannelDetector() {}
  vlf_ChannelDetector(const vlf_ChannelDetector& detectorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(detectorA);
  }
  explicit vlf_ChannelDetector(const ebs_Object& objectA) { operator=(objectA); }
  ~vlf_ChannelDetector() override {}
  using ebs_Stored::operator=;
  vde_Detector& operator=(const vde_Detector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  // Every stored field and the current range and sensitivity; the roll
  // range of this detector stays.
  virtual vlf_ChannelDetector& operator=(const vlf_ChannelDetector& detectorA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vde_DETECTOR_ID);
  }
  void free() override {}

  int32 patchWidth() const override { return patchSizeE.widthE; }
  int32 patchHeight() const override { return patchSizeE.heightE; }
  // ert_Error unless the ref graph holds an egp_SpatialGraph.
  const egp_SpatialGraph& refGraph() const override;
  using vde_Detector::process;
  int32 process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override;
  bool setRange(float minDistA, float maxDistA) override;
  bool setRollRange(float startA, float rangeA) const override;
  bool setSensitivity(float sensitivityA) const override;
  using vde_Detector::createGraph;
  bool createGraph(const vde_DetInfo& infoA, egp_SpatialGraph& graphA) const override;

  void init() const;
  int32 preEvaluate(const vlf_Patch& patchA, ebs_IntArr* statesA) const;
  int32 mainEvaluate(const vlf_Patch& patchA, const ebs_IntArr& statesA,
                     vde_DetInfoArr* hitsA, vde_DetInfo* bestA) const;
  vde_DetInfo detInfo(const vlf_Patch& patchA, const vlf_Opinion& opinionA,
                      const vlf_Specs& specsA, int32 channelA) const;
  vde_DetInfo weightedAverage(const vde_DetInfoArr& hitsA, const ebs_IntArr& orderA,
                              int32 offsetA, int32 sizeA) const;
  vde_DetInfo refine(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                     const vde_DetInfo& infoA) const;
  vlf_Opinion opinion(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                      const ets_Float3DVec& ulsA, float rollA) const;

  // The current range and sensitivity (negative: the defaults at init).
  float minScale() const { return minScaleE; }
  float maxScale() const { return maxScaleE; }
  int32 hitLimit() const { return hitLimitE; }
  int32 clippedStages() const { return clippedStagesE; }
  const ebs_ObjectArr& preChannels() const { return preChannelsE; }
  const ebs_ObjectArr& mainChannels() const { return mainChannelsE; }
  const vlf_ScanImages& scanImages() const { return scanE; }
  const vde_DetInfoArr& hits() const { return hitsE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  const vlf_Feature& channel(const ebs_ObjectArr& channelsA, int32 iA) const;
  // The angle map a reference holds (null for none); another class throws.
  const class vlf_AngleMap* angleMap(const ebs_ObjectRef& refA) const;

  mutable bool initialisedE = false;
  mutable float minScaleE = -1.0f;
  mutable float maxScaleE = -1.0f;
  mutable int32 hitLimitE = -1;
  mutable int32 clippedStagesE = -1;
  mutable float rollStartE = 0.0f;
  mutable float rollRangeE = 0.0f;
  mutable float invAreaE = 0.0f;
  mutable ebs_ObjectArr preChannelsE;
  mutable ebs_ObjectArr mainChannelsE;
  mutable ebs_IntArr statesE;
  mutable vlf_Opinion opinionE;
  mutable vde_DetInfoArr hitsE;
  mutable vlf_RollRefiner refinerE;
  mutable vlf_ScanImages scanE;
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_CHANNELDETECTOR_H_
