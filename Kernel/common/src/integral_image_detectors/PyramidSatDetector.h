#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_PYRAMIDSATDETECTOR_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_PYRAMIDSATDETECTOR_H_

#include "Kernel/common/src/integral_image_detectors/SatDetector.h"

// The pose-channel (multi-pose) face detector: one channel per feature of
// its feature collection, plus a mirrored copy, appended last, of every
// pose feature that asks for one. Driven channel by channel: the scale
// range of a pose channel follows from face distances between the nodes
// of the channel's reference graph (setChannelParameter), and
// pyramidProcess scans that channel, merging overlaps of the same pan and
// tilt only. process scans every channel at once.
//
// The channels are set up once (at the first init, which reading runs) and
// kept until the next read or assignment.
//
// Stored form (version 1.06): the fifteen settings of the SAT detector;
// the same older layouts.
class vpf_PyramidSatDetector
    : public ebs_Stored<vpf_PyramidSatDetector, vpf_PYRAMID_SAT_DETECTOR_ID>,
      public vpf_SatDetectorCore {
 public:
  vpf_PyramidSatDetector() : vpf_SatDetectorCore("vpf_PyramidSatDetector") {}
  vpf_PyramidSatDetector(const vpf_PyramidSatDetector& detectorA)
      : ert_RefCounter(), ebs_Stored(),
        vpf_SatDetectorCore("vpf_PyramidSatDetector") {
    operator=(detectorA);
  }
  explicit vpf_PyramidSatDetector(const ebs_Object& objectA)
      : vpf_SatDetectorCore("vpf_PyramidSatDetector") {
    operator=(objectA);
  }
  ~vpf_PyramidSatDetector() override {}

  // Either detector class; anything else throws.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The settings (copies) and the scales in use; channels are set up anew.
  virtual vpf_PyramidSatDetector& operator=(const vpf_PyramidSatDetector& detectorA);
  // A SAT detector's settings, with its effective window size and its
  // reference graph (none when it has none).
  virtual vpf_PyramidSatDetector& operator=(const vpf_SatDetector& detectorA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vpf_PYRAMID_SAT_DETECTOR_ID);
  }
  void collectivate() override { init(); }
  void free() override {}
  void freeTempData() override { releaseTempData(); }

  virtual int32 patchWidth() const { return settingsPatchWidth(); }
  virtual int32 patchHeight() const { return settingsPatchHeight(); }
  // The stored graph; throws when there is none.
  virtual const egp_SpatialGraph& refGraph() const { return storedGraph(); }
  virtual const egp_SpatialGraph& refGraph(int32 indexA) const {
    return channelGraph(indexA);
  }
  virtual bool setRollRange(float rollStartA, float rollRangeA) const {
    return storeRollRange(rollStartA, rollRangeA);
  }
  virtual int32 process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                        vde_DetInfoArr& infoArrA) const;
  virtual bool setRange(float minDistA, float maxDistA) {
    rangeFromDistances(minDistA, maxDistA);
    return true;
  }

  void init() const override;
  // ---- What the multi-pose face finder drives, channel by channel
  // The channels, once while there are none.
  virtual void setupFeature() const;
  // The channels of the last set-up.
  virtual int32 channelCount() const { return channels().size(); }
  virtual int32 pyramidProcess(int32 channelA, const eim_ByteImage& imageA,
                               const ets_IntRect& regionA,
                               vde_DetInfoArr& infoArrA) const;
  int32 getTrainingData(const eim_ByteImage& imageA, ets_Float3DVecArr& ulsArrA,
                        ebs_FloatArr& actArrA, int32 negStepA) const {
    return trainingData(imageA, ulsArrA, actArrA, negStepA);
  }
  // The scale range of a pose channel (its factor on the minimum) and its
  // hit limit; other channels change nothing.
  virtual void setChannelParameter(int32 channelA, float minDistA,
                                   float maxDistA);
  virtual void setGraphId(int32 channelA, ebs_ObjectList& graphListA) {
    channelGraphIds(channelA, graphListA);
  }

  esm_OutStream& writeData(esm_OutStream& outA) const {
    return writeStored(*this, outA);
  }
  esm_InStream& readData(esm_InStream& inA) { return readStored(*this, inA); }
};

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_PYRAMIDSATDETECTOR_H_
