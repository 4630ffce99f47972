#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_PRECISIONDETECTOR_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_PRECISIONDETECTOR_H_

#include <vector>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/ColorDetector/ChannelArr.h"
#include "Kernel/common/src/ColorDetector/ClassRegistry.h"
#include "Kernel/common/src/ColorDetector/Feature.h"
#include "Kernel/common/src/ColorDetector/Image3C.h"
#include "Kernel/common/src/ColorDetector/PatchSize.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/detector_interfaces/Detector.h"

// Finds faces in a luminance-and-chroma image (chroma at full resolution)
// with boosted cascades on integral colour patches. The image is scanned at
// scales from min scale (up by scale step) to the largest that fits, cut
// into overlapping tiles of split size x scale input pixels and halved
// whenever the scale passes the next power of two above the downscale
// exponent. A pre channel proposes positions on a grid of the first
// cascade's stride; around each proposal the main cascades whose pose
// agrees run on every pixel of the neighbourhood. Accepted windows are
// clustered by overlap and merged by an act-weighted average that drops
// outliers in roll, scale and centre. A detection's scale is the size of
// one patch pixel in input pixels; its act lies in (-1, 1). When nothing is
// found the caller gets one record of act -1.
//
// The range and pose setters of the detector interface are const there, so
// the roll range, the external sensitivity and max objects are mutable;
// every setter that changes a value makes the next process run init again.
//
// Stored form (1.01, 1.00 read without the last two fields): one line per
// model field, labels padded to 30 columns ("patch size =" ...
// "detections per object ="). Reading refuses a ref graph that is not a
// spatial graph and angle maps that are not vcf_AngleMaps.
class vcf_PrecisionDetector
    : public ebs_Stored<vcf_PrecisionDetector, vcf_PRECISION_DETECTOR_ID,
                        vde_Detector>,
      public vcf_FeedReceiver {
 public:
  static constexpr int32 kVersion = 101;

  // ---- Model
  vcf_PatchSize patchSizeE;
  float minDistanceE = 15;
  float maxDistanceE = 1e20f;
  mutable float minRollE = -45;
  mutable float maxRollE = 45;
  int32 internalSensitivityE = 0;
  mutable int32 externalSensitivityE = 0;
  float minVarianceE = 0;
  float scaleStepE = 0;
  int32 borderWidthE = 0;
  int32 borderHeightE = 0;
  int32 splitSizeE = 65000;
  int32 downscaleExpE = 0;
  float borderSofteningE = 0;
  float overlapThrE = 0;
  float outlierRollDevE = 0;
  float outlierLogScaleDevE = 0;
  float outlierCenterDevE = 0;
  ebs_ObjectRef refGraphE;
  float refDistanceE = 0;
  vcf_ChannelArr preChannelsE;
  vcf_ChannelArr mainChannelsE;
  ebs_ObjectRef panMapE;
  ebs_ObjectRef tiltMapE;
  mutable float maxObjectsE = -1;
  float detectionsPerObjectE = 210;

  vcf_PrecisionDetector() {}
  vcf_PrecisionDetector(const vcf_PrecisionDetector& detectorA)
      : ert_RefCounter(), ebs_Stored(), vcf_FeedReceiver() {
    operator=(detectorA);
  }
  explicit vcf_PrecisionDetector(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vcf_PrecisionDetector() override {}

  // The model (the channels' feature lists only); the detector initialises
  // again on its next process. Work state and blind regions stay.
  virtual vcf_PrecisionDetector& operator=(
      const vcf_PrecisionDetector& detectorA);
  using ebs_Stored::operator=;
  vde_Detector& operator=(const vde_Detector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vcf_PRECISION_DETECTOR_ID);
  }

  // ---- vde_Detector
  int32 patchWidth() const override { return patchSizeE.widthE; }
  int32 patchHeight() const override { return patchSizeE.heightE; }
  // Throws when the reference is empty.
  const egp_SpatialGraph& refGraph() const override;
  using vde_Detector::refGraph;
  using vde_Detector::process;
  int32 process(const eim_Image& imageA, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override;
  // Min and max object size (ref distance in input pixels); changes only
  // what moves by more than 0.1.
  bool setRange(float minA, float maxA) override;
  // Roll interval [startA, startA + rangeA].
  bool setRollRange(float startA, float rangeA) const override;
  bool setSensitivity(float valueA) const override;
  bool setMaxObjects(float valueA) const override;
  bool addBlindRegion(const ets_IntRect& rectA) const override;
  bool clearBlindRegions() const override;
  // The reference graph turned by the detection's pose about the patch
  // centre, scaled and moved onto the detection; its principal matrix the
  // pose. Throws without a reference graph.
  bool createGraph(const vde_DetInfo& infoA,
                   egp_SpatialGraph& graphA) const override;
  using vde_Detector::createGraph;

  // ---- Own operations
  // Derives the work settings (scales, cluster size, roll interval, active
  // cascades); marked done only when it succeeded.
  void init() const;
  // One evaluation's outcome: accepted windows are collected, the best one
  // is noted.
  void feed(const vcf_Patch& patchA, const vcf_Opinion& opinionA,
            const vcf_Specs& specsA, int32 indexA) const override;
  // Tile (xA, yA) of a columnsA x rowsA split of rectA, grown by half a
  // patch at the current scale on every inner side.
  ets_IntRect workRegion(const ets_IntRect& rectA, int32 xA, int32 yA,
                         int32 columnsA, int32 rowsA) const;
  // rectA of imageA at half size into resultA (which may be imageA).
  static void downscale(const eim_SegmLCByteImage& imageA,
                        const ets_IntRect& rectA,
                        eim_SegmLCByteImage& resultA);
  // Merges the windows indexArrA[offsetA .. offsetA + sizeA - 1] of
  // infoArrA.
  vde_DetInfo weightedAverage(const vde_DetInfoArr& infoArrA,
                              const ebs_IntArr& indexArrA, int32 offsetA,
                              int32 sizeA) const;
  // The blind regions meeting tileA, as ranges of patch positions in tile
  // pixels.
  void createBlindRegionArr(const ets_IntRect& tileA) const;
  // True when a tile blind rectangle covers row yA; its x ranges are kept
  // for blindPosition.
  bool createBlindRow(int32 yA) const;
  bool blindPosition(int32 xA) const;
  // Patch positions of the current tile.
  int32 positions() const;

  // ---- Work state, for inspection
  bool initialised() const { return initialisedE; }
  float minScale() const { return minScaleE; }
  float maxScale() const { return maxScaleE; }
  int32 minClusterSize() const { return minClusterSizeE; }
  float scale() const { return scaleE; }
  const vde_DetInfoArr& collected() const { return collectedE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  void scanTile(int32 strideA, int32 halfA) const;

  mutable bool initialisedE = false;
  mutable float minScaleE = -1;
  mutable float maxScaleE = -1;
  mutable int32 minClusterSizeE = -1;
  mutable vcf_Image3C tileImageE;
  mutable ebs_IntArr rowBufferE;
  mutable eim_IntImage linE;
  mutable eim_IntImage sqrE;
  mutable float scaleE = 0;
  mutable ets_Float3DVec tileOriginE = ets_Float3DVec(0, 0, 0);
  mutable int32 tileWidthE = 0;
  mutable int32 tileHeightE = 0;
  mutable float rollStartE = 0;
  mutable float rollSpanE = 0;
  mutable vde_DetInfoArr collectedE;
  mutable vde_DetInfo bestE;
  mutable eim_SegmLCByteImage downscaledE;
  mutable int32 levelE = 0;
  mutable std::vector<ets_IntRect> blindRegionsE;
  mutable std::vector<ets_IntRect> tileBlindE;
  mutable std::vector<int32> rowIntervalsE;
};

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_PRECISIONDETECTOR_H_
