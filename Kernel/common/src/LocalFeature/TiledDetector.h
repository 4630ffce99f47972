#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_TILEDDETECTOR_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_TILEDDETECTOR_H_

#include <vector>

#include "Kernel/common/src/Basic/BoolArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/LocalFeature/HitLogger.h"
#include "Kernel/common/src/LocalFeature/PatchSize.h"
#include "Kernel/common/src/LocalFeature/Tracer.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/detector_interfaces/Detector.h"

// A face detector that delegates candidate evaluation to tracers. It scans
// a pyramid of reduced copies of the image (scales per octave levels per
// halving, one arbitrary resampling per residue class, then halvings) in up
// to four quarter-turn orientations; a scan tracer evaluates the corners of
// a tile grid on every level, accepted corners become hits of a per-level
// logger, each of its clusters is refined by a local tracer and becomes a
// hit of a global logger, and every global cluster becomes one detection
// (pose from the averaged rotation rows, confidence c / (c + 1) from the
// cluster weight and the sensitivity). Without any detection one record
// remains, at the best candidate seen, with confidence -1.
//
// Stored form: version 1.03, a keyed block of the nineteen fields (labels
// padded to 25 columns, "tiled method = " last); binary streams hold patch
// width and height from 1.01, shared data from 1.02 and the tiled method
// from 1.03. The shared data reaches the tracers after every read and
// assignment.
class vlf_TiledDetector
    : public ebs_Stored<vlf_TiledDetector, vlf_TILED_DETECTOR_ID, vde_Detector> {
 public:
  static const int32 kVersion = 103;

  float minDistanceE = 10.0f;
  float maxDistanceE = -1.0f;
  mutable ebs_BoolArr quadrantsE;  // fewer than 4: upright only (fixed up on use)
  int32 scalesPerOctaveE = 2;
  vlf_PatchSize tileSizeE;
  vlf_PatchSize minImageSizeE{-1, -1};
  ebs_ObjectRef scanTracerE;
  ebs_ObjectRef localTracerE;
  mutable float sensitivityE = 0.0f;
  vlf_HitLogger localLoggerE;
  vlf_HitLogger globalLoggerE;
  float log2ScaleToDistanceE = 10.0f;
  float stageBaseE = 2.0f;
  int32 minStageE = -1;
  ebs_ObjectRef sensSclOpE;  // ets_ScalarOperator: sensitivity to offset
  int32 patchWidthE = 28;
  int32 patchHeightE = 28;
  ebs_ObjectRef sharedDataE;
  int32 tiledMethodE = 1;

  vlf_TiledDetector() {}
  vlf_TiledDetector(const vlf_TiledDetector& detectorA);
  explicit vlf_TiledDetector(const ebs_Object& objectA);
  ~vlf_TiledDetector() override {}

  using ebs_Stored::operator=;
  vde_Detector& operator=(const vde_Detector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  // Every stored field (objects cloned), not the blind regions; then update.
  virtual vlf_TiledDetector& operator=(const vlf_TiledDetector& detectorA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vde_DETECTOR_ID);
  }
  // Empties the quadrant flags, releases both tracers and the operator,
  // frees both loggers; the shared data and the blind regions stay.
  void free() override;

  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  using vde_Detector::process;
  // Detects faces in the region of the image (an empty or outside region:
  // the whole image); out gets at least one record.
  int32 process(const eim_Image& imageA, const ets_IntRect& regionA,
                vde_DetInfoArr& outA) const override;
  bool setScaleRange(float minDistanceA, float maxDistanceA) override;
  bool setRollRange(float rollStartA, float rollSpanA) const override;
  bool setSensitivity(float sensitivityA) const override;
  bool addBlindRegion(const ets_IntRect& rectA) const override;
  bool clearBlindRegions() const override;
  using vde_Detector::createGraph;
  // The scan tracer's reference graph turned and scaled onto the record.
  bool createGraph(const vde_DetInfo& detectionA,
                   egp_SpatialGraph& graphA) const override;
  float convertConfidence(float confidenceA, float fromSensitivityA,
                          float toSensitivityA) const override;
  void registerShared(const ebs_Object& objectA) override;
  void clearShared(const ebs_Object& objectA) override;
  void update();

  // Squared deviation of two global hits: position difference in units of
  // the geometric mean scale, log2 scale difference times element 9.
  static float globalDev(const vlf_Hit& hit1A, const vlf_Hit& hit2A);

  // ---- Pyramid, rotations and blind regions
  // dst is src reduced by factorA (bilinear, 16.16 fixed point, no
  // half-pixel offset). A factor below 1/65536 or a side of 32768 or more
  // throws ert_Error.
  static void scale(const eim_ByteImage& srcA, double factorA, eim_ByteImage& dstA);
  // Halved in place by rounded 2 x 2 means; an odd last row or column goes.
  static void downScaleBy2(eim_ByteImage& imageA);
  static void rollR90(const eim_ByteImage& srcA, eim_ByteImage& dstA);
  static void rollL90(const eim_ByteImage& srcA, eim_ByteImage& dstA);
  static void roll180(const eim_ByteImage& srcA, eim_ByteImage& dstA);
  // The source-image position of posA found in a turned (quadrant 0 to 3),
  // reduced image of widthA x heightA.
  static ets_Float2DVec origPos(const ets_Float2DVec& posA, int32 widthA,
                                int32 heightA, int32 quadrantA, float scaleA);
  // Which quadrants a roll range (degrees) needs.
  ebs_BoolArr quadrantsSelection(float rollStartA, float rollSpanA) const;
  // The blind regions touching regionA in the coordinates of the reduced,
  // turned level; false when none does.
  bool getScaledBlindRegions(const ets_IntRect& regionA, float scaleA, int32 quadrantA,
                             std::vector<ets_IntRect>& outA) const;
  // The blind x-intervals (pairs) of row yA; false when there are none.
  bool getBlindRowInfo(const std::vector<ets_IntRect>& rectsA, int32 yA,
                       ebs_IntArr& intervalsA) const;
  bool blindPosition(const ebs_IntArr& intervalsA, int32 xA) const;

  // The pyramid level indices [lowA, highA] of a W x H image for a tracer
  // of reference distance refA.
  void levelRange(int32 widthA, int32 heightA, float refA, int32& lowA,
                  int32& highA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  class Scan;
  mutable std::vector<ets_IntRect> blindRegionsE;
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_TILEDDETECTOR_H_
