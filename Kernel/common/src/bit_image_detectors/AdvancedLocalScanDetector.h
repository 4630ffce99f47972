#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_ADVANCEDLOCALSCANDETECTOR_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_ADVANCEDLOCALSCANDETECTOR_H_

#include <vector>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/bit_image_detectors/LocalDetector.h"
#include "Kernel/common/src/bit_image_detectors/LocalScanInfo.h"
#include "Kernel/common/src/bit_image_detectors/LocalScanner.h"

class ebs_ObjectCollection;

// The complete bit-image landmark detector: the frame, window box, warp,
// selection, deformation and PCA correction of the local scan detector, plus
// - levels, each with its bit parameters and one feature per node (bit
//   param one vbf_BitParam or a collection of them; feature arr a collection
//   of features or a collection of such collections), combined in parallel
//   (the best window over all phases and levels wins; the earliest phase,
//   level and position on ties) or as a sequential filter (each level
//   re-scores only what the previous kept; scale exp must be 0);
// - scanning a work image downscaled by 2^scale exp at every sub-sample
//   phase, with a configurable warp;
// - an outlier test against a rigid-mirror fit of all detections;
// - pinning undetected nodes to their expected place, keeping input nodes
//   the reference graph lacks, activity-weighted positions;
// - nodes switched off by the status "-" (dropped on reading) and assembly
//   from single-level detectors.
//
// A node that never scores above -1 keeps its expected position; fewer than
// three steering nodes leave the input graph unchanged with confidence 0.
// Every process checks the levels: as many feature levels as bit-parameter
// levels, one bit feature per node in each, none larger than the window.
//
// Stored form (version 1.05, reading 1.00 to 1.04): text "patch width =",
// "patch height =", "scan width =", "scan height =", "scale exp =",
// "interpolated warping =", "warp scale threshold =" (1.03), "ref graph =",
// "feature arr =", "bit param =", "outlier distance =" (1.01), "sequential
// filter =" (1.02), "pca map =", "dim pca sub space =", the nodes ("nodes
// =" and a count, or "scan nodes:" up to "end_of_nodes"), "weighted
// position =" (1.05), "reset undetected positions =", "keep input nodes ="
// (1.04). Binary: the five int32, the warp pair, the ref graph, the nodes
// cluster, feature arr, bit param, the outlier distance, the sequential
// flag, the pca map, its dimension, the names and status lists, the three
// flags.
class vbf_AdvancedLocalScanDetector
    : public ebs_Stored<vbf_AdvancedLocalScanDetector,
                        vbf_ADVANCED_LOCAL_SCAN_DETECTOR_ID, vbf_LocalDetector> {
 public:
  static const int32 kVersion = 105;

  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  int32 scanWidthE = 0;
  int32 scanHeightE = 0;
  int32 scaleExpE = 0;
  bool interpolatedWarpingE = true;
  float warpScaleThresholdE = 2.0f;
  ebs_ObjectRef refGraphE;
  ebs_ObjectRef featureArrE;
  ebs_ObjectRef bitParamE;
  float outlierDistanceE = -1.0f;
  bool sequentialFilterE = false;
  ebs_ObjectRef pcaMapE;
  int32 dimPcaSubSpaceE = 0;
  vbf_ScanNodes nodesE;
  bool weightedPositionE = false;
  bool resetUndetectedPositionsE = false;
  bool keepInputNodesE = false;

  vbf_AdvancedLocalScanDetector() {}
  vbf_AdvancedLocalScanDetector(const vbf_AdvancedLocalScanDetector& detectorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(detectorA);
  }
  explicit vbf_AdvancedLocalScanDetector(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vbf_AdvancedLocalScanDetector() override {}

  virtual vbf_AdvancedLocalScanDetector& operator=(
      const vbf_AdvancedLocalScanDetector& detectorA);
  using ebs_Stored::operator=;
  vbf_LocalDetector& operator=(const vbf_LocalDetector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  void free() override {}

  ebs_FloatArr actArr() const override { return fitE.actArrE; }
  float process(const eim_ByteImage& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;
  void pcaMap(const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA) const {
    vbf_pcaMap(pcaMapE, dimPcaSubSpaceE, inGraphA, outGraphA, fitE.shapeMapE);
  }

  // N single-level detectors of this class (differing in bit param and
  // feature arr) become one N-level detector; element i is level i.
  // Elements of other classes are refused before anything changes.
  void create(const ebs_ObjectCollection& detectorsA);
  // The feature (or, for a collection, the features level by level) of one
  // scan node; the node's status becomes "finished".
  void insertFeature(int32 nodeA, const ebs_Object& featureA,
                     const ebs_String& nameA);
  vbf_BitParam getBitParam(int32 indexA) const;
  // The number of levels of the last process.
  int32 levels() const { return int32(levelParamsE.size()); }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  void init() const;
  void prInit();
  void parallelScan() const;
  void sequentialScan() const;
  // The region of node iA (expected centre, patch and scan size) given to
  // the scanner; false when it holds no window.
  bool nodeRegion(int32 iA) const;

  mutable vbf_LocalFit fitE;
  mutable vbf_LocalScanner scannerE;
  mutable ebs_ByteArr warpBufferE;
  mutable std::vector<vbf_LocalScanInfo> recordsE;
  mutable std::vector<const vbf_BitParam*> levelParamsE;
  mutable std::vector<std::vector<const vbf_Feature*>> levelFeaturesE;
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_ADVANCEDLOCALSCANDETECTOR_H_
