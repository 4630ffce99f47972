#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_LOCALDETECTOR_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_LOCALDETECTOR_H_

#include "Kernel/common/src/Basic/BoolArr.h"
#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/StringList.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/LocalFeature/PatchSize.h"
#include "Kernel/common/src/detector_interfaces/LocalDetector.h"

class vlf_Feature;
class vlf_Patch;
class vlf_Specs;

// Refines the landmarks of a face graph: the image is brought into the
// frame of the reference graph, each scan node's cascade scans a window
// around its predicted position (strided, densely around confident
// positions), the confidence-weighted mean patch centre is the detection,
// outliers and weak nodes drop out, and the reference graph bent onto the
// detections goes back into the image. Confidence logit(0.002 S / n), S the
// weights of the detected nodes.
//
// Scan nodes, node tags and features must match one to one (checked before
// a scan); a detector without scan nodes returns the input graph fitted with
// confidence 0.
//
// Stored form 1.01 ("scan nodes:" block of tag and position, then "feature
// arr ="); 1.00 has no stride and dense conf thr. The text reader also
// takes a "scan data:" block (tag, position, optional "feature =", a local
// detector's feature for the tag) or no node block at all.
class vlf_LocalDetector
    : public ebs_Stored<vlf_LocalDetector, vlf_LOCAL_DETECTOR_ID,
                        vde_LocalDetector> {
 public:
  static constexpr int32 kVersion = 101;
  vlf_PatchSize patchSizeE;
  int32 scanWidthE = 0;
  int32 scanHeightE = 0;
  int32 strideE = 1;
  float denseConfThrE = 0;
  bool interpolatedWarpingE = true;
  float warpScaleThresholdE = 2.0f;
  ebs_ObjectRef refGraphE;
  ege_Cluster2D scanNodesE;
  ebs_ObjectRef featureArrE;
  float stageBaseE = 0.5f;
  float outlierDistanceE = -1.0f;
  ebs_StringList nodeTagsE;
  bool resetUndetectedPositionsE = false;
  bool keepInputNodesE = false;
  ebs_ObjectRef specsE;
  ebs_ObjectRef shapeMapE;

  vlf_LocalDetector() {}
  vlf_LocalDetector(const vlf_LocalDetector& detectorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(detectorA);
  }
  explicit vlf_LocalDetector(const ebs_Object& objectA) { operator=(objectA); }
  ~vlf_LocalDetector() override {}

  using ebs_Stored::operator=;
  vde_LocalDetector& operator=(const vde_LocalDetector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  // Every persistent field; the detector initialises again.
  virtual vlf_LocalDetector& operator=(const vlf_LocalDetector& detectorA);

  ets_Float2DVec refDepthPose() const override;
  using vde_LocalDetector::process;
  float process(const eim_ByteImage& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;
  // The per-node weights of the last scan.
  virtual ebs_FloatArr actArr() const { return weightsE; }

  // Scans every node of inPositionsA with its feature.
  void scan(const eim_ByteImage& imageA, const ebs_ObjectArr& featuresA,
            const ege_Cluster2D& inPositionsA, ege_Cluster2D& outPositionsA,
            ebs_FloatArr& weightsA, ebs_BoolArr& flagsA) const;
  // The per-node feature references, once.
  void init() const;
  static void initPatch(vlf_Patch& patchA, const vlf_PatchSize& sizeA,
                        const eim_ByteImage& imageA, const eim_IntImage& satA);
  static void setPatchPos(vlf_Patch& patchA, int32 xA, int32 yA,
                          const eim_ByteImage& imageA, const eim_IntImage& satA,
                          const eim_IntImage& sqSatA);
  const vlf_Feature& feature(const ebs_String& tagA) const;
  const vlf_Specs& specs() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // Matching counts of nodes, tags and features, every feature present.
  void checkNodes(const char* signatureA) const;

  mutable ebs_ObjectArr nodeFeaturesE;
  mutable bool initialisedE = false;
  mutable egp_SpatialGraph workGraphE;
  mutable ege_Cluster2D predictedE;
  mutable ege_Cluster2D detectedE;
  mutable eim_ByteImage normalisedE;
  mutable ebs_ByteArr warpBufferE;
  mutable ebs_FloatArr weightsE;
  mutable ebs_BoolArr flagsE;
  mutable ebs_IntArr orderE;
  mutable ege_RBFMap2D mapE;
  mutable eim_IntImage satE;
  mutable eim_IntImage sqSatE;
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_LOCALDETECTOR_H_
