#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_LOCALDETECTOR_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_LOCALDETECTOR_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/bit_image_detectors/LocalDetector.h"
#include "Kernel/common/src/detector_interfaces/LocalDetector.h"
#include "Kernel/common/src/integral_image_detectors/ClassRegistry.h"
#include "Kernel/common/src/integral_image_detectors/LocalScanner.h"

// The integral-image landmark detector. process places the reference graph
// on the input graph (rigid-mirror fit, then a linear radial-basis map), warps
// only the box around the scan nodes' search areas into a work image, and
// searches every scan node with its own feature over the windows of a
// (patch + scan)-sized area around its expected place: windows score the
// logit of 0.01 times the feature's activity; the node's activity is the sum
// of the positive scores (or the best score when none is positive) and its
// place the best window's centre (or the score-weighted mean centre).
// Nodes that stray from a rigid-mirror fit of the rest (outlier distance)
// count as undetected; undetected nodes either keep their expected place or
// are left out (at least half of the nodes, the best, always steer). The
// reference graph then follows the found nodes by a radial-basis map, input
// nodes it lacks may be added, a shape map may regularise the result, and
// the principal-axes matrix becomes the reference pose's. The confidence is
// (m - (1 - mean)) / n over the m of the n activities that are not
// negative.
//
// A node whose search area holds no window (it lies off the image) scores
// nothing: it keeps its expected place with the lowest float as activity.
// Fewer steering nodes than a rigid-mirror fit needs (3) leave the input
// graph as it is, with confidence 0; a detector without scan nodes throws.
//
// Scan nodes have a status ("-": inactive, dropped when reading; "finished":
// trained), a name, a remark and a place in the reference frame. Features
// are one vpf_Feature per scan node (entry i for node i), no larger than the
// patch. With compact features, rectangle features are scored in their
// compact form (which needs a minimum contrast of at least 1).
//
// Stored form (version 1.03; reads 1.00 to 1.03): text "patch width =",
// "patch height =", "scan width =", "scan height =", "interpolated warping
// =", "warp scale threshold =", "ref graph =", "feature arr =", "outlier
// distance =", "shape map =" (1.00 and 1.01: "pca map =" and "dim pca sub
// space =", read into an eigen shape map), the nodes ("nodes = " and a
// count, or "scan nodes:" up to "end_of_nodes"), "weighted position =",
// "reset undetected positions =", "keep input nodes =", "compact features
// =", "min contrast =" (from 1.01), "ref pose =" (1.03). A text stream may
// instead hold an ebs_ObjectList of detectors (merged by create) and the
// seven settings from "weighted position =" on. Binary: the four int32, the
// warp pair, the ref graph, the nodes cluster, feature arr, the outlier
// distance, the shape map, the name, status and remark lists, the four
// flags, the contrast and the pose.
class vpf_LocalDetector
    : public ebs_Stored<vpf_LocalDetector, vpf_LOCAL_DETECTOR_ID,
                        vde_LocalDetector> {
 public:
  static const int32 kVersion = 103;

  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  int32 scanWidthE = 0;
  int32 scanHeightE = 0;
  bool interpolatedWarpingE = true;
  float warpScaleThresholdE = 2.0f;
  // An egp_SpatialGraph in the detector's normalised frame.
  ebs_ObjectRef refGraphE;
  // A collection: entry i is the feature of scan node i. Preparing a
  // detector with compact features replaces it by the compact copy.
  mutable ebs_ObjectRef featureArrE;
  // Not positive: no outlier test.
  float outlierDistanceE = -1.0f;
  // Empty or an egp_SpatialMap.
  ebs_ObjectRef shapeMapE;
  vbf_ScanNodes nodesE{true};
  bool weightedPositionE = false;
  bool resetUndetectedPositionsE = false;
  bool keepInputNodesE = false;
  bool compactFeaturesE = false;
  float minContrastE = 0.0f;
  // (tilt, pan, roll) of the reference graph in degrees.
  ets_Float3DVec refPoseE;

  vpf_LocalDetector() {}
  vpf_LocalDetector(const vpf_LocalDetector& detectorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(detectorA);
  }
  explicit vpf_LocalDetector(const ebs_Object& objectA) { operator=(objectA); }
  ~vpf_LocalDetector() override {}

  // A detector of this class is copied, a collection of them merged
  // (create); anything else is refused.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_LocalDetector& operator=(const vde_LocalDetector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  // Every stored field; the detector is prepared again before its next use.
  virtual vpf_LocalDetector& operator=(const vpf_LocalDetector& detectorA);
  void free() override {}

  // (tilt, pan) of the reference pose.
  ets_Float2DVec refDepthPose() const override {
    return ets_Float2DVec(refPoseE.xE, refPoseE.yE);
  }
  using vde_LocalDetector::process;
  // inGraphA and outGraphA may be the same graph.
  float process(const eim_ByteImage& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;
  // The node activities of the last process.
  virtual ebs_FloatArr actArr() const { return fitE.actArrE; }
  // Appends the scan nodes and features of another detector of this class
  // with the same patch, scan size and warp settings.
  virtual void merge(const vde_LocalDetector& detectorA);

  // The first detector of the collection, the others merged in order.
  void create(const ebs_ObjectCollection& detectorArrA);
  // A trained feature of scan node nodeA (a collection: one per feature
  // set); the node's name becomes nameA, its status "finished".
  void insertFeature(int32 nodeA, const ebs_Object& featureA,
                     const ebs_String& nameA);
  // The geometry of an untrained detector scaled by factorA: reference
  // graph and node places about the origin, scan size (rounded) and outlier
  // distance; the patch stays.
  void scale(float factorA);
  // The per-node search on imageA: node i around predictedA[i] with
  // featuresA[i]; foundA and actsA get the places and the activities.
  void scan(const eim_ByteImage& imageA, const ebs_ObjectArr& featuresA,
            const ege_Cluster2D& predictedA, ege_Cluster2D& foundA,
            ebs_FloatArr& actsA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // Once until the fields change: checks the feature collection, makes the
  // compact copy and lets the node features share its entries.
  void init() const;
  // Drops the inactive scan nodes with their features.
  void prInit();
  // The vpf feature of node iA, checked to fit the patch.
  const vpf_Feature& nodeFeature(const ebs_ObjectArr& featuresA, int32 iA,
                                 const char* signatureA) const;
  void readSettings(esm_InStream& inA, int32 versionA);

  mutable bool initialisedE = false;
  mutable ebs_ObjectArr nodeFeaturesE;
  mutable vbf_LocalFit fitE;
  mutable ebs_ByteArr warpBufferE;
  mutable vpf_LocalScanner scannerE;
};

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_LOCALDETECTOR_H_
