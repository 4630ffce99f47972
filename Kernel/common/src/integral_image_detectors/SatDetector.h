#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SATDETECTOR_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SATDETECTOR_H_

#include <string>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"
#include "Kernel/common/src/detector_interfaces/Detector.h"
#include "Kernel/common/src/integral_image_detectors/SatScanner.h"

class vpf_PoseFeature;

// What the SAT detector and the pose-channel pyramid detector share: the
// fifteen stored settings, the scale range in use, the roll interval, the
// channels (the feature, or every member of a feature collection) and the
// scan of a byte image over the scale pyramid of one SAT scanner.
//
// A scan merges overlapping detections, drops those with fewer hits than
// the hit limit, and returns at least one record: when nothing survives,
// the best window seen (its activity made -1 when it was 0 or more). The
// activity a becomes the confidence logit(0.01 a), in (-1, 1); positions
// are in image pixels. A region of area 0 scans the whole image; a region
// wholly outside the image scans nothing (one record at its clamped corner,
// confidence -1).
//
// Every channel must be a vpf_Feature that fits the window, and channel
// indices must lie below the channel count; both are checked. The work
// state (scanner, hit list, training buffers) is changed even by the const
// operations, so a detector serves one caller at a time.
class vpf_SatDetectorCore {
 public:
  int32 patchWidthE = -1;
  int32 patchHeightE = -1;
  float minDefScaleE = 1.0f;
  // Negative: no limit beyond the image size.
  float maxDefScaleE = -1.0f;
  float scaleStepE = 1.07177f;
  // 1 or more: no merging.
  float overlapThrE = 0.25f;
  int32 borderWidthE = 6;
  int32 borderHeightE = 8;
  ebs_ObjectRef refGraphE;
  int32 refId1E = 0;
  int32 refId2E = 1;
  int32 hitLimitE = 1;
  ebs_ObjectRef featureE;
  bool compactFeaturesE = false;
  // The smallest standard deviation of a scored window's grey values.
  float minContrastE = 0.0f;

  // The channels of the last init.
  const ebs_ObjectArr& channels() const { return channelsE; }
  const vpf_SatScanner& scanner() const { return scannerE; }
  float minScaleInUse() const { return minScaleInUseE; }
  float maxScaleInUse() const { return maxScaleInUseE; }
  float rollStart() const { return rollStartE; }
  float rollRange() const { return rollRangeE; }

 protected:
  static const int32 kVersion = 106;

  explicit vpf_SatDetectorCore(const char* classNameA)
      : classNameE(classNameA) {}
  virtual ~vpf_SatDetectorCore() {}

  // resultA + " " + class + "::" + restA.
  std::string sig(const char* resultA, const char* restA) const;
  virtual void init() const = 0;
  // The stored settings and the scales in use.
  void copySettings(const vpf_SatDetectorCore& otherA);
  // The stored size when not -1, else the feature's (element 0 of a
  // collection); 0 for anything else.
  int32 settingsPatchWidth() const;
  int32 settingsPatchHeight() const;
  // Init's common part: the scales in use defaulted and handed to the
  // scanner with the step and the borders; the window size checked and
  // handed over.
  void prepareScanner() const;
  // Compacts the SAT and pose features among the channels; a contrast
  // limit below 1 fails (signatureA).
  void compactChannels(ebs_ObjectArr& channelsA, const char* signatureA) const;
  // Every channel a vpf_Feature no larger than the window.
  void checkChannels(ebs_ObjectArr& channelsA, const char* signatureA) const;
  // The channel's graph, or for channel 0 the stored one.
  const egp_SpatialGraph& channelGraph(int32 indexA) const;
  const egp_SpatialGraph& storedGraph() const;
  bool storeRollRange(float startA, float rangeA) const;
  // setRange: the scales in use from face distances in the stored graph.
  void rangeFromDistances(float minDistA, float maxDistA);
  // setChannelParameter with the pose channel's graph and the factor on
  // the minimum (1 when factorA is false).
  void channelRange(int32 channelA, float minDistA, float maxDistA,
                    bool factorA, const char* signatureA);
  // The pose feature of a channel (null for another feature); an index
  // outside the channels fails (signatureA).
  vpf_PoseFeature* poseChannel(int32 channelA, const char* signatureA) const;
  void channelGraphIds(int32 channelA, ebs_ObjectList& graphListA);
  // Every channel (channelA kAllChannels) or the pose channel channelA over
  // the pyramid; samePoseA merges only overlaps of the same pan and tilt.
  static const int32 kAllChannels = -2147483647 - 1;
  int32 scanChannels(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                     vde_DetInfoArr& outA, int32 channelA, bool samePoseA,
                     const char* signatureA) const;
  int32 trainingData(const eim_ByteImage& imageA, ets_Float3DVecArr& ulsArrA,
                     ebs_FloatArr& actArrA, int32 negStepA) const;
  void releaseTempData() const;
  void writeSettings(esm_OutStream& outA) const;
  // The fields of versionA's layout; afterwards the scales in use are unset.
  void readSettings(esm_InStream& inA, int32 versionA);
  // The stored form of a detector class: the version, then the settings.
  // Reading initialises a copy first, so a configuration init refuses
  // changes nothing.
  template <class Self>
  static esm_OutStream& writeStored(const Self& selfA, esm_OutStream& outA) {
    ebs_version(outA, selfA.pid(), kVersion, true);
    selfA.writeSettings(outA);
    return outA;
  }
  template <class Self>
  static esm_InStream& readStored(Self& selfA, esm_InStream& inA) {
    const int32 version = ebs_version(inA, selfA.pid(), kVersion, true);
    Self read(selfA);
    read.readSettings(inA, version);
    read.init();
    selfA = read;
    selfA.init();
    return inA;
  }

  const char* classNameE;
  mutable bool initialisedE = false;
  mutable float minScaleInUseE = -1.0f;
  mutable float maxScaleInUseE = -1.0f;
  mutable float rollStartE = 0.0f;
  mutable float rollRangeE = 0.0f;
  mutable vpf_SatScanner scannerE;
  mutable ebs_ObjectArr channelsE;
  mutable vde_DetInfoArr hitsE;
  mutable ebs_IntArr trainIndexE;
  mutable ebs_FloatArr trainActE;
};

// A face detector scanning a byte image with a SAT scanner and one or more
// feature channels (SAT features, pose features in the per-channel
// operations, or plain summed-area features swept over every window).
//
// Stored form (version 1.06): "patch width =", "patch height =", "min def
// scale =", "max def scale =", "scale step =", "overlap thr =", "border
// width =", "border height =", "ref graph =", "ref id 1 =", "ref id 2 =",
// "hit limit =", "feature =", "compact features =", "min contrast ="; the
// older layouts down to 1.00 read (their "pre filter" must be false, their
// "pre feature" empty). Reading runs init.
class vpf_SatDetector
    : public ebs_Stored<vpf_SatDetector, vpf_SAT_DETECTOR_ID, vde_Detector>,
      public vpf_SatDetectorCore {
 public:
  vpf_SatDetector() : vpf_SatDetectorCore("vpf_SatDetector") {}
  vpf_SatDetector(const vpf_SatDetector& detectorA)
      : ert_RefCounter(), ebs_Stored(), vpf_SatDetectorCore("vpf_SatDetector") {
    operator=(detectorA);
  }
  explicit vpf_SatDetector(const ebs_Object& objectA)
      : vpf_SatDetectorCore("vpf_SatDetector") {
    operator=(objectA);
  }
  ~vpf_SatDetector() override {}

  using ebs_Stored::operator=;
  vde_Detector& operator=(const vde_Detector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  // The settings (copies) and the scales in use; init runs anew.
  virtual vpf_SatDetector& operator=(const vpf_SatDetector& detectorA);
  void collectivate() override { init(); }
  void free() override {}
  void freeTempData() override { releaseTempData(); }

  int32 patchWidth() const override { return settingsPatchWidth(); }
  int32 patchHeight() const override { return settingsPatchHeight(); }
  // The stored graph; throws when there is none.
  const egp_SpatialGraph& refGraph() const override { return storedGraph(); }
  const egp_SpatialGraph& refGraph(int32 indexA) const override {
    return channelGraph(indexA);
  }
  using vde_Detector::process;
  int32 process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override;
  bool setRange(float minDistA, float maxDistA) override;
  bool setRollRange(float rollStartA, float rollRangeA) const override {
    return storeRollRange(rollStartA, rollRangeA);
  }

  void init() const override;
  int32 pyramidProcess(int32 channelA, const eim_ByteImage& imageA,
                       const ets_IntRect& regionA,
                       vde_DetInfoArr& infoArrA) const;
  int32 getTrainingData(const eim_ByteImage& imageA, ets_Float3DVecArr& ulsArrA,
                        ebs_FloatArr& actArrA, int32 negStepA) const {
    return trainingData(imageA, ulsArrA, actArrA, negStepA);
  }
  void setChannelParameter(int32 channelA, float minDistA, float maxDistA);
  void setGraphId(int32 channelA, ebs_ObjectList& graphListA) {
    channelGraphIds(channelA, graphListA);
  }

  esm_OutStream& writeData(esm_OutStream& outA) const {
    return writeStored(*this, outA);
  }
  esm_InStream& readData(esm_InStream& inA) { return readStored(*this, inA); }
};

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SATDETECTOR_H_
